#include "composer/condition_name.hpp"

#include <array>

#include "common/text.hpp"

namespace mivo {
namespace {

bool IsForbiddenCharacter(unsigned char c) {
    constexpr std::string_view kForbidden = "<>:\"/\\|?*";
    return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Windows opens the device, not a file, for these names whatever extension follows and whatever
// blanks or dots end the name part.
bool IsReservedDeviceName(std::string_view text) {
    std::string_view stem = text.substr(0, text.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string lower = AsciiLower(stem);
    constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    for (const auto device : kDevices) {
        if (lower == device) return true;
    }
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
           lower[3] >= '1' && lower[3] <= '9';
}

}  // namespace

bool IsPlainFileName(std::string_view text) {
    if (!IsValidUtf8(text)) return false;
    if (text.find("..") != std::string_view::npos) return false;
    for (const char c : text) {
        if (IsForbiddenCharacter(static_cast<unsigned char>(c))) return false;
    }
    return !IsReservedDeviceName(text);
}

}  // namespace mivo
