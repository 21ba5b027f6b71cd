#include "composer/condition_name.hpp"

#include <array>

#include "common/text.hpp"

namespace mivo {
namespace {

bool IsForbiddenCharacter(unsigned char c) {
    constexpr std::string_view kForbidden = "<>:\"/\\|?*";
    return c < 0x20 || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// The digits Windows takes after COM and LPT: 0-9 and the superscripts ¹ ² ³ (UTF-8 C2 B9,
// C2 B2, C2 B3), which Windows counts as digits in these names.
bool IsDeviceDigit(std::string_view rest) {
    if (rest.size() == 1) return rest[0] >= '0' && rest[0] <= '9';
    return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

// Windows opens the device, not a file, for these names whatever extension follows and whatever
// blanks or dots end the name part.
bool IsReservedDeviceName(std::string_view text) {
    std::string_view stem = text.substr(0, text.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string lower = AsciiLower(stem);
    constexpr std::array<std::string_view, 6> kDevices = {"con", "prn",    "aux",
                                                          "nul", "conin$", "conout$"};
    for (const auto device : kDevices) {
        if (lower == device) return true;
    }
    const std::string_view name = lower;
    return (name.starts_with("com") || name.starts_with("lpt")) && IsDeviceDigit(name.substr(3));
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
