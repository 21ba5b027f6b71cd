#pragma once
// The official warnings' band under the weather panel ("天气预警=1"): the titles of the warnings in
// force on the colour of the gravest level, a grey band when they could not be had, nothing when
// none is in force.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fetcher/weather_file.hpp"
#include "platform/canvas.hpp"

namespace mivo::composer {

// What the band shows and in which colours.
struct WarningBand {
    std::vector<std::string> lines;  // one line each, drawn cut at the band's width
    platform::Color fill;
    platform::Color text;
};

// The band's text when the warnings are unknown.
inline constexpr std::string_view kWarningsUnknownText = "天气预警暂时无法获取";
// How many titles the band holds; the rest are counted in a last line, "等 N 条预警".
inline constexpr std::size_t kWarningTitlesShown = 2;

// The colour of a level ("蓝色", "黄色", "橙色", "红色", or the word alone); grey for another.
platform::Color LevelColour(std::string_view level);

// The band for the weather file's warnings at now (local ISO time): those expired since they were
// fetched are left out. Nothing when none is in force.
std::optional<WarningBand> WarningBandFor(const KnownWarnings& warnings, std::string_view now);

// Each line's height, and the band's padding above and below its lines.
inline constexpr int kWarningLineHeight = 16;
inline constexpr int kWarningBandPadding = 4;
// The space between the panel and the band.
inline constexpr int kWarningBandGap = 4;

// Where a band of lineCount lines goes: under the panel, as wide as it; where that would cover
// another layer or leave the screen, to the panel's left at its top; nothing when neither place
// is free.
std::optional<platform::Rect> PlaceWarningBand(platform::Rect panel, std::size_t lineCount,
                                               platform::Rect screen,
                                               std::span<const platform::Rect> otherLayers);

// Whether two rectangles share a pixel.
bool Overlap(platform::Rect a, platform::Rect b);

// Draws the band into its place in the font (its colour the band's text colour): a line too long
// for the band's width is cut at it.
void DrawWarningBand(platform::Canvas& canvas, const WarningBand& band, platform::Rect place,
                     platform::Font font);

}  // namespace mivo::composer
