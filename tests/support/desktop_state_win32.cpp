#include <windows.h>

#include <stdexcept>

#include "platform/win32_text.hpp"
#include "tests/support/desktop_state.hpp"

namespace mivo::test {

std::optional<std::string> DesktopRegistryValue(const std::string& name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", platform::Widen(name).c_str(),
                     RRF_RT_REG_SZ, nullptr, buffer, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return platform::Narrow(buffer);
}

std::string CurrentWallpaperSetting() {
    wchar_t buffer[MAX_PATH] = {};
    if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0)) {
        throw std::runtime_error("SPI_GETDESKWALLPAPER failed");
    }
    return platform::Narrow(buffer);
}

void SetFileAttributesForTest(const std::filesystem::path& path, bool hidden, bool system) {
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (hidden || system)
        attributes = (hidden ? FILE_ATTRIBUTE_HIDDEN : 0) | (system ? FILE_ATTRIBUTE_SYSTEM : 0);
    if (!SetFileAttributesW(path.c_str(), attributes)) {
        throw std::runtime_error("SetFileAttributesW failed");
    }
}

}  // namespace mivo::test
