#include "platform/computer_name.hpp"

#include <windows.h>

#include "platform/win32_text.hpp"

namespace mivo::platform {

std::optional<std::string> ComputerName() {
    wchar_t buffer[255] = {};
    DWORD size = 255;
    if (!GetComputerNameW(buffer, &size)) return std::nullopt;
    // On success size has become the name's length without its terminator.
    return Narrow(std::wstring_view(buffer, size));
}

}  // namespace mivo::platform
