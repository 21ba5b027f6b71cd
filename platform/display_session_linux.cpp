#include "platform/display_session.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/x_display_linux.hpp"

namespace mivo::platform {
namespace {

// The connection the living DisplaySession holds; none outside one.
Display* held = nullptr;

// Whether the connection is to the display DISPLAY names now: Xlib keeps the name it opened.
bool NamedByDisplayVariable(Display* display) {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && std::strcmp(DisplayString(display), name) == 0;
}

}  // namespace

DisplaySession::DisplaySession() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return;
    Display* display = XOpenDisplay(nullptr);
    connection_ = display;
    if (held == nullptr) held = display;
}

DisplaySession::~DisplaySession() {
    auto* display = static_cast<Display*>(connection_);
    if (display == nullptr) return;
    if (held == display) held = nullptr;
    XCloseDisplay(display);
}

XDisplay::XDisplay() {
    if (held != nullptr && NamedByDisplayVariable(held)) {
        display_ = held;
        return;
    }
    display_ = XOpenDisplay(nullptr);
    owned_ = display_ != nullptr;
}

XDisplay::~XDisplay() {
    if (owned_) XCloseDisplay(display_);
}

}  // namespace mivo::platform
