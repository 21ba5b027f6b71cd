#include "composer/desktop_layout.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace mivo::composer {
namespace {

// Right and bottom edges are exclusive: a monitor 1920 wide at left -1920 ends at 0 and doesn't
// hold it.
bool HoldsTheOrigin(const platform::Monitor& monitor) {
    return monitor.left <= 0 && 0 < monitor.left + monitor.width && monitor.top <= 0 &&
           0 < monitor.top + monitor.height;
}

const platform::Monitor& PrimaryOf(const std::vector<platform::Monitor>& monitors) {
    for (const auto& monitor : monitors) {
        if (monitor.primary) return monitor;
    }
    for (const auto& monitor : monitors) {
        if (HoldsTheOrigin(monitor)) return monitor;
    }
    // Needs a non-empty list; the returned reference points into it.
    return monitors.front();
}

}  // namespace

int HalfToEven(int numerator, int denominator) {
    // Floor division, then the remainder decides; an exact half goes to the even quotient.
    int quotient = numerator / denominator;
    int remainder = numerator % denominator;
    // Division truncates toward zero: -5 / 2 gives -2 remainder -1, turned here into -3 remainder
    // 1.
    if (remainder != 0 && ((remainder < 0) != (denominator < 0))) {
        --quotient;
        remainder += denominator;
    }
    const int twice = 2 * remainder;
    // For 1067 / 2, twice equals 2 and 533 is odd, so the result is 534. The comparison relies on
    // a positive denominator.
    if (twice > denominator || (twice == denominator && quotient % 2 != 0)) ++quotient;
    return quotient;
}

DesktopLayout LayOutDesktop(std::span<const platform::Monitor> reported) {
    std::vector<platform::Monitor> monitors;
    std::copy_if(
        reported.begin(), reported.end(), std::back_inserter(monitors),
        [](const platform::Monitor& monitor) { return monitor.width > 0 && monitor.height > 0; });
    // This calls back into LayOutDesktop, so the headless size must have area or the calls would
    // never end.
    if (monitors.empty()) return SingleScreenLayout(platform::kHeadlessScreenSize);

    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const auto& monitor : monitors) {
        left = std::min(left, monitor.left);
        top = std::min(top, monitor.top);
        right = std::max(right, monitor.left + monitor.width);
        bottom = std::max(bottom, monitor.top + monitor.height);
    }
    // With monitors 1920 wide at left 0 and 1280 wide at left -1280, the first lands at 1280 to
    // 3200.
    const auto onCanvas = [left, top](const platform::Monitor& monitor) {
        return platform::Rect{monitor.left - left, monitor.top - top,
                              monitor.left - left + monitor.width,
                              monitor.top - top + monitor.height};
    };

    DesktopLayout layout;
    layout.width = right - left;
    layout.height = bottom - top;
    layout.primary = onCanvas(PrimaryOf(monitors));
    for (const auto& monitor : monitors) layout.monitors.push_back(onCanvas(monitor));
    layout.tileOrigin = {layout.primary.left, layout.primary.top};
    return layout;
}

DesktopLayout SingleScreenLayout(platform::ScreenSize screen) {
    const platform::Monitor monitor{0, 0, screen.width, screen.height, true};
    return LayOutDesktop(std::span(&monitor, 1));
}

CanvasPoint InfoPicturePlace(platform::Rect screen, int width, int height) {
    return {screen.right - width - 20, screen.bottom - height - 40};
}

// A banner wider than the screen overhangs both sides: 5 pixels too wide starts at -2.
CanvasPoint BannerPlace(platform::Rect screen, int width) {
    return {screen.left + HalfToEven(screen.right - screen.left - width, 2), screen.top + 5};
}

// On a 1920 x 1080 screen a 200 x 150 picture goes to (1710, 20), its text to 1720, 30, 1890, 145,
// and the second picture to y 180.
NoticePanelPlace PlaceNoticePanel(platform::Rect screen, int width, int height) {
    const int x = screen.right - width - 10;
    const int top = screen.top + 20;
    const int secondTop = top + height + 10;
    return {{x, top},
            {x + 10, top + 10, x + width - 20, top + height - 25},
            {x, secondTop},
            {x + 10, secondTop + 10, x + width - 20, secondTop + height - 25}};
}

// On 1920 x 1080 a 100 x 40 logo goes to (1810, 987).
CanvasPoint LogoPlace(platform::Rect screen, int width, int height) {
    // The built-in logo's corner, (W - 61, H - 79), for any logo that fits there; a larger one
    // moves left or up just enough to keep 10 pixels to the right and 53 to the bottom.
    return {std::min(screen.right - 61, screen.right - width - 10),
            std::min(screen.bottom - 79, screen.bottom - height - 53)};
}

platform::Rect CoverRect(int pictureWidth, int pictureHeight, int width, int height) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return {0, 0, width, height};
    // The larger of the two scales covers both sides; 64-bit, as a picture may be large.
    const auto pw = static_cast<std::int64_t>(pictureWidth);
    const auto ph = static_cast<std::int64_t>(pictureHeight);
    std::int64_t coverWidth = width;
    std::int64_t coverHeight = height;
    if (pw * height > ph * width) {
        coverWidth = (pw * height + ph - 1) / ph;  // wider than the area: the height decides
    } else {
        coverHeight = (ph * width + pw - 1) / pw;
    }
    const int left = -static_cast<int>((coverWidth - width) / 2);
    const int top = -static_cast<int>((coverHeight - height) / 2);
    return {left, top, left + static_cast<int>(coverWidth), top + static_cast<int>(coverHeight)};
}

std::vector<std::string> OverlappingLayers(const std::vector<NamedRect>& layers) {
    const auto empty = [](const platform::Rect& r) {
        return r.right <= r.left || r.bottom <= r.top;
    };
    std::vector<std::string> overlaps;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        for (std::size_t j = i + 1; j < layers.size(); ++j) {
            const platform::Rect& a = layers[i].rect;
            const platform::Rect& b = layers[j].rect;
            if (empty(a) || empty(b)) continue;
            if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
                overlaps.push_back(layers[i].name + " and " + layers[j].name);
            }
        }
    }
    return overlaps;
}

}  // namespace mivo::composer
