#pragma once
// Where the wallpaper's parts go on a desktop of one or more monitors: plain arithmetic in canvas
// pixels. The canvas covers the bounding rectangle of all monitors, its (0, 0) at that rectangle's
// top-left corner, which is also where the desktop's icon positions count from. The background
// covers every monitor; everything else is placed on the primary monitor.

#include <span>
#include <string>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/screen.hpp"

namespace mivo::composer {

// Half-way values go to the even neighbour: 1065 / 2 gives 532, 1067 / 2 gives 534, -5 / 2 gives
// -2.
int HalfToEven(int numerator, int denominator);

struct CanvasPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

struct DesktopLayout {
    int width = 0;  // the canvas
    int height = 0;
    // The primary monitor on the canvas: the layers above the background are placed in it.
    platform::Rect primary;
    // Every monitor on the canvas, in the system's order: the background is stretched onto each.
    // Canvas pixels outside all of them are seen by no one and stay white.
    std::vector<platform::Rect> monitors;
    // The canvas pixel a tiled wallpaper has to start with: tiles are laid from the primary
    // monitor's top-left corner, so a picture rotated to start there lines up with every monitor.
    CanvasPoint tileOrigin;
};

// The layout of the monitors the system reports. Monitors without area are left out. The primary
// monitor is the first one marked so; where none is, the one that holds the desktop's (0, 0), else
// the first. No monitor at all counts as one headless screen.
DesktopLayout LayOutDesktop(std::span<const platform::Monitor> monitors);

// One screen of this size: the canvas is the screen.
DesktopLayout SingleScreenLayout(platform::ScreenSize screen);

// The layers' places, measured from the screen they are drawn on (the primary monitor), for
// pictures of the given sizes.

// The info picture's top-left corner: 20 pixels from the right edge, 40 from the bottom.
CanvasPoint InfoPicturePlace(platform::Rect screen, int width, int height);

// The banner's top-left corner: centred, half a pixel going to the even side, 5 from the top.
CanvasPoint BannerPlace(platform::Rect screen, int width);

// The notice picture 10 pixels from the right edge and 20 from the top, its text 10 pixels inside
// the picture's left and top edges, 20 inside its right and 25 inside its bottom; the second copy
// 10 pixels below the first, its text with the same insets.
struct NoticePanelPlace {
    CanvasPoint picture;
    platform::Rect text;
    CanvasPoint secondPicture;
    platform::Rect secondText;
};
NoticePanelPlace PlaceNoticePanel(platform::Rect screen, int width, int height);

// The logo's top-left corner for a logo of this size: where the built-in 51 x 26 logo stands
// (61 pixels from the right edge, 79 from the bottom), moved left or up as far as a larger logo
// needs to keep 10 pixels to the right edge and 53 to the bottom.
// Where a picture of pictureWidth x pictureHeight is stretched to cover a width x height area at
// (0, 0) with its proportions kept: at least the area's size, centred, the overflow shared
// between both sides.
platform::Rect CoverRect(int pictureWidth, int pictureHeight, int width, int height);

// The places where two of the named rectangles overlap, as "<a> and <b>", each pair once in the
// order given; empty rectangles overlap nothing.
struct NamedRect {
    std::string name;
    platform::Rect rect;
};
std::vector<std::string> OverlappingLayers(const std::vector<NamedRect>& layers);

CanvasPoint LogoPlace(platform::Rect screen, int width, int height);

}  // namespace mivo::composer
