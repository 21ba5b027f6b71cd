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

}  // namespace mivo::platform
