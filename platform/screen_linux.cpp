#include "platform/screen.hpp"

#include <algorithm>
#include <memory>

#include "platform/x_display_linux.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace mivo::platform {
namespace {

struct MonitorsFreer {
    void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};
struct ResourcesFreer {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputInfoFreer {
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
struct CrtcInfoFreer {
    void operator()(XRRCrtcInfo* info) const { XRRFreeCrtcInfo(info); }
};

// RandR's version as the server speaks it, or 0.0 without the extension. Asking for a request
// the server does not know ends the program through Xlib's error handler, so every call below
// checks it first.
int RandrVersion(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryVersion(display, &major, &minor)) return 0;
    return major * 100 + minor;
}

// RandR 1.5's monitor list: what desktops lay out their panels by, including monitors set up by
// hand (xrandr --setmonitor) that span or split outputs.
std::vector<Monitor> RandrMonitors(Display* display, Window root) {
    int count = 0;
    const std::unique_ptr<XRRMonitorInfo, MonitorsFreer> list(
        XRRGetMonitors(display, root, True, &count));
    std::vector<Monitor> monitors;
    for (int i = 0; list && i < count; ++i) {
        const XRRMonitorInfo& info = list.get()[i];
        if (info.width <= 0 || info.height <= 0) continue;
        monitors.push_back({info.x, info.y, info.width, info.height, info.primary != 0});
    }
    return monitors;
}

// The lit outputs, for servers before RandR 1.5; clones showing the same picture count once.
std::vector<Monitor> RandrOutputs(Display* display, Window root) {
    std::vector<Monitor> monitors;
    const std::unique_ptr<XRRScreenResources, ResourcesFreer> resources(
        XRRGetScreenResourcesCurrent(display, root));
    if (!resources) return monitors;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    for (int i = 0; i < resources->noutput; ++i) {
        const RROutput output = resources->outputs[i];
        const std::unique_ptr<XRROutputInfo, OutputInfoFreer> info(
            XRRGetOutputInfo(display, resources.get(), output));
        if (!info || info->crtc == None) continue;
        const std::unique_ptr<XRRCrtcInfo, CrtcInfoFreer> crtc(
            XRRGetCrtcInfo(display, resources.get(), info->crtc));
        if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
        Monitor monitor{crtc->x, crtc->y, static_cast<int>(crtc->width),
                        static_cast<int>(crtc->height), output == primary};
        const auto same = std::find_if(monitors.begin(), monitors.end(), [&](const Monitor& seen) {
            return seen.left == monitor.left && seen.top == monitor.top &&
                   seen.width == monitor.width && seen.height == monitor.height;
        });
        if (same == monitors.end()) {
            monitors.push_back(monitor);
        } else {
            same->primary = same->primary || monitor.primary;
        }
    }
    return monitors;
}

}  // namespace

std::vector<Monitor> DisplayMonitors() {
    const XDisplay display;
    if (!display) {
        return {{0, 0, kHeadlessScreenSize.width, kHeadlessScreenSize.height, true}};
    }
    const int screen = DefaultScreen(display.get());
    const Window root = RootWindow(display.get(), screen);
    const int version = RandrVersion(display.get());
    std::vector<Monitor> monitors;
    if (version >= 105) monitors = RandrMonitors(display.get(), root);
    if (monitors.empty() && version >= 103) monitors = RandrOutputs(display.get(), root);
    if (monitors.empty()) {
        monitors.push_back({0, 0, DisplayWidth(display.get(), screen),
                            DisplayHeight(display.get(), screen), true});
    }
    return monitors;
}

}  // namespace mivo::platform
