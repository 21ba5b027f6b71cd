#include "platform/wallpaper.hpp"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include <shobjidl.h>
#include <versionhelpers.h>
#include <wrl/client.h>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/win32_com.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"
#include "platform/windows_version.hpp"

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

StyleValues StyleValuesFor(WallpaperFit fit) {
    if (fit == WallpaperFit::Centred) return {L"0", L"0"};
    if (SpannedWallpaperIsTiled()) return {L"0", L"1"};
    return {L"22", L"0"};  // span
}

void WriteStyleValues(const StyleValues& values) {
    const UniqueRegistryKey key = OpenDesktopKey();
    if (!key) ThrowFailedToSet("WallpaperStyle");
    WriteStringValue(key.get(), L"WallpaperStyle", "WallpaperStyle", values.wallpaperStyle);
    WriteStringValue(key.get(), L"TileWallpaper", "TileWallpaper", values.tileWallpaper);
}

// The shell's position for the style values written.
DESKTOP_WALLPAPER_POSITION ShellPositionFor(WallpaperFit fit) {
    return fit == WallpaperFit::Spanned ? DWPOS_SPAN : DWPOS_CENTER;
}

bool SamePath(const std::wstring& a, const std::wstring& b);
std::wstring CurrentWallpaper();

// The system's text for an HRESULT, with its number (E_FAIL's text says little).
std::string HresultText(HRESULT result) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
    const std::string text = SystemMessageText(static_cast<DWORD>(result));
    return text.empty() ? std::string(number) : text + " (" + number + ")";
}

// The two ways of setting the picture below each set it, then read back what the desktop reports:
// empty when that is the file, else why not, for the user.

// The shell's own interface (Windows 8 and later): it sets the picture and its position on every
// monitor and the desktop shows it at once, where a wallpaper set through SystemParametersInfo at
// logon may stay unseen until Explorer restarts. Read back from each monitor.
std::string ApplyThroughShell(IDesktopWallpaper* wallpaper, const std::wstring& path,
                              WallpaperFit fit) {
    if (const HRESULT result = wallpaper->SetPosition(ShellPositionFor(fit)); FAILED(result)) {
        return "IDesktopWallpaper::SetPosition failed: " + HresultText(result);
    }
    if (const HRESULT result = wallpaper->SetWallpaper(nullptr, path.c_str()); FAILED(result)) {
        return "IDesktopWallpaper::SetWallpaper failed: " + HresultText(result);
    }
    UINT monitors = 0;
    if (const HRESULT result = wallpaper->GetMonitorDevicePathCount(&monitors); FAILED(result)) {
        return "IDesktopWallpaper::GetMonitorDevicePathCount failed: " + HresultText(result);
    }
    for (UINT i = 0; i < monitors; ++i) {
        LPWSTR monitor = nullptr;
        if (FAILED(wallpaper->GetMonitorDevicePathAt(i, &monitor))) continue;  // detached
        LPWSTR shown = nullptr;
        const HRESULT result = wallpaper->GetWallpaper(monitor, &shown);
        CoTaskMemFree(monitor);
        const std::wstring reported = shown != nullptr ? shown : L"";
        CoTaskMemFree(shown);
        if (FAILED(result)) return "IDesktopWallpaper::GetWallpaper failed: " + HresultText(result);
        if (!SamePath(reported, path)) {
            return "IDesktopWallpaper reports " +
                   (reported.empty() ? std::string("no picture") : Narrow(reported));
        }
    }
    return {};
}

// The route of every Windows version; the style comes from the registry values.
std::string ApplyThroughSystemParameters(std::wstring path) {
    // No SPIF_SENDCHANGE: the shell picks the wallpaper up itself; nobody else needs the broadcast.
    if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_UPDATEINIFILE)) {
        return "SystemParametersInfo failed: " + SystemMessageText(GetLastError());
    }
    const std::wstring reported = CurrentWallpaper();
    if (!SamePath(reported, path)) {
        return "SystemParametersInfo reports " +
               (reported.empty() ? std::string("no picture") : Narrow(reported));
    }
    return {};
}

