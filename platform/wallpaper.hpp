#pragma once
// Making a picture file the desktop wallpaper and bringing the desktop into view.

#include <filesystem>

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
// SPI_SETDESKWALLPAPER with SPIF_UPDATEINIFILE; then Win+M. Throws MivoError
// "Failed to set data for '<value>'" when the key can't be opened or a value can't be written;
// nothing further is done then.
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

// True where the system has no span style and a spanned wallpaper is tiled instead, the first
// tile at the primary monitor's top-left corner (Windows 7): the picture must then begin with the
// primary monitor's top-left pixel, the rows and columns before it wrapped round to its end.
bool SpannedWallpaperIsTiled();

}  // namespace mivo::platform
