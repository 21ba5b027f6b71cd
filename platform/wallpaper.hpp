#pragma once
// Making a picture file the desktop wallpaper and bringing the desktop into view.

#include <filesystem>

namespace mivo::platform {

// How the picture covers the desktop: centred on the one monitor, or one picture spanning every
// monitor (its top-left corner at the top-left corner of the bounding rectangle of all monitors).
enum class WallpaperFit { Centred, Spanned };

// Makes the bitmap file the wallpaper of the logged-on user, centred (style 0), and, unless
// noMinimize is set, asks the desktop to show itself in front of all windows.
//
// Windows: writes "WallpaperStyle" and "TileWallpaper" (REG_SZ, the decimal style) under the
// existing key HKCU "Control Panel\Desktop", then SPI_SETDESKWALLPAPER with SPIF_UPDATEINIFILE,
// then Win+M. Throws MivoError "Failed to set data for '<value>'" when the key can't be opened or
// a value can't be written; nothing further is done then.
//
// Linux: the desktop the session runs (GNOME and its relatives through gsettings, KDE Plasma,
// Xfce), else a root-window setter (feh, xwallpaper) on a plain X11 display; then the
// _NET_SHOWING_DESKTOP request.
//
// Returns true when the system accepted the wallpaper; false when nothing applied.
bool SetDesktopWallpaper(const std::filesystem::path& fileName, int style, bool noMinimize,
                         WallpaperFit fit = WallpaperFit::Centred);

}  // namespace mivo::platform
