#pragma once
// The name of the running Windows version, as the icon backdrops need it.

#include <string>

namespace mivo::composer {

// "Windows " and the name of the version the numbers stand for ("Windows XP", "Windows 7"), as
// GetVersionExW reports them. The major and minor version are read as one decimal number made by
// "%d.%d", so 4.10 reads as 4.1. An NT version beyond 6.2 gives "Windows " alone.
std::string GetWindowsVersionName(int platformId, int majorVersion, int minorVersion);

// A platform id no Windows reports: its name is "Windows ??".
inline constexpr int kNotWindows = -1;

// The running system's version name; "Windows ??" where this is not Windows.
std::string GetWindowsVersionName();

}  // namespace mivo::composer
