// The layout of one or more monitors: the canvas, where the background goes, and where every layer
// goes, measured from the primary monitor; and the tiled picture that stands in for a spanned one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "composer/bitmap_file.hpp"
#include "composer/desktop_layout.hpp"
#include "composer/weather_panel.hpp"

namespace mivo::composer {
namespace {

using platform::Monitor;
using platform::Rect;

// Turns a rectangle into text, so that EXPECT_EQ can compare two of them and a failure prints
// their edges. The order is left, top, right, bottom: right and bottom are edges and not sizes, so
// a 1920 x 1080 monitor at (1920, 0) reads "(1920, 0, 3840, 1080)".
std::string Show(Rect rect) {
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

std::string Show(CanvasPoint point) {
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
}

// Compared as a list, both the number of monitors and their order count, and a failure shows which
// entry differs.
std::vector<std::string> Show(const std::vector<Rect>& rects) {
    std::vector<std::string> shown;
    for (const Rect& rect : rects) shown.push_back(Show(rect));
    return shown;
}

// The layers' pictures in every row: info 200 x 100, banner 600 x 60, notice 300 x 200, the
// built-in logo 51 x 26, the weather panel's background 240 x 180 below the notice panel.
struct LayerCorners {
    // Top-left corners in canvas pixels; the sizes are fixed by PlaceLayers.
    CanvasPoint info, banner, notice, logo, weather;
};

// Places each layer from the primary's edges alone. On (0, 0, 1920, 1080) the info picture starts
// at 1920 - 200 - 20 = 1700 and 1080 - 100 - 40 = 940, the banner at (1920 - 600) / 2 = 660, the
// notice panel at 1920 - 300 - 10 = 1610, and the logo at 1920 - 51 - 10 = 1859 and 1080 - 26 - 53
// = 1001.
LayerCorners PlaceLayers(Rect primary) {
    // The 200 is the notice panel's height, the same as passed to PlaceNoticePanel below. The
    // weather panel's top leaves room for two notice panels: 20 + 200 + 10 + 200 + 10 = 440.
    const WeatherPanelPlace weather = PlaceWeatherPanel(primary, 200, 240, 180);
    return {InfoPicturePlace(primary, 200, 100),
            BannerPlace(primary, 600),
            PlaceNoticePanel(primary, 300, 200).picture,
            LogoPlace(primary, 51, 26),
            {weather.x, weather.y}};
}

struct LayoutCase {
    const char* name;
    // As the desktop gives them: left, top, width, height, primary flag. Left and top may be
    // negative.
    std::vector<Monitor> monitors;
    int width, height;
    // The same monitors as left, top, right, bottom on the canvas, in the order of the input
    // without those that have no area.
    std::vector<Rect> onCanvas;
    Rect primary;
    // The canvas pixel that must become the picture's top-left one. In every row it equals the
    // top-left corner of the primary on the canvas.
    CanvasPoint tileOrigin;
    LayerCorners layers;
};

TEST(DesktopLayout, CanvasBackgroundsAndLayersFromThePrimaryMonitor) {
    // The canvas is the bounding rectangle of the monitors, moved so that its top-left corner is
    // (0, 0). In the row with a gap, x runs from -1280 to 1920 and y from -300 to 1080, which
    // gives 3200 x 1380, and each monitor moves by (1280, 300). In the row that starts at x = 100
    // the move is -100, so the monitor at 2020 lands at 1920.
    const LayoutCase cases[] = {
        {"one 1920 x 1080",
         {{0, 0, 1920, 1080, true}},
         1920,
         1080,
         {{0, 0, 1920, 1080}},
         {0, 0, 1920, 1080},
         {0, 0},
         {{1700, 940}, {660, 5}, {1610, 20}, {1859, 1001}, {1670, 440}}},
        {"one 1366 x 768",
         {{0, 0, 1366, 768, true}},
         1366,
         768,
         {{0, 0, 1366, 768}},
         {0, 0, 1366, 768},
         {0, 0},
         {{1146, 628}, {383, 5}, {1056, 20}, {1305, 689}, {1116, 440}}},
        {"one 3840 x 2160",
         {{0, 0, 3840, 2160, true}},
         3840,
         2160,
         {{0, 0, 3840, 2160}},
         {0, 0, 3840, 2160},
         {0, 0},
         {{3620, 2020}, {1620, 5}, {3530, 20}, {3779, 2081}, {3590, 440}}},
        {"secondary right of the primary",
         {{0, 0, 1920, 1080, true}, {1920, 0, 1920, 1080, false}},
         3840,
         1080,
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}},
         {0, 0, 1920, 1080},
         {0, 0},
         {{1700, 940}, {660, 5}, {1610, 20}, {1859, 1001}, {1670, 440}}},
        {"secondary left of the primary: negative coordinates",
         {{-1920, 0, 1920, 1080, false}, {0, 0, 1920, 1080, true}},
         3840,
         1080,
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}},
         {1920, 0, 3840, 1080},
         {1920, 0},
         {{3620, 940}, {2580, 5}, {3530, 20}, {3779, 1001}, {3590, 440}}},
        {"secondary above the primary",
         {{0, 0, 1920, 1080, true}, {0, -1080, 1920, 1080, false}},
         1920,
         2160,
         {{0, 1080, 1920, 2160}, {0, 0, 1920, 1080}},
         {0, 1080, 1920, 2160},
         {0, 1080},
         {{1700, 2020}, {660, 1085}, {1610, 1100}, {1859, 2081}, {1670, 1520}}},
        {"different sizes, a gap in the bounding rectangle",
         {{-1280, -300, 1280, 1024, false}, {0, 0, 1920, 1080, true}},
         3200,
         1380,
         {{0, 0, 1280, 1024}, {1280, 300, 3200, 1380}},
         {1280, 300, 3200, 1380},
         {1280, 300},
         {{2980, 1240}, {1940, 305}, {2890, 320}, {3139, 1301}, {2950, 740}}},
        {"three monitors, the wide primary in the middle",
         {{-1920, 0, 1920, 1080, false}, {0, 0, 2560, 1440, true}, {2560, 0, 1920, 1080, false}},
         6400,
         1440,
         {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}, {4480, 0, 6400, 1080}},
         {1920, 0, 4480, 1440},
         {1920, 0},
         {{4260, 1300}, {2900, 5}, {4170, 20}, {4419, 1361}, {4230, 440}}},
        {"no primary marked: the monitor that holds (0, 0)",
         {{1920, 0, 1280, 1024, false}, {0, 0, 1920, 1080, false}},
         3200,
         1080,
         {{1920, 0, 3200, 1024}, {0, 0, 1920, 1080}},
         {0, 0, 1920, 1080},
         {0, 0},
         {{1700, 940}, {660, 5}, {1610, 20}, {1859, 1001}, {1670, 440}}},
        {"no primary and nothing at (0, 0): the first; a monitor without area left out",
         {{100, 0, 1920, 1080, false}, {2020, 0, 0, 0, true}, {2020, 0, 1280, 1024, false}},
         3200,
         1080,
         {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}},
         {0, 0, 1920, 1080},
         {0, 0},
         {{1700, 940}, {660, 5}, {1610, 20}, {1859, 1001}, {1670, 440}}},
        {"no monitor at all: the headless screen",
         {},
         1920,
         1080,
         {{0, 0, 1920, 1080}},
         {0, 0, 1920, 1080},
         {0, 0},
         {{1700, 940}, {660, 5}, {1610, 20}, {1859, 1001}, {1670, 440}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopLayout layout = LayOutDesktop(c.monitors);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(Show(layout.monitors), Show(c.onCanvas));
        EXPECT_EQ(Show(layout.primary), Show(c.primary));
        EXPECT_EQ(Show(layout.tileOrigin), Show(c.tileOrigin));
        // Uses the computed primary, not the expected one, so the layer checks cover the path from
        // monitor list to layer corner.
        const LayerCorners layers = PlaceLayers(layout.primary);
        EXPECT_EQ(Show(layers.info), Show(c.layers.info));
        EXPECT_EQ(Show(layers.banner), Show(c.layers.banner));
        EXPECT_EQ(Show(layers.notice), Show(c.layers.notice));
        EXPECT_EQ(Show(layers.logo), Show(c.layers.logo));
        EXPECT_EQ(Show(layers.weather), Show(c.layers.weather));
    }
}