// The shell's interface where the system has it (Windows 8 and later; not Windows 7, nor Wine);
// where it refuses or the desktop reports another picture, once more through SystemParametersInfo.
WallpaperResult ApplyPicture(const std::filesystem::path& fileName, WallpaperFit fit) {
    const std::wstring path = fileName.wstring();
    const ComApartment apartment;
    ComPtr<IDesktopWallpaper> shell;
    const HRESULT created =
        CoCreateInstance(CLSID_DesktopWallpaper, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&shell));
    std::string failures;
    if (SUCCEEDED(created)) {
        failures = ApplyThroughShell(shell.Get(), path, fit);
        if (failures.empty()) return {.route = "IDesktopWallpaper"};
    }
    const std::string failure = ApplyThroughSystemParameters(path);
    if (failure.empty()) return {.route = "SystemParametersInfo", .secondTry = !failures.empty()};
    failures += (failures.empty() ? "" : "; ") + failure;
    if (FAILED(created)) {
        failures += "; IDesktopWallpaper is not available: " + HresultText(created);
    }
    return {WallpaperOutcome::Refused, "The wallpaper was saved to " + PathToUtf8(fileName) +
                                           " but was not applied: " + failures};
}

std::wstring CurrentWallpaper() {
    wchar_t buffer[MAX_PATH] = {};
    if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0)) return {};
    return buffer;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A second name of the wallpaper file beside it, "<name>-refresh<ext>": a hard link, else a copy.
// Removed with the object. Windows 11 24H2 keeps showing its cached copy of a wallpaper set again
// under the path it already has; set under another name first, the picture is taken afresh.
class RefreshName {
  public:
    explicit RefreshName(const std::filesystem::path& file)
        : path_(file.parent_path() /
                (file.stem().wstring() + L"-refresh" + file.extension().wstring())) {
        // What a run killed here left behind (never a folder: DeleteFileW removes no folder, and
        // then neither name is made).
        DeleteFileW(path_.c_str());
        made_ = CreateHardLinkW(path_.c_str(), file.c_str(), nullptr) != FALSE ||
                CopyFileW(file.c_str(), path_.c_str(), TRUE) != FALSE;
    }
    ~RefreshName() {
        if (made_) DeleteFileW(path_.c_str());
    }
    RefreshName(const RefreshName&) = delete;
    RefreshName& operator=(const RefreshName&) = delete;

    explicit operator bool() const { return made_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool made_ = false;
};

// A string value under an HKCU key; nothing when the key or the value is missing.
std::optional<std::wstring> UserStringValue(const wchar_t* key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(value.find(L'\0'));
    return value;
}

// The picture the "Desktop Wallpaper" group policy sets; nothing when no such policy is in force.
// The policy replaces whatever wallpaper is set (and shows black when its own file is missing).
std::optional<std::wstring> WallpaperPolicy() {
    return UserStringValue(L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                           L"Wallpaper");
}

std::string PolicyMessage(const std::filesystem::path& fileName, const std::wstring& policy) {
    return "The wallpaper was saved to " + PathToUtf8(fileName) +
           " but a group policy sets the desktop's wallpaper (" +
           (policy.empty() ? std::string("no picture") : Narrow(policy)) + ")";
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

WallpaperResult SetWallpaper(const std::filesystem::path& fileName, WallpaperFit fit) {
    // A policy is not fought: the operator is told instead, and the desktop is shown as ever.
    if (const auto policy = WallpaperPolicy()) {
        return {WallpaperOutcome::Refused, PolicyMessage(fileName, *policy)};
    }
    try {
        WriteStyleValues(StyleValuesFor(fit));
    } catch (const MivoError& error) {
        return {WallpaperOutcome::SettingsNotWritten, error.what()};
    }
    const std::wstring path = fileName.wstring();
    // Elsewhere the shell takes the picture afresh under the same path: set once.
    const auto system = RunningWindowsBuild();
    const bool cachedByPath = system && WallpaperIsCachedByPath(*system);
    std::optional<RefreshName> refresh;
    if (cachedByPath && SamePath(CurrentWallpaper(), path)) refresh.emplace(fileName);
    if (refresh && *refresh) ApplyPicture(refresh->path(), fit);
    // What the desktop reports after it is what counts.
    return ApplyPicture(fileName, fit);
}

void ShowDesktop() { SendWinM(); }

std::optional<std::string> BackgroundThatReplacesTheWallpaper() {
    DWORD type = 0;
    DWORD size = sizeof type;
    if (RegGetValueW(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Wallpapers",
                     L"BackgroundType", RRF_RT_REG_DWORD, nullptr, &type, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::string value = " (BackgroundType " + std::to_string(type) + ")";
    switch (type) {
        case 0:
            return std::nullopt;  // a picture
        case 1:
            return "a solid colour" + value;
        case 2:
            return "a slideshow" + value;
        case 3:
            return "Windows Spotlight" + value;
        default:
            return "not a picture" + value;
    }
}

}  // namespace mivo::platform
