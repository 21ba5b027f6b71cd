#include <windows.h>

#include <climits>

#include "platform/ansi_text.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

std::string DecodeAnsiText(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
    return Narrow(wide);
}

}  // namespace mivo::platform
