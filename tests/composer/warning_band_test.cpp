// The warnings' band: what it shows, in which colour, and where it goes.
#include <gtest/gtest.h>

#include <vector>

#include "composer/warning_band.hpp"

namespace mivo::composer {
namespace {

using platform::Color;
using platform::Rect;

constexpr std::string_view kNow = "2026-12-15T10:00:00";

WeatherWarning Warning(std::string level, std::string title, std::string expires = "") {
    return {"大风", std::move(level), std::move(title), "2026-12-15 08:00", std::move(expires)};
}

TEST(WarningBand, LevelColours) {
    EXPECT_EQ(LevelColour("蓝色"), (Color{0, 90, 200}));
    EXPECT_EQ(LevelColour("黄色"), (Color{255, 204, 0}));
    EXPECT_EQ(LevelColour("橙"), (Color{255, 128, 0}));
    EXPECT_EQ(LevelColour("红色"), (Color{204, 0, 0}));
    EXPECT_EQ(LevelColour("白色"), (Color{96, 96, 96}));
    EXPECT_EQ(LevelColour(""), (Color{96, 96, 96}));
}

TEST(WarningBand, WhatItShows) {
    const struct {
        const char* what;
        KnownWarnings warnings;
        std::vector<std::string> lines;  // empty: no band
        Color fill;
    } cases[] = {
        {"none", std::vector<WeatherWarning>{}, {}, {}},
        {"unknown", std::nullopt, {"天气预警暂时无法获取"}, {96, 96, 96}},
        {"one", std::vector{Warning("黄色", "大风黄色预警")}, {"大风黄色预警"}, {255, 204, 0}},
        {"two: the gravest level's colour",
         std::vector{Warning("蓝色", "暴雨蓝色预警"), Warning("橙色", "大风橙色预警")},
         {"暴雨蓝色预警", "大风橙色预警"},
         {255, 128, 0}},
        {"three: two titles and the count",
         std::vector{Warning("蓝色", "a"), Warning("蓝色", "b"), Warning("红色", "c")},
         {"a", "b", "等 3 条预警"},
         {204, 0, 0}},
        {"expired since the fetch",
         std::vector{Warning("红色", "c", "2026-12-15 09:59:59")},
         {},
         {}},
        {"one expired of two",
         std::vector{Warning("红色", "c", "2026-12-15 09:59:59"),
                     Warning("蓝色", "d", "2026-12-15 10:00:01")},
         {"d"},
         {0, 90, 200}},
    };
    for (const auto& c : cases) {
        const auto band = WarningBandFor(c.warnings, kNow);
        ASSERT_EQ(band.has_value(), !c.lines.empty()) << c.what;
        if (!band) continue;
        EXPECT_EQ(band->lines, c.lines) << c.what;
        EXPECT_EQ(band->fill, c.fill) << c.what;
        // Dark text on yellow, white on the others.
        const Color text = c.fill == Color{255, 204, 0} ? Color{0, 0, 0} : Color{255, 255, 255};
        EXPECT_EQ(band->text, text) << c.what;
    }
}

TEST(WarningBand, ItsPlaceKeepsClearOfTheOtherLayers) {
    const Rect screen{0, 0, 1920, 1080};
    const Rect panel{1710, 40, 1910, 220};
    const std::vector<Rect> none;
    const auto below = PlaceWarningBand(panel, 2, screen, none);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->left, 1710);
    EXPECT_EQ(below->right, 1910);
    EXPECT_EQ(below->top, 224);
    EXPECT_EQ(below->bottom, 224 + 2 * 16 + 8);

    // An info picture just under the panel: the band goes to the panel's left.
    const std::vector<Rect> info{{1700, 240, 1900, 1040}};
    const auto beside = PlaceWarningBand(panel, 1, screen, info);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->right, 1706);
    EXPECT_EQ(beside->top, 40);
    EXPECT_FALSE(Overlap(*beside, info[0]));
    EXPECT_FALSE(Overlap(*beside, panel));

    // Nowhere free: no band rather than one over another layer.
    const std::vector<Rect> everywhere{{0, 0, 1700, 1080}, {1700, 225, 1920, 1080}};
    EXPECT_FALSE(PlaceWarningBand(panel, 1, screen, everywhere));
    // A panel at the screen's bottom and its left edge: no place on the screen.
    EXPECT_FALSE(PlaceWarningBand({0, 1000, 200, 1080}, 1, screen, none));
}

}  // namespace
}  // namespace mivo::composer
