#include <windows.h>

#include <string>

#include "common/error.hpp"
#include "platform/wallpaper.hpp"
#include "platform/win32_handle.hpp"

namespace mivo::platform {
namespace {

[[noreturn]] void ThrowFailedToSet(const char* valueName) {
    throw MivoError(std::string("Failed to set data for '") + valueName + "'");
}

// The existing key only: a desktop without it is no desktop to dress.
UniqueRegistryKey OpenDesktopKey() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    return UniqueRegistryKey(key);
}

void WriteStringValue(HKEY key, const wchar_t* name, const char* nameForError,
                      const std::wstring& value) {
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) !=
        ERROR_SUCCESS) {
        ThrowFailedToSet(nameForError);
    }
}

void WriteStyleValues(int style) {
    const UniqueRegistryKey key = OpenDesktopKey();
    if (!key) ThrowFailedToSet("WallpaperStyle");
    const std::wstring text = std::to_wstring(style);
    WriteStringValue(key.get(), L"WallpaperStyle", "WallpaperStyle", text);
    WriteStringValue(key.get(), L"TileWallpaper", "TileWallpaper", text);
}

void SendKey(BYTE virtualKey, DWORD flags) {
    const auto scanCode = static_cast<BYTE>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    keybd_event(virtualKey, scanCode, flags, 0);
}

// Win+M: the shell minimises all windows, so the new wallpaper is in view.
void SendWinM() {
    SendKey(VK_LWIN, 0);
    SendKey('M', 0);
    SendKey('M', KEYEVENTF_KEYUP);
    SendKey(VK_LWIN, KEYEVENTF_KEYUP);
}

}  // namespace

bool SetDesktopWallpaper(const std::filesystem::path& fileName, int style, bool noMinimize,
                         WallpaperFit /*fit: the style decides for now*/) {
    WriteStyleValues(style);
    std::wstring path = fileName.wstring();
    // No SPIF_SENDCHANGE: the shell picks the wallpaper up itself; nobody else needs the broadcast.
    const bool accepted =
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_UPDATEINIFILE) != FALSE;
    if (!noMinimize) SendWinM();
    return accepted;
}

}  // namespace mivo::platform