TEST(DesktopLayout, OneScreenIsTheWholeCanvas) {
    const DesktopLayout layout = SingleScreenLayout({1366, 768});
    EXPECT_EQ(layout.width, 1366);
    EXPECT_EQ(layout.height, 768);
    EXPECT_EQ(Show(layout.monitors), std::vector<std::string>{"(0, 0, 1366, 768)"});
    EXPECT_EQ(Show(layout.primary), "(0, 0, 1366, 768)");
}

TEST(DesktopLayout, NoticeTextsKeepTheirInsetsOnAShiftedPrimary) {
    // The notice panel 300 x 200 on a lone 1920-wide screen, and on a primary that starts at
    // (1280, 300) of the canvas.
    const NoticePanelPlace alone = PlaceNoticePanel({0, 0, 1920, 1080}, 300, 200);
    // The picture covers (1610, 20) to (1910, 220). The text keeps 10 pixels from its left and
    // top, 20 from its right and 25 from its bottom: 1910 - 20 = 1890 and 220 - 25 = 195.
    EXPECT_EQ(Show(alone.text), "(1620, 30, 1890, 195)");
    // The second panel begins 10 pixels below the first: 20 + 200 + 10 = 230.
    EXPECT_EQ(Show(alone.secondPicture), "(1610, 230)");
    EXPECT_EQ(Show(alone.secondText), "(1620, 240, 1890, 405)");
    // A primary of the same size, so every corner must be the lone screen's moved by (1280, 300):
    // the text's 1620 becomes 2900 and its 195 becomes 495.
    const NoticePanelPlace shifted = PlaceNoticePanel({1280, 300, 3200, 1380}, 300, 200);
    EXPECT_EQ(Show(shifted.picture), "(2890, 320)");
    EXPECT_EQ(Show(shifted.text), "(2900, 330, 3170, 495)");
    EXPECT_EQ(Show(shifted.secondPicture), "(2890, 530)");
    EXPECT_EQ(Show(shifted.secondText), "(2900, 540, 3170, 705)");
    const WeatherPanelPlace weather = PlaceWeatherPanel({1280, 300, 3200, 1380}, 200, 200, 180);
    // This panel is 200 wide, so it starts at (3200 - 200 - 10, 300 + 440) = (2990, 740). Its text
    // lies 20 pixels in from the left, 5 from the top and 10 from the right, and ends at the
    // panel's bottom, 740 + 180 = 920.
    EXPECT_EQ(Show(weather.text), "(3010, 745, 3180, 920)");
}

