#pragma once
// UTF-8 <-> UTF-16 at the Win32 edge. Only the Windows backends include this header.

#include <string>
#include <string_view>

#include "common/text.hpp"

namespace mivo::platform {

inline std::wstring Widen(std::string_view utf8) {
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

inline std::string Narrow(std::wstring_view wide) {
    return Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace mivo::platform
