// The composition on a real canvas, pixel by pixel, with solid-colour fixture pictures in a folder
// laid out as beside the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/builtin_logo.hpp"
#include "composer/main.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/profile.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using platform::Color;
using test::Rgba;
using test::Solid;

// Runs single drawing steps of TFrmMain on a temporary program folder and reads the canvas back
// pixel by pixel. The usual path is to put pictures and texts into a ComposerTree, build the form
// with a fixed screen size, call PrepareRun, and then call just the Draw methods under test.
// PrepareRun has to come first: it checks the folders, reads and stamps the settings and sets up
// the canvas. The canvas starts white, so a white pixel outside a picture means nothing was drawn
// there. The Start tests look at PrepareRun and FormCreate themselves: the order of checks and
// what a failure leaves on disk.
constexpr Color kWhite{255, 255, 255};
// None of the picture colours is white, which is the colour of both the bare canvas and the text,
// so a picture's pixel can be told from either.
constexpr Rgba kRed{200, 0, 0, 255};
constexpr Rgba kGreen{0, 150, 0, 255};
constexpr Rgba kBlue{0, 0, 180, 255};
constexpr Rgba kGrey{90, 90, 90, 255};

// Drops the alpha for comparison with canvas pixels. The fixture colours all have alpha 255, so
// nothing is lost.
Color Opaque(Rgba rgba) { return {rgba.red, rgba.green, rgba.blue}; }

// A program folder with every asset folder and data/, empty until a test puts pictures in.
class ComposerTree {
  public:
    // PrepareRun reports a missing asset folder as an error, so the tree starts complete and a
    // test that wants a gap removes a folder itself.
    ComposerTree() {
        for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg", "mivo", "data"}) {
            std::filesystem::create_directories(dir_ / folder);
        }
    }
    const std::filesystem::path& Path() const { return dir_.Path(); }
    // PNG is lossless, so a picture drawn at its own size gives back exactly this colour and the
    // tests can compare with ==.
    void Picture(const std::string& relative, int width, int height, Rgba colour) const {
        test::WriteBytes(dir_ / relative, test::PngBytes(width, height, Solid(colour)));
    }
    // The three bytes in front are the UTF-8 byte order mark, which tells a reader the encoding of
    // the Chinese text.
    void Text(const std::string& relative, std::string_view utf8) const {
        test::WriteBytes(dir_ / relative, "\xEF\xBB\xBF" + std::string(utf8));
    }

  private:
    test::TempDir dir_;
};

// Every pixel of the rectangle has the colour.
::testing::AssertionResult AllOf(const platform::Canvas& canvas, platform::Rect rect,
                                 Color colour) {
    // The right and bottom edges are exclusive, so {0, 0, 1920, 5} covers rows 0 to 4. An empty
    // rectangle passes. The scan goes row by row and stops at the first pixel that differs, which
    // the failure message names.
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            if (!(canvas.PixelAt(x, y) == colour)) {
                const Color c = canvas.PixelAt(x, y);
                return ::testing::AssertionFailure()
                       << "(" << x << ", " << y << ") is " << int(c.red) << "," << int(c.green)
                       << "," << int(c.blue);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Serves the text checks: glyph shapes depend on the font, so a test asks for a minimum number of
// white pixels, or none, instead of exact places.
int CountOf(const platform::Canvas& canvas, platform::Rect rect, Color colour) {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) count += canvas.PixelAt(x, y) == colour;
    }
    return count;
}

// A solid picture drawn at exactly this rectangle: inside its colour, the ring around it not.
void ExpectPictureAt(const platform::Canvas& canvas, platform::Rect rect, Color colour) {
    // Four strips one pixel wide are compared, not the middle, so text drawn inside a picture does
    // not disturb the check.
    EXPECT_TRUE(AllOf(canvas, {rect.left, rect.top, rect.left + 1, rect.bottom}, colour));
    EXPECT_TRUE(AllOf(canvas, {rect.right - 1, rect.top, rect.right, rect.bottom}, colour));
    EXPECT_TRUE(AllOf(canvas, {rect.left, rect.top, rect.right, rect.top + 1}, colour));
    EXPECT_TRUE(AllOf(canvas, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour));
    // Beyond each edge one pixel is looked at. For {660, 5, 1260, 65} these are (659, 5), (660,
    // 4), (1260, 64) and (1259, 65). The condition skips a side that lies on the canvas edge,
    // where there is no neighbour to read.
    if (rect.left > 0) {
        EXPECT_FALSE(canvas.PixelAt(rect.left - 1, rect.top) == colour);
    }
    if (rect.top > 0) {
        EXPECT_FALSE(canvas.PixelAt(rect.left, rect.top - 1) == colour);
    }
    if (rect.right < canvas.Width()) {
        EXPECT_FALSE(canvas.PixelAt(rect.right, rect.bottom - 1) == colour);
    }
    if (rect.bottom < canvas.Height()) {
        EXPECT_FALSE(canvas.PixelAt(rect.right - 1, rect.bottom) == colour);
    }
}

