#pragma once
// The X connection the Linux backends use: the one a DisplaySession holds, else one of the
// caller's own. Only the Linux backends include this header.

#include <X11/Xlib.h>

namespace mivo::platform {

class XDisplay {
  public:
    // The held connection when it is to the display DISPLAY names now, else a new one; none
    // without a display.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

  private:
    Display* display_ = nullptr;
    bool owned_ = false;
};

}  // namespace mivo::platform
