#pragma once
// The icon-backdrop layer: one small picture under every desktop icon.

#include <filesystem>
#include <string>

#include "platform/canvas.hpp"

namespace mivo::composer {

struct BackdropOffset {
    int dx;
    int dy;
};

// How far up and left of an icon's position its backdrop starts: XP's icons sit further in.
BackdropOffset BackdropOffsetFor(const std::string& windowsVersionName);

// Draws the picture at PicturePath under every desktop icon, at the icon's position less the
// offset, in the order of the desktop's items. The positions are taken as canvas coordinates
// unchanged: the canvas starts, like the desktop's icon view, at the top-left corner of all
// monitors. Nothing happens when no file is at PicturePath; a file that can't be decoded raises
// the decoder's error.
void DrawIconBackdrops(platform::Canvas& Bitmap, const std::filesystem::path& PicturePath);

}  // namespace mivo::composer
