#pragma once
// Making a picture file the desktop wallpaper and bringing the desktop into view.

#include <filesystem>
#include <optional>
#include <string>

namespace mivo::platform {

// How the picture covers the desktop: centred on the one monitor, or one picture spanning every
// monitor (its top-left corner at the top-left corner of the bounding rectangle of all monitors).
enum class WallpaperFit { Centred, Spanned };

// What became of a request to make a picture the wallpaper. A failure is reported here and only
// here: SetWallpaper throws nothing of its own.
enum class WallpaperOutcome {
    Applied,             // the desktop reports the picture (where it can be asked)
    NoDesktop,           // Linux without any display (DISPLAY and WAYLAND_DISPLAY unset): the saved
                         // file is the whole result
    Refused,             // a group policy owns the wallpaper, or no route applied it: not applied
    SettingsNotWritten,  // Windows: the style values could not be written; nothing else was done
};
struct WallpaperResult {
    WallpaperOutcome outcome = WallpaperOutcome::Applied;
    // For Refused and SettingsNotWritten, the error the user sees; empty otherwise.
    std::string message{};
    // For Applied: the route that applied it ("IDesktopWallpaper", "SystemParametersInfo",
    // "gsettings", ...), and whether a first route had failed before it.
    std::string route{};
    bool secondTry = false;
    // For Applied: why the desktop could not be asked or its answer was not understood, where
    // that leaves the picture applied as far as we know (Plasma); empty when it was read back.
    std::string notReadBack{};

    bool Applied() const { return outcome == WallpaperOutcome::Applied; }
    // For the run log: "wallpaper applied through IDesktopWallpaper", "wallpaper applied on the
    // second try through SystemParametersInfo", "wallpaper not applied: <why>", ...
    std::string LogText() const {
        switch (outcome) {
            case WallpaperOutcome::Applied:
                return (secondTry ? "wallpaper applied on the second try through " + route
                                  : "wallpaper applied through " + route) +
                       (notReadBack.empty() ? ""
                                            : " (could not read it back: " + notReadBack + ")");
            case WallpaperOutcome::NoDesktop:
                return "no desktop: the wallpaper was saved only";
            case WallpaperOutcome::Refused:
            case WallpaperOutcome::SettingsNotWritten:
                break;
        }
        return "wallpaper not applied: " + message;
    }
    // Whether the desktop is brought into view after it: not where nothing was done.
    bool DesktopWanted() const {
        return outcome != WallpaperOutcome::NoDesktop &&
               outcome != WallpaperOutcome::SettingsNotWritten;
    }
};

// Makes the bitmap file the wallpaper of the logged-on user. Centred is the one-monitor case: the
// picture has the screen's size. Spanned is for several monitors: the picture covers the bounding
// rectangle of all of them.
//
// Windows: writes "WallpaperStyle" and "TileWallpaper" (REG_SZ) under the existing key HKCU
// "Control Panel\Desktop": "0" and "0" when centred; spanned "22" and "0" on Windows 8 and later,
// and on Windows 7, which cannot span, "0" and "1" (tiled from the primary monitor's top-left
// corner: see SpannedWallpaperIsTiled). Then applies the file through the shell's
// IDesktopWallpaper (Windows 8 and later) and reads back what it reports for each monitor; where
// the interface is missing, fails (E_FAIL included) or reports another picture, sets it through
// SPI_SETDESKWALLPAPER with SPIF_UPDATEINIFILE and reads it back through SPI_GETDESKWALLPAPER
// (applied, secondTry when the interface had failed). When neither took it: Refused, "The
// wallpaper was saved to <path> but was not applied: <why, for each route>". On Windows 11 24H2 and
// later (WallpaperIsCachedByPath), when the system's wallpaper is already this path, a second name
// of the file ("<name>-refresh<ext>" beside it: a hard link, else a copy) is applied first and
// removed after the file itself is applied, since the shell would go on showing its cached copy of
// the earlier picture; elsewhere the file is applied once. SettingsNotWritten, "Failed to set data
// for
// '<value>'", when the key can't be opened or a value can't be written. With a "Desktop Wallpaper"
// group policy in force (HKCU "Software\Microsoft\Windows\CurrentVersion\Policies\System",
// "Wallpaper") nothing is set: Refused, "The wallpaper was saved to <path> but a group policy sets
// the desktop's wallpaper (<the policy's picture>)".
//
// Linux: the desktop the session runs, through its own helper programs (see wallpaper_routes.hpp),
// each run with a time limit; where the setter can read the value back (gsettings, xfconf-query,
// Plasma's desktop script), a route that set it counts only once it reads back the picture, and
// one that reads back another picture has not applied it (Plasma: an answer that cannot be
// understood leaves it applied, with notReadBack saying why). When the session has a desktop
// but no route applied the picture: Refused, "The wallpaper was saved to <path> but could not be
// set on this desktop: <why>".
WallpaperResult SetWallpaper(const std::filesystem::path& fileName, WallpaperFit fit);

// Asks the desktop to show itself in front of all windows, so the new wallpaper is in view.
// Windows: Win+M. Linux: the _NET_SHOWING_DESKTOP request; nothing without a display.
void ShowDesktop();

// What the desktop shows instead of its wallpaper picture, and will replace a wallpaper with
// later in the session, for the run log: Windows "a slideshow (BackgroundType 2)", "Windows
// Spotlight (BackgroundType 3)", ... from HKCU
// "Software\Microsoft\Windows\CurrentVersion\Explorer\Wallpapers"; nothing when the
// background is a picture or the value is missing. Linux: nothing.
std::optional<std::string> BackgroundThatReplacesTheWallpaper();

// True where the system has no span style and a spanned wallpaper is tiled instead, the first
// tile at the primary monitor's top-left corner (Windows 7): the picture must then begin with the
// primary monitor's top-left pixel, the rows and columns before it wrapped round to its end.
bool SpannedWallpaperIsTiled();

}  // namespace mivo::platform
