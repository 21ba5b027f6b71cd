#pragma once
// Which Windows version runs, for what differs between versions (where the desktop draws its
// icons). Other systems are no Windows at all and say so.

#include <optional>

namespace mivo::platform {

// The numbers GetVersionExW reports: dwPlatformId (2 for the NT family), the major and the minor
// version.
struct WindowsVersion {
    int platformId = 0;
    int major = 0;
    int minor = 0;
};

// Windows: the running version. Elsewhere: nothing, since this is not Windows.
std::optional<WindowsVersion> RunningWindowsVersion();

// The system's own major version and build number, whatever the program's manifest declares
// (GetVersionExW answers 6.2 to a program that does not declare Windows 10).
struct WindowsBuild {
    int major = 0;
    int build = 0;
};

// Windows: the running system's. Elsewhere: nothing.
std::optional<WindowsBuild> RunningWindowsBuild();

// Whether the shell goes on showing its cached copy of the wallpaper when it is set again under
// the path it already has: Windows 11 24H2 (build 26100) and later.
constexpr bool WallpaperIsCachedByPath(WindowsBuild system) {
    return system.major > 10 || (system.major == 10 && system.build >= 26100);
}

}  // namespace mivo::platform
