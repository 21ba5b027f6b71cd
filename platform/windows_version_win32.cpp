#include "platform/windows_version.hpp"

#include <windows.h>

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

std::optional<WindowsBuild> RunningWindowsBuild() {
    // RtlGetVersion answers with the system's own numbers; it is found at run time, since the
    // import libraries declare it only for drivers.
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return std::nullopt;
    const auto getVersion = reinterpret_cast<RtlGetVersionCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (getVersion == nullptr || getVersion(&info) != 0) return std::nullopt;
    return WindowsBuild{static_cast<int>(info.dwMajorVersion),
                        static_cast<int>(info.dwBuildNumber)};
}

}  // namespace mivo::platform
