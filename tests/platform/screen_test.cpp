// The screen size the wallpaper is made for: Wine's null display on Windows; on Linux a real
// X server (Xvfb) of a chosen size, and the headless size without any display.
#include <gtest/gtest.h>

#include "platform/screen.hpp"

#ifndef _WIN32
#include <cstdlib>

#include "tests/support/virtual_display_linux.hpp"
#endif

namespace mivo::platform {
namespace {

#ifdef _WIN32

TEST(Screen, WinesNullDisplayIs1024By768) {
    const ScreenSize size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
}

#else

using test::VirtualDisplay;

TEST(Screen, SizeOfTheXDisplay) {
    VirtualDisplay display(1280, 720);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    const ScreenSize size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1280);
    EXPECT_EQ(size.height, 720);
}

TEST(Screen, HeadlessWithoutADisplay) {
    ::setenv("DISPLAY", ":4711", 1);  // no server there
    ScreenSize size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1920);
    EXPECT_EQ(size.height, 1080);
    ::unsetenv("DISPLAY");
    size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1920);
    EXPECT_EQ(size.height, 1080);
}

#endif

}  // namespace
}  // namespace mivo::platform
