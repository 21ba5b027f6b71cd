#include <windows.h>

#include "platform/windows_version.hpp"

namespace mivo::platform {

std::optional<WindowsVersion> RunningWindowsVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // GetVersionExW is deprecated for its manifest-dependent answer; that answer is the one the
    // version names are made for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info)) return std::nullopt;
#pragma GCC diagnostic pop
    return WindowsVersion{static_cast<int>(info.dwPlatformId),
                          static_cast<int>(info.dwMajorVersion),
                          static_cast<int>(info.dwMinorVersion)};
}

}  // namespace mivo::platform