TEST(Layers, BannerPictureAndTextInItsRectangle) {
    ComposerTree tree;
    tree.Picture("bj/banner.png", 600, 60, kRed);
    TFrmMain form(tree.Path(), {1920, 1080});
    form.PrepareRun();
    form.DrawBanner();
    const auto& canvas = form.WallpaperCanvas();
    // The banner is centred, (1920 - 600) / 2 = 660, and starts at y = 5, so it ends at 1260 and
    // 65.
    ExpectPictureAt(canvas, {660, 5, 1260, 65}, Opaque(kRed));
    // White glyphs, bold, somewhere in the middle of the rectangle.
    EXPECT_GT(CountOf(canvas, {660, 5, 1260, 65}, kWhite), 20);
    EXPECT_TRUE(AllOf(canvas, {0, 0, 1920, 5}, kWhite));
    // The font stays selected on the canvas after the banner is drawn; later layers start from it.
    const auto& font = form.WallpaperCanvas().CurrentFont();
    EXPECT_EQ(font.pointSize, 14);
    EXPECT_TRUE(font.bold);
    EXPECT_EQ(font.color, kWhite);
}

// The forecast is bold exactly when the banner was drawn and the notice panel was not: the look
// the old program's panel had, which kept the banner's bold unless the notice turned it off.
TEST(Layers, ForecastTextIsBoldAfterABannerWithoutANoticePanel) {
    const struct {
        bool banner;
        bool notice;
        bool bold;
    } cases[] = {
        {true, false, true}, {true, true, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.banner) + std::to_string(c.notice));
        ComposerTree tree;
        if (c.banner) tree.Picture("bj/banner.png", 600, 60, kRed);
        if (c.notice) tree.Picture("gg/notice.png", 300, 200, kGrey);
        tree.Text("data/gg.txt", "通知");
        TFrmMain form(tree.Path(), {1920, 1080});
        form.PrepareRun();
        form.DrawBanner();
        form.DrawNoticePanel();
        const platform::Font font = form.WeatherTextFont();
        EXPECT_EQ(font.bold, c.bold);
        EXPECT_EQ(font.pointSize, 9);
        EXPECT_EQ(font.color, kWhite);
        EXPECT_EQ(font.face, form.FontName());
    }
}

