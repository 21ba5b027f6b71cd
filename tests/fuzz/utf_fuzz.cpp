// The UTF-8 and UTF-16 conversions. Valid UTF-8 survives a round trip through UTF-16, UTF-16
// without a lone surrogate survives one through UTF-8, and whatever comes out is valid.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.hpp"

namespace {

bool HasLoneSurrogate(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return true;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

void CheckUtf8(std::string_view bytes) {
    using namespace mivo;
    const std::u16string units = Utf8ToUtf16(bytes);
    if (!IsValidUtf8(bytes)) {
        if (!units.empty()) __builtin_trap();
        return;
    }
    if (Utf16ToUtf8(units) != bytes) __builtin_trap();
    if (Utf16Length(bytes) != units.size()) __builtin_trap();
    // A prefix by UTF-16 units never cuts a character in two.
    const std::size_t limit = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 16;
    const std::string_view prefix = Utf16Prefix(bytes, limit);
    if (!bytes.starts_with(prefix) || !IsValidUtf8(prefix) || Utf16Length(prefix) > limit) {
        __builtin_trap();
    }
    if (prefix.size() < bytes.size() && Utf16Length(bytes.substr(0, prefix.size() + 1)) <= limit &&
        IsValidUtf8(bytes.substr(0, prefix.size() + 1))) {
        __builtin_trap();  // not the longest prefix
    }
}

void CheckUtf16(std::string_view bytes) {
    using namespace mivo;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    const std::string utf8 = Utf16ToUtf8(units);
    if (!IsValidUtf8(utf8)) __builtin_trap();
    if (!HasLoneSurrogate(units) && Utf8ToUtf16(utf8) != units) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckUtf8(bytes);
    CheckUtf16(bytes);
    return 0;
}
