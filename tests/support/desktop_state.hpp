#pragma once
// What the composer leaves behind in the user's Windows settings, read back by the tests; and
// file attributes that only Windows has. Windows only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mivo::test {

// A REG_SZ value under HKCU "Control Panel\Desktop"; nothing when it is missing.
std::optional<std::string> DesktopRegistryValue(const std::string& name);

// The wallpaper file the system has now (SPI_GETDESKWALLPAPER).
std::string CurrentWallpaperSetting();

// Sets or clears the hidden and system attributes of a file.
void SetFileAttributesForTest(const std::filesystem::path& path, bool hidden, bool system);

enum class RegistryRoot { CurrentUser, LocalMachine };

// A registry value of the prefix set for as long as the object lives, or removed (no value); the
// value it had before, or its absence, comes back after. The key is made when it is missing.
class RegistryValueForTest {
  public:
    // A REG_SZ value.
    RegistryValueForTest(RegistryRoot root, std::string key, std::string name,
                         std::optional<std::string> text);
    // A REG_DWORD value.
    RegistryValueForTest(RegistryRoot root, std::string key, std::string name,
                         std::uint32_t number);
    ~RegistryValueForTest();
    RegistryValueForTest(const RegistryValueForTest&) = delete;
    RegistryValueForTest& operator=(const RegistryValueForTest&) = delete;

  private:
    void Keep();

    RegistryRoot root_;
    std::string key_;
    std::string name_;
    bool existed_ = false;
    unsigned long type_ = 0;
    std::vector<unsigned char> bytes_;
};

// Where the tests declare the user's or the machine's shell.
inline constexpr const char* kWinlogonKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

}  // namespace mivo::test