// With "天气预警=1" the warnings' band goes under the forecast, and where that would cover the info
// picture, to its left: at 1920 x 1080 it covers no other layer.
TEST(Layers, WarningBandUnderTheForecastClearOfTheOtherLayers) {
    constexpr Rgba kNotice{0, 0, 0, 255};
    constexpr Rgba kPanel{30, 40, 60, 255};
    constexpr Color kRedLevel{204, 0, 0};
    const struct {
        const char* what;
        int infoHeight;
        platform::Rect band;
    } cases[] = {
        // The demo kit's sizes: notice panels 300 x 200 twice, panel 240 x 180 from y 440.
        {"under the panel", 120, {1670, 624, 1910, 624 + 3 * 16 + 8}},
        {"an info picture just under the panel: beside it",
         410,
         {1426, 440, 1666, 440 + 3 * 16 + 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComposerTree tree;
        tree.Picture("info/info.png", 240, c.infoHeight, kGreen);
        tree.Picture("bj/banner.png", 600, 60, kBlue);
        tree.Picture("gg/notice.png", 300, 200, kNotice);
        tree.Text("data/gg.txt", "通知");
        tree.Text("data/sf.txt", "须知");
        std::filesystem::create_directories(tree.Path() / "weatherpic");
        tree.Picture("weatherpic/bk.png", 240, 180, kPanel);
        tree.Picture("weatherpic/晴.png", 48, 48, kGrey);
        tree.Text("data/mivo.ini", "[mivo]\r\n城市=-福州\r\n错误提示=0\r\n天气预警=1\r\n");
        TFrmMain form(tree.Path(), {1920, 1080});
        form.PrepareRun();
        {
            platform::ProfileFile weather(tree.Path() / "data" / "mivoweather.ini");
            weather.WriteString(kWeatherSection, weather_key::Today, "15日（今天）");
            for (const auto key : {weather_key::TodayCondition, weather_key::TomorrowCondition,
                                   weather_key::DayAfterCondition}) {
                weather.WriteString(kWeatherSection, key, "晴");
            }
            weather.WriteString(kWarningSection, "条数", "3");
            for (const char* n : {"1", "2", "3"}) {
                weather.WriteString(kWarningSection, std::string("颜色") + n, "红色");
                weather.WriteString(kWarningSection, std::string("标题") + n,
                                    "福州市发布大风红色预警");
            }
        }
        form.DrawInfoPicture();
        form.DrawBanner();
        form.DrawNoticePanel();
        form.DrawOemLogo();
        form.DrawWeatherPanel();
        const auto& canvas = form.WallpaperCanvas();
        const platform::Rect band = c.band;
        EXPECT_TRUE(AllOf(canvas, {band.left, band.top, band.right, band.top + 4}, kRedLevel));
        EXPECT_TRUE(
            AllOf(canvas, {band.left, band.bottom - 4, band.right, band.bottom}, kRedLevel));
        int light = 0;
        for (int y = band.top; y < band.bottom; ++y) {
            for (int x = band.left; x < band.right; ++x) {
                const Color pixel = canvas.PixelAt(x, y);
                light += pixel.red > 200 && pixel.green > 160 && pixel.blue > 160;
            }
        }
        EXPECT_GT(light, 30) << "the titles";
        EXPECT_EQ(CountOf(canvas, {0, 0, 1920, 1080}, kRedLevel), CountOf(canvas, band, kRedLevel))
            << "red nowhere else";
        // Every other layer whole: the info picture (the logo lies over its lower right), the
        // notice panels' edges, the panel's bottom row.
        const int infoTop = 1040 - c.infoHeight;
        EXPECT_TRUE(AllOf(canvas, {1660, infoTop, 1900, infoTop + 1}, Opaque(kGreen)));
        EXPECT_TRUE(AllOf(canvas, {1660, infoTop, 1661, 1040}, Opaque(kGreen)));
        EXPECT_TRUE(AllOf(canvas, {1610, 20, 1910, 21}, Opaque(kNotice)));
        EXPECT_TRUE(AllOf(canvas, {1610, 429, 1910, 430}, Opaque(kNotice)));
        EXPECT_TRUE(AllOf(canvas, {1670, 619, 1910, 620}, Opaque(kPanel)));
    }
}

TEST(Layers, BannerHalfPixelGoesToTheEvenSide) {
    struct Case {
        int width;
        int x;
    };
    // On a 1366-wide screen the exact left edges are (1366 - 301) / 2 = 532.5 and (1366 - 299) / 2
    // = 533.5. Both go to the even neighbour, 532 and 534; rounding halves always up or always
    // down would get one of the two wrong.
    for (const Case c : {Case{301, 532}, Case{299, 534}}) {
        ComposerTree tree;
        tree.Picture("bj/banner.png", c.width, 30, kRed);
        TFrmMain form(tree.Path(), {1366, 200});
        form.PrepareRun();
        form.DrawBanner();
        // Row 6 is the banner's second row. The four pixels are the first and last column of the
        // picture and the columns just outside, which fixes both its place and its unscaled width.
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(c.x, 6), Opaque(kRed)) << c.width;
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(c.x - 1, 6), kWhite) << c.width;
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(c.x + c.width - 1, 6), Opaque(kRed)) << c.width;
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(c.x + c.width, 6), kWhite) << c.width;
    }
}

TEST(Layers, InfoPictureInTheLowerRightCorner) {
    ComposerTree tree;
    tree.Picture("info/info.png", 200, 100, kGreen);
    TFrmMain form(tree.Path(), {1920, 1080});
    form.PrepareRun();
    form.DrawInfoPicture();
    // The margins are 20 to the right and 40 to the bottom: 1920 - 20 - 200 = 1700 and 1080 - 40 -
    // 100 = 940.
    ExpectPictureAt(form.WallpaperCanvas(), {1700, 940, 1900, 1040}, Opaque(kGreen));
}

// Enough text to overflow the rectangle on every side it can: long lines and many of them.
std::string LongNotice() {
    // Each of the 40 lines joins Chinese text to an unbroken run of W, which offers no space to
    // wrap at, so the right edge is tested as well as the bottom.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text +=
            "通知通知通知通知通知通知通知通知通知通知通知通知通知 "
            "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n";
    return text;
}

