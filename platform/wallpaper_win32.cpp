#include <windows.h>
#include <shobjidl.h>
#include <versionhelpers.h>
#include <wrl/client.h>

#include <optional>
#include <string>

#include "common/error.hpp"
#include "platform/wallpaper.hpp"
#include "platform/win32_com.hpp"
#include "platform/win32_handle.hpp"

namespace mivo::platform {
namespace {

using Microsoft::WRL::ComPtr;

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

// "WallpaperStyle" and "TileWallpaper", in that order, as the system reads them.
struct StyleValues {
    std::wstring wallpaperStyle;
    std::wstring tileWallpaper;
};

StyleValues StyleValuesFor(int style, WallpaperFit fit) {
    if (fit == WallpaperFit::Centred) return {std::to_wstring(style), std::to_wstring(style)};
    if (SpannedWallpaperIsTiled()) return {L"0", L"1"};
    return {L"22", L"0"};  // span
}

void WriteStyleValues(const StyleValues& values) {
    const UniqueRegistryKey key = OpenDesktopKey();
    if (!key) ThrowFailedToSet("WallpaperStyle");
    WriteStringValue(key.get(), L"WallpaperStyle", "WallpaperStyle", values.wallpaperStyle);
    WriteStringValue(key.get(), L"TileWallpaper", "TileWallpaper", values.tileWallpaper);
}

// The shell's position for the style values written; nothing for a style it has no name for.
std::optional<DESKTOP_WALLPAPER_POSITION> ShellPositionFor(int style, WallpaperFit fit) {
    if (fit == WallpaperFit::Spanned) return DWPOS_SPAN;
    if (style == 0) return DWPOS_CENTER;
    if (style == 2) return DWPOS_STRETCH;
    return std::nullopt;
}

// The shell's own interface (Windows 8 and later): it sets the picture and its position on every
// monitor and the desktop shows it at once, where a wallpaper set through SystemParametersInfo at
// logon may stay unseen until Explorer restarts. False when the interface is missing (Windows 7,
// Wine) or refuses.
bool ApplyThroughShell(const std::wstring& path, int style, WallpaperFit fit) {
    const auto position = ShellPositionFor(style, fit);
    if (!position) return false;
    const ComApartment apartment;
    ComPtr<IDesktopWallpaper> wallpaper;
    if (FAILED(CoCreateInstance(CLSID_DesktopWallpaper, nullptr, CLSCTX_ALL,
                                IID_PPV_ARGS(&wallpaper)))) {
        return false;
    }
    return SUCCEEDED(wallpaper->SetPosition(*position)) &&
           SUCCEEDED(wallpaper->SetWallpaper(nullptr, path.c_str()));  // every monitor
}

// The route of every Windows version; the style comes from the registry values.
bool ApplyThroughSystemParameters(std::wstring path) {
    // No SPIF_SENDCHANGE: the shell picks the wallpaper up itself; nobody else needs the broadcast.
    return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_UPDATEINIFILE) != FALSE;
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

bool SpannedWallpaperIsTiled() { return !IsWindows8OrGreater(); }

bool SetDesktopWallpaper(const std::filesystem::path& fileName, int style, bool noMinimize,
                         WallpaperFit fit) {
    WriteStyleValues(StyleValuesFor(style, fit));
    const std::wstring path = fileName.wstring();
    const bool accepted = ApplyThroughShell(path, style, fit) || ApplyThroughSystemParameters(path);
    if (!noMinimize) SendWinM();
    return accepted;
}

}  // namespace mivo::platform
