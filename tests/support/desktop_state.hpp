#pragma once
// What the composer leaves behind in the user's Windows settings, read back by the tests; and
// file attributes that only Windows has. Windows only.

#include <filesystem>
#include <optional>
#include <string>

namespace mivo::test {

// A REG_SZ value under HKCU "Control Panel\Desktop"; nothing when it is missing.
std::optional<std::string> DesktopRegistryValue(const std::string& name);

// The wallpaper file the system has now (SPI_GETDESKWALLPAPER).
std::string CurrentWallpaperSetting();

// Sets or clears the hidden and system attributes of a file.
void SetFileAttributesForTest(const std::filesystem::path& path, bool hidden, bool system);

}  // namespace mivo::test