TEST(Layers, NoticePanelTextStaysInsideItsRectangle) {
    ComposerTree tree;
    tree.Picture("gg/notice.png", 300, 200, kGrey);
    tree.Text("data/gg.txt", LongNotice());
    TFrmMain form(tree.Path(), {1920, 1080});
    form.PrepareRun();
    form.DrawBanner();  // bold on; the notice turns it off
    form.DrawNoticePanel();
    const auto& canvas = form.WallpaperCanvas();
    // The height is the picture's own; a text too long for the panel does not stretch it.
    EXPECT_EQ(form.NoticePanelHeight(), 200);
    // The picture at (1610, 20); text only in (1620, 30, 1890, 195), the rest of the picture bare.
    EXPECT_TRUE(AllOf(canvas, {1610, 20, 1910, 30}, Opaque(kGrey)));
    // With the row strip above, these strips cover the whole margin around the text: 10 pixels at
    // the left and top, 20 at the right and 25 at the bottom. One white pixel in any of them means
    // that text ran out of its rectangle.
    EXPECT_TRUE(AllOf(canvas, {1610, 20, 1620, 220}, Opaque(kGrey)));
    EXPECT_TRUE(AllOf(canvas, {1890, 20, 1910, 220}, Opaque(kGrey)));
    EXPECT_TRUE(AllOf(canvas, {1610, 195, 1910, 220}, Opaque(kGrey)));
    // Shows that text was drawn at all; without this the bare margins would also pass on an empty
    // panel.
    EXPECT_GT(CountOf(canvas, {1620, 30, 1890, 195}, kWhite), 200);
    // A second panel would begin at y = 230, ten pixels below the first one's end at 220, and turn
    // the lower half of this strip grey.
    EXPECT_TRUE(AllOf(canvas, {1600, 220, 1920, 240}, kWhite)) << "no second panel without sf.txt";
    EXPECT_FALSE(form.WallpaperCanvas().CurrentFont().bold);
    EXPECT_EQ(form.WallpaperCanvas().CurrentFont().pointSize, 9);
}

TEST(Layers, SecondNoticePanelBelowTheFirstWhenSfTxtExists) {
    ComposerTree tree;
    tree.Picture("gg/notice.png", 300, 200, kGrey);
    // The first text is short and the second overflows, so spilled text can only come from the
    // second panel.
    tree.Text("data/gg.txt", "上");
    tree.Text("data/sf.txt", LongNotice());
    TFrmMain form(tree.Path(), {1920, 1080});
    form.PrepareRun();
    form.DrawNoticePanel();
    const auto& canvas = form.WallpaperCanvas();
    // Still the height of one panel, although two are drawn.
    EXPECT_EQ(form.NoticePanelHeight(), 200);
    // Second copy at (1610, 230), text in (1620, 240, 1890, 405).
    EXPECT_TRUE(AllOf(canvas, {1610, 220, 1910, 230}, kWhite));
    // Everything sits 210 lower than in the first panel, the picture's height of 200 plus the gap
    // of 10, with the same insets for the text.
    EXPECT_TRUE(AllOf(canvas, {1610, 230, 1910, 240}, Opaque(kGrey)));
    EXPECT_TRUE(AllOf(canvas, {1610, 230, 1620, 430}, Opaque(kGrey)));
    EXPECT_TRUE(AllOf(canvas, {1890, 230, 1910, 430}, Opaque(kGrey)));
    EXPECT_TRUE(AllOf(canvas, {1610, 405, 1910, 430}, Opaque(kGrey)));
    EXPECT_GT(CountOf(canvas, {1620, 240, 1890, 405}, kWhite), 200);
    // The first row below the second picture, which ends at 230 + 200 = 430.
    EXPECT_EQ(canvas.PixelAt(1610, 430), kWhite);
}

TEST(Layers, NoNoticePictureMeansNoTextRead) {
    ComposerTree tree;  // no gg.txt either: it is not read
    TFrmMain form(tree.Path(), {800, 600});
    form.PrepareRun();
    EXPECT_NO_THROW(form.DrawNoticePanel());
    // A height of 0 tells that no notice picture was drawn.
    EXPECT_EQ(form.NoticePanelHeight(), 0);
}

TEST(Layers, MissingNoticeTextIsAnError) {
    ComposerTree tree;
    tree.Picture("gg/notice.png", 300, 200, kGrey);
    TFrmMain form(tree.Path(), {800, 600});
    form.PrepareRun();
    try {
        form.DrawNoticePanel();
        FAIL() << "no error";
    } catch (const MivoError& error) {
        const auto file = tree.Path() / "data" / "gg.txt";
        // Only the start of the message is compared, as the reason after the path comes from the
        // system and differs between platforms.
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("Cannot open file \"" + PathToUtf8(file) + "\". "))
            << error.what();
    }
}

