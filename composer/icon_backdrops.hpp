#pragma once
// The icon-backdrop layer: one small picture under every desktop icon.

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/canvas.hpp"
#include "platform/desktop_icons.hpp"

namespace mivo::composer {

struct BackdropOffset {
    int dx;
    int dy;
};

// How far up and left of an icon's position its backdrop starts: XP's icons sit further in.
BackdropOffset BackdropOffsetFor(const std::string& windowsVersionName);

// How long from the start of a run the shell's icon view is waited for: 15 s, or the milliseconds
// in MIVO_ICON_VIEW_WAIT_MS when fewer, which the tests set so that a wait in vain costs them
// little; a larger, negative or unreadable value gives the 15 s.
std::chrono::milliseconds IconViewWaitBound();

// Draws the picture at PicturePath under every desktop icon, at the icon's position less the
// offset, in the order of the desktop's items, once the desktop's icon view has settled (see
// DesktopIconWatch). The positions are taken as canvas coordinates unchanged: the canvas starts,
// like the desktop's icon view, at the top-left corner of all monitors. Nothing happens when no
// file is at PicturePath; a file that can't be decoded raises the decoder's error, before any wait.
// Returns why no icon was drawn when the shell was waited for in vain, for the run log; else empty.
std::string DrawIconBackdrops(platform::Canvas& Bitmap, const std::filesystem::path& PicturePath,
                              platform::DesktopIconWatch& desktop);

}  // namespace mivo::composer
