// The monitors the wallpaper is made for: Wine's null display on Windows; on Linux real X servers
// (Xvfb of a chosen size, Xvnc with RandR monitors set up by xrandr), and the headless size without
// any display.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/screen.hpp"

#ifndef _WIN32
#include <cstdlib>

#include "tests/support/x_server_linux.hpp"
#endif

namespace mivo::platform {

void PrintTo(const Monitor& monitor, std::ostream* out) {
    *out << monitor.width << "x" << monitor.height << "+" << monitor.left << "+" << monitor.top
         << (monitor.primary ? " primary" : "");
}

namespace {

#ifdef _WIN32

TEST(Screen, WinesNullDisplayIsOneMonitorOf1024By768) {
    EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 1024, 768, true}}));
}

#else

TEST(Screen, OneMonitorOfTheXDisplaysSize) {
    test::XServer server(test::XvfbCommand(1280, 720));
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", server.Name().c_str(), 1);
    // Xvfb names no primary output; the layout takes the monitor at (0, 0) then.
    EXPECT_EQ(DisplayMonitors(), (std::vector<Monitor>{{0, 0, 1280, 720, false}}));
}

TEST(Screen, RandrMonitorsWithThePrimaryMarked) {
    test::XServer server(test::XvncCommand(3840, 1080));
    ASSERT_FALSE(server.Name().empty()) << "Xvnc did not start";
    ASSERT_TRUE(server.RunClient({"xrandr", "--setmonitor", "L", "1920/508x1080/286+0+0", "none"}));
    ASSERT_TRUE(
        server.RunClient({"xrandr", "--setmonitor", "*R", "1920/508x1080/286+1920+0", "VNC-0"}));
    ::setenv("DISPLAY", server.Name().c_str(), 1);
    std::vector<Monitor> monitors = DisplayMonitors();
    std::sort(monitors.begin(), monitors.end(),
              [](const Monitor& a, const Monitor& b) { return a.left < b.left; });
    EXPECT_EQ(monitors,
              (std::vector<Monitor>{{0, 0, 1920, 1080, false}, {1920, 0, 1920, 1080, true}}));
}

TEST(Screen, HeadlessWithoutADisplay) {
    const std::vector<Monitor> headless{{0, 0, 1920, 1080, true}};
    ::setenv("DISPLAY", ":4711", 1);  // no server there
    EXPECT_EQ(DisplayMonitors(), headless);
    ::unsetenv("DISPLAY");
    EXPECT_EQ(DisplayMonitors(), headless);
}

#endif

}  // namespace
}  // namespace mivo::platform