TEST(Layers, BuiltInLogoNearTheLowerRightCorner) {
    ComposerTree tree;
    TFrmMain form(tree.Path(), {1920, 1080});
    form.PrepareRun();
    form.DrawOemLogo();
    // The tree has no mivo/oem.png, so the built-in picture is used, with the size its constants
    // state.
    EXPECT_EQ(form.Logo().Width(), kBuiltInLogoWidth);
    EXPECT_EQ(form.Logo().Height(), kBuiltInLogoHeight);
    const auto& canvas = form.WallpaperCanvas();
    // The plate changes every pixel above and below the white lettering, away from its rounded
    // corners.
    EXPECT_EQ(CountOf(canvas, {1865, 1001, 1904, 1007}, kWhite), 0);
    // Columns 1865 to 1903 keep 6 pixels away from either side of the logo, which spans 1859 to
    // 1910, and so clear of its corners. Rows 1021 to 1026 are its last six, below the lettering.
    EXPECT_EQ(CountOf(canvas, {1865, 1021, 1904, 1027}, kWhite), 0);
    // Four white strips frame the logo on every side, so nothing is painted outside its 51 x 26
    // rectangle.
    EXPECT_TRUE(AllOf(canvas, {1850, 990, 1859, 1080}, kWhite));
    EXPECT_TRUE(AllOf(canvas, {1910, 990, 1920, 1080}, kWhite));
    EXPECT_TRUE(AllOf(canvas, {1850, 990, 1920, 1001}, kWhite));
    EXPECT_TRUE(AllOf(canvas, {1850, 1027, 1920, 1080}, kWhite));
}

// The operator's logo stands where the built-in one does, its top-left corner at (W - 61, H - 79);
// one too large for that corner moves left or up just enough to keep 10 pixels to the right and
// 53 to the bottom, so nothing of it is cut off.
TEST(Layers, ReplacementLogoAtTheBuiltInCornerUnlessItWouldBeCut) {
    struct Case {
        int width, height;
        platform::Rect expected;
    };
    // Each corner is the smaller of two values: left is min(1859, 1910 - width) and top is
    // min(1001, 1027 - height). For 100 x 40 that gives 1810 and 987. For 40 x 60 the left stays
    // at 1859, since 1870 is larger, while the top moves up to 967. The built-in size meets both
    // limits exactly.
    const Case cases[] = {
        {40, 20, {1859, 1001, 1899, 1021}},
        {8, 5, {1859, 1001, 1867, 1006}},
        {kBuiltInLogoWidth, kBuiltInLogoHeight, {1859, 1001, 1910, 1027}},  // as the built-in
        {100, 40, {1810, 987, 1910, 1027}},
        {40, 60, {1859, 967, 1899, 1027}},  // only taller: moves up, not left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ComposerTree tree;
        tree.Picture("mivo/oem.png", c.width, c.height, kBlue);
        TFrmMain form(tree.Path(), {1920, 1080});
        form.PrepareRun();
        form.DrawOemLogo();
        ExpectPictureAt(form.WallpaperCanvas(), c.expected, Opaque(kBlue));
        // The strip right of the logo must stay bare over its full height, so a logo that was
        // moved leaves no trace at the old corner.
        EXPECT_TRUE(AllOf(form.WallpaperCanvas(), {c.expected.right, 900, 1920, 1080}, kWhite));
    }
}

// An asset folder copied from a Windows PC keeps Windows' cases; every fixed name is found.
TEST(Layers, FixedNamesAreFoundInAnyCase) {
    test::TempDir dir;
    for (const char* folder : {"DESK", "Ico", "IcoBig", "INFO", "Bj", "GG", "Mivo", "Data"}) {
        std::filesystem::create_directories(dir / folder);
    }
    test::WriteBytes(dir / "GG" / "panel.png", test::PngBytes(300, 200, Solid(kGreen)));
    test::WriteBytes(dir / "Data" / "GG.TXT", "\xEF\xBB\xBFnotice");
    test::WriteBytes(dir / "Data" / "Sf.Txt", "\xEF\xBB\xBFsecond");
    test::WriteBytes(dir / "Mivo" / "OEM.PNG", test::PngBytes(100, 40, Solid(kBlue)));
    test::WriteUtf16Text(dir / "Data" / "MIVO.INI", "[mivo]\r\n网吧名称=星光\r\n");

    TFrmMain form(dir.Path(), {1920, 1080});
    form.PrepareRun();
    EXPECT_EQ(form.CafeName(), "星光");
    form.DrawNoticePanel();
    form.DrawOemLogo();
    ExpectPictureAt(form.WallpaperCanvas(), {1610, 230, 1910, 430},
                    Opaque(kGreen));  // the second notice
    ExpectPictureAt(form.WallpaperCanvas(), {1810, 987, 1910, 1027}, Opaque(kBlue));
    // The settings were written into MIVO.INI, not into a new mivo.ini beside it (the cache
    // folder beside them is the run's own).
    const auto files = std::count_if(
        std::filesystem::directory_iterator(dir / "Data"), std::filesystem::directory_iterator(),
        [](const std::filesystem::directory_entry& entry) { return entry.is_regular_file(); });
    EXPECT_EQ(files, 3);
}

TEST(Layers, NoOemFileMeansNoLogo) {
    ComposerTree tree;
    tree.Picture("mivo/oem.png", 100, 40, kBlue);
    // The file nooem.png switches the logo off even with an oem.png beside it. That logo would
    // have covered {1810, 987, 1910, 1027}, well inside the area checked below.
    tree.Picture("mivo/nooem.png", 1, 1, kBlue);
    TFrmMain form(tree.Path(), {1920, 1080});
    form.PrepareRun();
    form.DrawOemLogo();
    EXPECT_TRUE(AllOf(form.WallpaperCanvas(), {1800, 950, 1920, 1080}, kWhite));
}

