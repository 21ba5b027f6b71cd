#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <optional>

#include "platform/screen.hpp"

namespace mivo::platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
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

// The primary output's mode size, when RandR is there and names a primary output that is lit.
std::optional<ScreenSize> PrimaryOutputSize(Display* display, Window root) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary == None) return std::nullopt;
    const std::unique_ptr<XRRScreenResources, ResourcesFreer> resources(
        XRRGetScreenResourcesCurrent(display, root));
    if (!resources) return std::nullopt;
    const std::unique_ptr<XRROutputInfo, OutputInfoFreer> output(
        XRRGetOutputInfo(display, resources.get(), primary));
    if (!output || output->crtc == None) return std::nullopt;
    const std::unique_ptr<XRRCrtcInfo, CrtcInfoFreer> crtc(
        XRRGetCrtcInfo(display, resources.get(), output->crtc));
    if (!crtc || crtc->width == 0 || crtc->height == 0) return std::nullopt;
    return ScreenSize{static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
}

}  // namespace

ScreenSize PrimaryScreenSize() {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return kHeadlessScreenSize;
    const int screen = DefaultScreen(display.get());
    if (const auto size = PrimaryOutputSize(display.get(), RootWindow(display.get(), screen))) {
        return *size;
    }
    return {DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)};
}

}  // namespace mivo::platform
