#pragma once
// The size of the screen the wallpaper is made for.

namespace mivo::platform {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The primary screen's size in physical pixels, as the system reports it now.
// Windows: the primary monitor (the program's manifest declares per-monitor DPI awareness, so the
// size is not scaled down on a high-DPI display).
// Linux: the X display's primary output where RandR names one, else the default screen;
// 1920 x 1080 when there is no X display at all, so the composer also runs headless.
ScreenSize PrimaryScreenSize();

inline constexpr ScreenSize kHeadlessScreenSize{1920, 1080};

}  // namespace mivo::platform