TEST(Layers, BackgroundStretchedOverTheWholeCanvas) {
    ComposerTree tree;
    // With a single picture in desk/ the random choice has one outcome. It is 16:9 and the canvas
    // 4:3, so fitting it in whole with its proportions kept would leave white bars.
    tree.Picture("desk/only.png", 16, 9, kBlue);
    TFrmMain form(tree.Path(), {640, 480});
    form.PrepareRun();
    form.DrawBackgroundAndIconBackdrops();
    ASSERT_TRUE(form.BackgroundPicture().has_value());
    EXPECT_TRUE(AllOf(form.WallpaperCanvas(), {0, 0, 640, 480}, Opaque(kBlue)));
}

TEST(Layers, NoBackgroundLeavesTheCanvasWhiteWhateverTheIcons) {
    ComposerTree tree;
    // An icon backdrop is available, yet without a background picture none is drawn.
    tree.Picture("ico/backdrop.png", 48, 48, kRed);
    TFrmMain form(tree.Path(), {320, 240});
    form.PrepareRun();
    form.DrawBackgroundAndIconBackdrops();
    EXPECT_FALSE(form.BackgroundPicture().has_value());
    EXPECT_TRUE(AllOf(form.WallpaperCanvas(), {0, 0, 320, 240}, kWhite));
}

// 填充方式=裁剪 fills the screen with the picture's proportions kept: a wide picture on a 4:3
// screen loses its sides, where a stretch shows them.
TEST(Layers, CroppedBackgroundKeepsItsProportionsAndLosesTheOverflow) {
    for (const bool crop : {false, true}) {
        SCOPED_TRACE(crop);
        ComposerTree tree;
        // 300 x 100: its left tenth red, the rest blue.
        test::WriteBytes(
            tree.Path() / "desk" / "wide.png",
            test::PngBytes(300, 100, [](int x, int) { return x < 30 ? kRed : kBlue; }));
        if (crop) {
            test::WriteUtf16Text(tree.Path() / "data" / "mivo.ini", "[mivo]\r\n填充方式=裁剪\r\n");
        }
        TFrmMain form(tree.Path(), {640, 480});
        form.PrepareRun();
        form.DrawBackgroundAndIconBackdrops();
        const platform::Canvas& canvas = form.WallpaperCanvas();
        EXPECT_EQ(canvas.PixelAt(5, 240), Opaque(crop ? kBlue : kRed));
        EXPECT_TRUE(AllOf(canvas, {100, 0, 640, 480}, Opaque(kBlue)));
    }
}

// 文字大小 scales every text: the banner's text at 2 covers far more pixels than at 1, and 自动
// on a 2160-high screen as much as 2.
TEST(Layers, TextSizeScalesTheBannersText) {
    const auto bannerTextPixels = [](const std::string& setting, platform::ScreenSize screen) {
        ComposerTree tree;
        tree.Picture("bj/banner.png", 600, 60, kGrey);
        test::WriteUtf16Text(tree.Path() / "data" / "mivo.ini",
                             "[mivo]\r\n网吧名称=星光网吧\r\n文字大小=" + setting + "\r\n");
        TFrmMain form(tree.Path(), screen);
        form.PrepareRun();
        form.DrawBanner();
        const int left = (screen.width - 600) / 2;
        return CountOf(form.WallpaperCanvas(), {left, 5, left + 600, 65}, kWhite);
    };
    const int plain = bannerTextPixels("", {1920, 1080});
    const int doubled = bannerTextPixels("2", {1920, 1080});
    ASSERT_GT(plain, 20);
    EXPECT_GT(doubled, 2 * plain);
    EXPECT_EQ(bannerTextPixels("自动", {1920, 2160}), doubled);
    EXPECT_EQ(bannerTextPixels("自动", {1920, 1080}), plain);
}

// At a small screen the guide's picture sizes overlap: the log names the layers, once.
TEST(Layers, OverlappingLayersAreNotedOnceByName) {
    for (const platform::ScreenSize screen : {platform::ScreenSize{1366, 768}, {1920, 1080}}) {
        ComposerTree tree;
        tree.Picture("bj/banner.png", 800, 60, kGrey);
        tree.Picture("gg/notice.png", 500, 200, kGreen);
        tree.Picture("info/info.png", 400, 300, kRed);
        tree.Text("data/gg.txt", "通知");
        TFrmMain form(tree.Path(), screen);
        form.PrepareRun();
        form.DrawInfoPicture();
        form.DrawBanner();
        form.DrawNoticePanel();
        form.DrawOemLogo();  // in the info picture's corner by design: not named
        form.NoteOverlappingLayers();
        std::vector<std::string> overlaps;
        for (const auto& note : form.Report().notes) {
            if (note.starts_with("layers overlap")) overlaps.push_back(note);
        }
        if (screen.width == 1366) {
            EXPECT_EQ(overlaps, std::vector<std::string>{
                                    "layers overlap at 1366x768: banner and notice panel"});
        } else {
            EXPECT_TRUE(overlaps.empty()) << overlaps.front();
        }
    }
}

