#pragma once
// Making a picture file the desktop wallpaper and bringing the desktop into view.

#include <filesystem>
#include <optional>
#include <string>

namespace mivo::platform {

// How the picture covers the desktop: centred on the one monitor, or one picture spanning every
// monitor (its top-left corner at the top-left corner of the bounding rectangle of all monitors).
enum class WallpaperFit { Centred, Spanned };

// Makes the bitmap file the wallpaper of the logged-on user and, unless noMinimize is set, asks
// the desktop to show itself in front of all windows. Centred is the one-monitor case (style 0):
// the picture has the screen's size. Spanned is for several monitors: the picture covers the
// bounding rectangle of all of them (and style is not used).
//
// Windows: writes "WallpaperStyle" and "TileWallpaper" (REG_SZ) under the existing key HKCU
// "Control Panel\Desktop": the decimal style twice when centred; spanned "22" and "0" on Windows 8
// and later, and on Windows 7, which cannot span, "0" and "1" (tiled from the primary monitor's
// top-left corner: see SpannedWallpaperIsTiled). Then applies the file through the shell's
// IDesktopWallpaper (Windows 8 and later), or, where that is missing or refuses, through
// SPI_SETDESKWALLPAPER with SPIF_UPDATEINIFILE; then Win+M. When the system's wallpaper is
// already this path, a second name of the file ("<name>-refresh<ext>" beside it: a hard link, else
// a copy) is applied first and removed after the file itself is applied, since Windows 11 24H2
// would go on showing its cached copy of the earlier picture. Throws MivoError
// "Failed to set data for '<value>'" when the key can't be opened or a value can't be written;
// nothing further is done then. With a "Desktop Wallpaper" group policy in force (HKCU
// "Software\Microsoft\Windows\CurrentVersion\Policies\System", "Wallpaper") nothing is set:
// after Win+M, throws MivoError "The wallpaper was saved to <path> but a group policy sets the
// desktop's wallpaper (<the policy's picture>)".
//
// Linux: the desktop the session runs, through its own helper programs (see wallpaper_routes.hpp),
// each run with a time limit; then the _NET_SHOWING_DESKTOP request. Without any display
// (DISPLAY and WAYLAND_DISPLAY unset) there is nothing to set: false. When the session has a
// desktop but no route applied the picture, throws MivoError "The wallpaper was saved to <path>
// but could not be set on this desktop: <why>", after the request to show the desktop.
//
// Returns true when the system accepted the wallpaper.
bool SetDesktopWallpaper(const std::filesystem::path& fileName, int style, bool noMinimize,
                         WallpaperFit fit = WallpaperFit::Centred);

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
