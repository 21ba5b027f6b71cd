// The wallpaper apply on Windows, through the system's own settings: the registry values for one
// monitor and for several, and the picture taken by whichever route the system has (Wine has no
// IDesktopWallpaper, so there it is SystemParametersInfo).
#include <gtest/gtest.h>

#include <string>

#include "common/text.hpp"
#include "platform/wallpaper.hpp"
#include "tests/support/desktop_state.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

TEST(WallpaperApply, CentredForOneMonitorSpannedOrTiledForSeveral) {
    test::TempDir dir;
    const auto file = dir / "wall.bmp";
    test::WriteBytes(file, test::BmpBytes(4, 2, test::Solid({20, 60, 160})));

    // Windows 7 has no span style: it tiles from the primary monitor's corner instead.
    const bool tiled = SpannedWallpaperIsTiled();
    struct Case {
        WallpaperFit fit;
        const char* wallpaperStyle;
        const char* tileWallpaper;
    };
    const Case cases[] = {
        {WallpaperFit::Centred, "0", "0"},
        {WallpaperFit::Spanned, tiled ? "0" : "22", tiled ? "1" : "0"},
        {WallpaperFit::Centred, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit == WallpaperFit::Centred ? "centred" : "spanned");
        EXPECT_TRUE(SetDesktopWallpaper(file, 0, true, c.fit));
        EXPECT_EQ(test::DesktopRegistryValue("WallpaperStyle"), c.wallpaperStyle);
        EXPECT_EQ(test::DesktopRegistryValue("TileWallpaper"), c.tileWallpaper);
        EXPECT_TRUE(EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(file)))
            << test::CurrentWallpaperSetting();
    }
}

}  // namespace
}  // namespace mivo::platform