// Windows 7 tiles the picture from the primary monitor's top-left corner, which is the desktop's
// (0, 0). Every desktop pixel (x, y) then shows picture pixel (x mod width, y mod height). With
// the picture written from the layout's tile origin, that is the canvas pixel the desktop pixel
// stands for, on every monitor.
TEST(DesktopLayout, TiledPictureFromTheTileOriginLinesUpWithEveryMonitor) {
    // Secondaries to the left, above and to the right, on canvases of 9 x 3, 4 x 5 and 9 x 4
    // pixels. They must stay below 256 pixels each way, because a coordinate is stored in one byte
    // below.
    const std::vector<Monitor> desktops[] = {
        {{-5, 0, 5, 3, false}, {0, 0, 4, 3, true}},
        {{0, 0, 4, 3, true}, {1, -2, 3, 2, false}},
        {{-3, -1, 3, 2, false}, {0, 0, 4, 3, true}, {4, 1, 2, 2, false}},
    };
    for (const auto& monitors : desktops) {
        const DesktopLayout layout = LayOutDesktop(monitors);
        const int width = layout.width;
        const int height = layout.height;
        // Each canvas pixel holds its own coordinates.
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = &canvas[(static_cast<std::size_t>(y) * width + x) * 4];
                pixel[0] = static_cast<std::uint8_t>(x);
                pixel[1] = static_cast<std::uint8_t>(y);
            }
        }
        PixelRows rows{canvas.data(), static_cast<std::size_t>(width) * 4, width, height};
        // The picture starts at this canvas pixel and wraps round at the right and bottom edges.
        // In the first desktop the origin is (5, 0), so picture column 0 holds canvas column 5 and
        // picture column 8 holds (5 + 8) mod 9 = 4.
        rows.firstColumn = layout.tileOrigin.x;
        rows.firstRow = layout.tileOrigin.y;
        const std::string bmp = EncodeBmp(rows);
        const auto picturePixel = [&](int x, int y) {  // the file's rows are bottom-up
            // The pixels follow a 14-byte file header and a 40-byte info header. At four bytes a
            // pixel the rows need no padding, so width * 4 is the whole row.
            const std::size_t at = 54 + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
            return CanvasPoint{static_cast<std::uint8_t>(bmp[at]),
                               static_cast<std::uint8_t>(bmp[at + 1])};
        };
        // Walks the monitors and not the bounding rectangle, since pixels in a gap are shown by no
        // screen.
        for (const Monitor& monitor : monitors) {
            for (int y = monitor.top; y < monitor.top + monitor.height; ++y) {
                for (int x = monitor.left; x < monitor.left + monitor.width; ++x) {
                    // In C++ the remainder of a negative number is negative or zero, hence the
                    // added width: for x = -1 and width 9, -1 + 9 = 8. Picture column 8 holds
                    // canvas column 4, which is also -1 + 5 as computed for meant.
                    const CanvasPoint shown = picturePixel(((x % width) + width) % width,
                                                           ((y % height) + height) % height);
                    const CanvasPoint meant{x + layout.tileOrigin.x, y + layout.tileOrigin.y};
                    EXPECT_EQ(Show(shown), Show(meant)) << "desktop pixel " << x << ", " << y;
                }
            }
        }
    }
}