TEST(Layers, DamagedPictureNamesTheFile) {
    ComposerTree tree;
    // The name ends in .png, so the file is listed like any picture; PrepareRun passes and the
    // error comes only when the picture is to be drawn.
    test::WriteBytes(tree.Path() / "info" / "broken.png", "not a picture at all");
    TFrmMain form(tree.Path(), {320, 240});
    form.PrepareRun();
    try {
        form.DrawInfoPicture();
        FAIL() << "no error";
    } catch (const MivoError& error) {
        // Just the file name is looked for, so the wording around it may change.
        EXPECT_NE(std::string(error.what()).find("broken.png"), std::string::npos) << error.what();
    }
}

// A JPEG cut short, as a copy that did not finish leaves it.
void WriteTruncatedJpeg(const std::filesystem::path& path, Rgba colour) {
    test::WriteJpeg(path, 64, 48, Solid(colour));
    const std::string whole = test::ReadBytes(path);
    test::WriteBytes(path, whole.substr(0, whole.size() / 2));
}

// Every layer's folder holds one good picture and two that cannot be read: whichever is picked
// first, the good one is drawn, and each damaged one met on the way is named once in the report.
TEST(Layers, DamagedPicturesGiveWayToAGoodOneOfTheSameFolder) {
    const std::vector<std::string> good = {"desk/good.png", "ico/good.png", "info/good.png",
                                           "bj/good.png", "gg/good.png"};
    std::set<std::string> skippedSeen;
    for (int run = 0; run < 8; ++run) {
        ComposerTree tree;
        for (const auto& picture : good) tree.Picture(picture, 40, 30, kBlue);
        for (const char* folder : {"desk", "ico", "info", "bj", "gg"}) {
            WriteTruncatedJpeg(tree.Path() / folder / "cut.jpg", kRed);
            test::WriteBytes(tree.Path() / folder / PathFromUtf8("新横幅.png"),
                             "a text file, not a picture");
        }
        tree.Text("data/gg.txt", "通知");
        TFrmMain form(tree.Path(), {640, 480});
        form.PrepareRun();
        ASSERT_NO_THROW({
            form.DrawBackgroundAndIconBackdrops();
            form.DrawInfoPicture();
            form.DrawBanner();
            form.DrawNoticePanel();
        });
        EXPECT_EQ(form.Report().pictures, good);
        std::set<std::string> skippedThisRun;
        for (const auto& skipped : form.Report().skipped) {
            const std::string name = skipped.substr(0, skipped.find(' '));
            EXPECT_TRUE(name.ends_with("/cut.jpg") || name.ends_with("/新横幅.png")) << skipped;
            EXPECT_TRUE(skippedThisRun.insert(name).second) << "named twice: " << skipped;
            // The reason, with the file, for the operator who removes it.
            EXPECT_NE(skipped.find("(Cannot read the picture \""), std::string::npos) << skipped;
            skippedSeen.insert(name);
        }
        // The background on the whole canvas, not a part of a damaged one's stretch.
        EXPECT_TRUE(AllOf(form.WallpaperCanvas(), {0, 0, 640, 8}, Opaque(kBlue)));
        EXPECT_TRUE(AllOf(form.WallpaperCanvas(), {0, 240, 8, 480}, Opaque(kBlue)));
    }
    // Random picks: over eight runs the damaged files of some folder were met first.
    EXPECT_FALSE(skippedSeen.empty());
}

// With no picture of the folder readable, the layer is the error it always was, after each file
// was tried once.
TEST(Layers, AFolderOfOnlyDamagedPicturesIsAnError) {
    ComposerTree tree;
    WriteTruncatedJpeg(tree.Path() / "info" / "cut.jpg", kRed);
    test::WriteBytes(tree.Path() / "info" / "a.png", "text");
    test::WriteBytes(tree.Path() / "info" / "b.bmp", "text");
    TFrmMain form(tree.Path(), {320, 240});
    form.PrepareRun();
    try {
        form.DrawInfoPicture();
        FAIL() << "no error";
    } catch (const MivoError& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot read the picture"), std::string::npos);
    }
    std::vector<std::string> names;
    for (const auto& skipped : form.Report().skipped)
        names.push_back(skipped.substr(0, skipped.find(' ')));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"info/a.png", "info/b.bmp", "info/cut.jpg"}));
    EXPECT_TRUE(form.Report().pictures.empty());
}

