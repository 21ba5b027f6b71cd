#pragma once
// The run's one connection to the desktop's display.

namespace mivo::platform {

// While it lives, the monitors' query (DisplayMonitors), the wallpaper's setting (SetWallpaper) and
// the request to show the desktop (ShowDesktop) share one connection to the display instead of
// each opening one of its own. One at a time, on the thread that makes those calls.
//
// Linux: the X connection, when DISPLAY names a display that accepts it. An X server that no other
// client holds (a bare server without a window manager, a test's Xvfb) resets when its last
// connection closes: with a connection of each call's own, the next call's connection waited for
// that reset (a fifth of a second at 3840 x 2160), and the root window the setter program had
// just dressed was reset before the desktop was shown. Held for the run, the connection keeps the
// server as it is until the run ends. A call made while DISPLAY names another display opens its
// own, as without a session.
// Windows: nothing to hold.
class DisplaySession {
  public:
    DisplaySession();
    ~DisplaySession();
    DisplaySession(const DisplaySession&) = delete;
    DisplaySession& operator=(const DisplaySession&) = delete;

  private:
    [[maybe_unused]] void* connection_ = nullptr;  // Linux: the X Display
};

}  // namespace mivo::platform
