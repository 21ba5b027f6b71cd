// The backdrop layer on a real canvas. On Windows a stand-in shell process supplies the icons;
// Linux desktops give no icon positions, so nothing is ever drawn there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "common/error.hpp"
#include "composer/icon_backdrops.hpp"
#include "composer/version_name.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"
#ifdef _WIN32
#include "tests/support/stand_in_shell.hpp"
#endif

namespace mivo::composer {
namespace {

using platform::Canvas;
using platform::Color;

constexpr Color kWhite{255, 255, 255};
constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};
// No time to wait for a shell: the desktop is read at once, as it is.
constexpr std::chrono::milliseconds kNoWait{0};

void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value == nullptr ? "" : value);
#else
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
#endif
}

// Customers can set the variable in their own environment: it shortens the logon's wait, and
// never lengthens it or wraps it round.
TEST(IconViewWaitBound, TheVariableMayOnlyShortenTheWait) {
    const struct {
        const char* value;
        long long milliseconds;
    } cases[] = {
        {nullptr, 15000},
        {"0", 0},
        {"800", 800},
        {"15000", 15000},
        {"40000", 15000},
        {"99999999999999999999", 15000},
        {"18446744073709551617", 15000},
        {"-1", 15000},
        {"12ms", 15000},
        {"", 15000},
    };
    for (const auto& c : cases) {
        SetVariable("MIVO_ICON_VIEW_WAIT_MS", c.value);
        EXPECT_EQ(IconViewWaitBound().count(), c.milliseconds) << (c.value ? c.value : "unset");
    }
    SetVariable("MIVO_ICON_VIEW_WAIT_MS", nullptr);
}

// 20 x 10: the left half red, the right half blue, so overlaps show which backdrop lies on top.
std::filesystem::path WriteBackdrop(const test::TempDir& dir) {
    const auto path = dir / "backdrop.png";
    test::WriteBytes(path, test::PngBytes(20, 10, [](int x, int) {
                         return x < 10 ? test::Rgba{255, 0, 0, 255} : test::Rgba{0, 0, 255, 255};
                     }));
    return path;
}

bool IsAllWhite(const Canvas& canvas) {
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (!(canvas.PixelAt(x, y) == kWhite)) return false;
        }
    }
    return true;
}

TEST(DrawIconBackdrops, NoFileAtThePathDrawsNothing) {
    test::TempDir dir;
#ifdef _WIN32
    test::StandInShell shell("progman", {{50, 50}});
#endif
    Canvas canvas(120, 90);
    platform::DesktopIconWatch desktop(kNoWait);
    DrawIconBackdrops(canvas, dir / "missing.png", desktop);
    DrawIconBackdrops(canvas, dir.Path(), desktop);  // a folder is no picture file either
    EXPECT_TRUE(IsAllWhite(canvas));
}

TEST(DrawIconBackdrops, DamagedPictureIsTheDecodersError) {
    test::TempDir dir;
    const auto path = dir / "broken.png";
    test::WriteBytes(path, "\x89PNG\r\n\x1a\n-- not really a picture --");
    Canvas canvas(40, 30);
    platform::DesktopIconWatch desktop(kNoWait);
    try {
        DrawIconBackdrops(canvas, path, desktop);
        FAIL() << "no error raised";
    } catch (const MivoError& error) {
        EXPECT_NE(std::string(error.what()).find("broken.png"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(IsAllWhite(canvas));
}

#ifdef _WIN32

TEST(DrawIconBackdrops, EveryIconGetsItsBackdropLaterOnesOnTop) {
    test::TempDir dir;
    const auto picture = WriteBackdrop(dir);
    // Item 1 overlaps item 0 by ten columns; item 2 sits at the corner and is clipped there.
    test::StandInShell shell("progman", {{100, 50}, {110, 50}, {0, 0}});
    const BackdropOffset offset = BackdropOffsetFor(GetWindowsVersionName());
    Canvas canvas(200, 150);
    platform::DesktopIconWatch desktop(kNoWait);
    DrawIconBackdrops(canvas, picture, desktop);

    const int x0 = 100 - offset.dx, y0 = 50 - offset.dy;
    EXPECT_EQ(canvas.PixelAt(x0, y0), kRed);            // item 0's left half
    EXPECT_EQ(canvas.PixelAt(x0 + 10, y0 + 5), kRed);   // item 1's left half covers item 0's right
    EXPECT_EQ(canvas.PixelAt(x0 + 29, y0 + 9), kBlue);  // item 1's right edge
    EXPECT_EQ(canvas.PixelAt(x0 + 30, y0), kWhite);
    EXPECT_EQ(canvas.PixelAt(x0 - 1, y0), kWhite);
    EXPECT_EQ(canvas.PixelAt(x0, y0 + 10), kWhite);
    // The corner item starts above and left of the canvas: only its lower right part shows.
    EXPECT_EQ(canvas.PixelAt(0, 0), offset.dx >= 10 ? kBlue : kRed);
    EXPECT_EQ(canvas.PixelAt(20 - offset.dx - 1, 10 - offset.dy - 1), kBlue);
    EXPECT_EQ(canvas.PixelAt(20 - offset.dx, 0), kWhite);
    EXPECT_EQ(canvas.PixelAt(0, 10 - offset.dy), kWhite);
}

TEST(DrawIconBackdrops, EmptyDesktopDrawsNothing) {
    test::TempDir dir;
    test::StandInShell shell("workerw", {});
    Canvas canvas(120, 90);
    platform::DesktopIconWatch desktop(kNoWait);
    DrawIconBackdrops(canvas, WriteBackdrop(dir), desktop);
    EXPECT_TRUE(IsAllWhite(canvas));
}

#endif

TEST(DrawIconBackdrops, NoShellDrawsNothing) {
    test::TempDir dir;
    Canvas canvas(120, 90);
    platform::DesktopIconWatch desktop(kNoWait);
    DrawIconBackdrops(canvas, WriteBackdrop(dir), desktop);
    EXPECT_TRUE(IsAllWhite(canvas));
}

}  // namespace
}  // namespace mivo::composer
