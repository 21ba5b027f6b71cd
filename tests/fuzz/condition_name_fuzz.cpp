// The condition-name rule: whatever it accepts names a picture directly inside the picture
// folder, and is none of the names Windows opens a device for.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "composer/condition_name.hpp"

namespace {

// Windows' reserved names, spelled out on their own rather than derived from the rule.
bool IsDeviceName(std::string_view text) {
    std::string_view stem = text.substr(0, text.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string lower = mivo::AsciiLower(stem);
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (lower == device) return true;
    }
    for (const char* port : {"com", "lpt"}) {
        for (const char* digit :
             {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00b9", "\u00b2", "\u00b3"}) {
            if (lower == std::string(port) + digit) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!mivo::IsPlainFileName(text)) return 0;
    if (!mivo::IsValidUtf8(text) || IsDeviceName(text)) __builtin_trap();
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F ||
            std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            __builtin_trap();
        }
    }
    const std::filesystem::path folder = "weatherpic";
    const std::filesystem::path picture = folder / mivo::PathFromUtf8(std::string(text) + ".png");
    if (picture.parent_path() != folder ||
        picture.filename().string() != std::string(text) + ".png") {
        __builtin_trap();
    }
    return 0;
}