// FormCreate's checks come in their order; the first that fails is the one reported, and nothing
// is saved.
TEST(Start, FirstMissingFolderOrUnwritableSettingsIsReported) {
    struct Case {
        std::vector<std::string> remove;
        // Value of the 大图标 setting: "1" makes PrepareRun need icobig/, "0" needs ico/.
        std::string bigIcons;
        std::string expected;  // "" for the settings message
        // Whether the settings had already been stamped when the run stopped, which shows on which
        // side of that step a check stands.
        bool settingsWritten;
    };
    // The rows pin the order down. With desk and data both gone the folder message wins, so desk/
    // is checked before the settings are written. A missing icon folder is reported with the
    // settings already written, so that check comes after them.
    const Case cases[] = {
        {{"gg"}, "0", "The specified file was not found", false},
        {{"desk", "data"}, "0", "The specified file was not found", false},
        {{"data"}, "0", "", false},
        {{"ico"}, "0", "The specified file was not found", true},
        {{"ico"}, "1", "-", true},  // icobig is there: no error
        {{"icobig"}, "1", "The specified file was not found", true},
    };
    for (const auto& c : cases) {
        ComposerTree tree;
        // The setting has to be written before the folders go, since some rows remove data/ and
        // the file with it.
        platform::ProfileFile(tree.Path() / "data" / "mivo.ini")
            .WriteString("mivo", "大图标", c.bigIcons);
        for (const auto& folder : c.remove) std::filesystem::remove_all(tree.Path() / folder);
        TFrmMain form(tree.Path(), {320, 240});
        // "-" stands for no error and matches the row that expects none.
        std::string message = "-";
        try {
            form.PrepareRun();
        } catch (const MivoError& error) {
            message = error.what();
        }
        // The settings message contains the path, which differs with each temporary folder, so it
        // is put together here instead of in the table.
        const std::string expected = c.expected.empty()
                                         ? "Unable to write to " + PathToUtf8(form.SettingsFile())
                                         : c.expected;
        EXPECT_EQ(message, expected) << c.remove.front();
        // The test itself never writes the key BUG, so a value there can only come from
        // PrepareRun. Where data/ was removed, the existence check already gives false.
        const bool written =
            std::filesystem::exists(form.SettingsFile()) &&
            !platform::ProfileFile(form.SettingsFile()).ReadString("mivo", "BUG", "").empty();
        EXPECT_EQ(written, c.settingsWritten) << c.remove.front();
        // Holds for the row without an error too: PrepareRun alone saves no wallpaper.
        EXPECT_FALSE(std::filesystem::exists(form.WallpaperFile()));
    }
}

// A typo in the settings is noted in the run's report once, whatever else the run reads.
TEST(Start, UnreadableSettingsLinesAreNotedOnce) {
    ComposerTree tree;
    test::WriteUtf16Text(tree.Path() / "data" / "mivo.ini", "[mivo]\r\n城市＝福州\r\n");
    TFrmMain form(tree.Path(), {320, 240});
    form.PrepareRun();
    const auto& notes = form.Report().notes;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("mivo.ini 第 2 行没有读")) << notes[0];
    EXPECT_EQ(form.City(), "");
}

TEST(Start, LargeIconsChooseTheIconFolder) {
    ComposerTree tree;
    // Each icon folder holds one picture with a name of its own, so the list's content tells which
    // folder was read.
    tree.Picture("icobig/big.png", 4, 4, kRed);
    tree.Picture("ico/small.png", 4, 4, kRed);
    test::WriteUtf16Text(tree.Path() / "data" / "mivo.ini", "[mivo]\r\n大图标=1\r\n网吧名称=\r\n");
    TFrmMain form(tree.Path(), {320, 240});
    form.PrepareRun();
    EXPECT_TRUE(form.BigIcons());
    EXPECT_EQ(form.IconBackdropList().Items(), std::vector<std::string>{"big.png"});
    // A key that is present but empty gives an empty name.
    EXPECT_EQ(form.CafeName(), "");
    EXPECT_EQ(form.WallpaperCanvas().Width(), 320);
    EXPECT_EQ(form.WallpaperCanvas().Height(), 240);
}

TEST(Start, FailedDrawLeavesNoBitmap) {
    ComposerTree tree;
    tree.Picture("gg/notice.png", 300, 200, kGrey);  // and no gg.txt
    TFrmMain form(tree.Path(), {320, 240});
    EXPECT_THROW(form.FormCreate(), MivoError);
    EXPECT_FALSE(std::filesystem::exists(form.WallpaperFile()));
    EXPECT_FALSE(form.TerminationRequested());
}

}  // namespace
}  // namespace mivo::composer
