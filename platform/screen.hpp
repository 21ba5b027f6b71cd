#pragma once
// The monitors the wallpaper is made for.

#include <vector>

namespace mivo::platform {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// One monitor's rectangle on the desktop, in physical pixels. Coordinates are the system's own:
// on Windows the primary monitor's top-left corner is (0, 0) and a monitor left of or above it
// has negative ones; on Linux they are the X screen's, all from (0, 0).
struct Monitor {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
    bool operator==(const Monitor&) const = default;
};

// Every monitor of the desktop as the system reports it now, with the primary one marked where the
// system names one; never empty.
// Windows: EnumDisplayMonitors and GetMonitorInfoW (the program's manifest declares per-monitor
// DPI awareness, so the sizes are not scaled down on a high-DPI display).
// Linux: RandR's monitor list, else the lit outputs, else the X screen as one monitor; 1920 x 1080
// when there is no X display at all, so the composer also runs headless.
std::vector<Monitor> DisplayMonitors();

inline constexpr ScreenSize kHeadlessScreenSize{1920, 1080};

}  // namespace mivo::platform