// The odd numerators lie exactly between two integers: 1065 / 2 = 532.5 goes down to 532, but 1067
// / 2 = 533.5 goes up to 534. Plain integer division would give 533 for the second and -3 instead
// of -4 for -7. The negative rows matter where a layer is wider than its monitor.
TEST(Banner, HalfGoesToTheEvenNeighbour) {
    struct Case {
        int numerator;
        int expected;
    };
    const Case cases[] = {{1065, 532}, {1067, 534}, {-5, -2}, {-7, -4}, {1320, 660},
                          {1, 0},      {3, 2},      {-1, 0},  {-3, -2}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(HalfToEven(c.numerator, 2), c.expected) << c.numerator;
}

// A cropped background covers the monitor with its proportions kept, centred.
TEST(CoverRect, CoversTheAreaKeepingTheProportions) {
    // The larger of the two scales wins and the other side is rounded up. For 1920 x 1080 on 1280
    // x 1024 the height decides: 1920 * 1024 / 1080 = 1820.4 becomes 1821, the left edge is (1280
    // - 1821) / 2 = -270.5, to even -270, and the right edge is -270 + 1821 = 1551.
    const struct {
        int pictureWidth, pictureHeight, width, height;
        platform::Rect expected;
    } cases[] = {
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},      // the same shape: a plain stretch
        {1920, 1080, 1366, 768, {0, 0, 1366, 769}},        // nearly: rounded up, never short
        {1920, 1080, 1280, 1024, {-270, 0, 1551, 1024}},   // wide on 5:4: the sides cut
        {1000, 2000, 1920, 1080, {0, -1380, 1920, 2460}},  // tall on wide: top and bottom cut
        {300, 100, 640, 480, {-400, 0, 1040, 480}},
    };
    for (const auto& c : cases) {
        const platform::Rect r = CoverRect(c.pictureWidth, c.pictureHeight, c.width, c.height);
        EXPECT_EQ(r.left, c.expected.left) << c.pictureWidth << "x" << c.pictureHeight;
        EXPECT_EQ(r.top, c.expected.top) << c.pictureWidth << "x" << c.pictureHeight;
        EXPECT_EQ(r.right, c.expected.right) << c.pictureWidth << "x" << c.pictureHeight;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.pictureWidth << "x" << c.pictureHeight;
        // The rule behind the numbers: no edge may fall inside the area, or a strip of the monitor
        // would stay bare.
        EXPECT_LE(r.left, 0);
        EXPECT_GE(r.right, c.width);
        EXPECT_LE(r.top, 0);
        EXPECT_GE(r.bottom, c.height);
    }
}

TEST(OverlappingLayers, EachOverlappingPairOnceAndTouchingIsNoOverlap) {
    // Banner and notice panel share (800, 20) to (1100, 80); info picture and weather panel share
    // (1100, 500) to (1300, 600). The notice panel ends at y = 300 where the weather panel begins,
    // which is no overlap, and the empty rectangle pairs with nothing.
    const std::vector<NamedRect> layers = {{"banner", {100, 5, 1100, 80}},
                                           {"notice panel", {800, 20, 1300, 300}},
                                           {"info picture", {900, 500, 1300, 700}},
                                           {"weather panel", {1100, 300, 1300, 600}},
                                           {"nothing", {0, 0, 0, 0}}};
    EXPECT_EQ(
        OverlappingLayers(layers),
        (std::vector<std::string>{"banner and notice panel", "info picture and weather panel"}));
    // These two share columns 900 to 1100 but no row, as the banner ends at 80 and the info
    // picture starts at 500: both directions must overlap.
    EXPECT_TRUE(OverlappingLayers({layers[0], layers[2]}).empty());
}

}  // namespace
}  // namespace mivo::composer
