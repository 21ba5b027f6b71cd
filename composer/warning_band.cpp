/*
 * Decides what the warnings' band says, in which colours and where it goes, then draws it.
 * WarningBandFor builds the lines and colours, the number of lines gives PlaceWarningBand the
 * height, and DrawWarningBand fills the chosen rectangle. Colours rest on a level's index in
 * kLevels, where a smaller index is graver.
 */
#include "composer/warning_band.hpp"

#include <algorithm>

namespace mivo::composer {
namespace {

// The levels from the gravest down, with their colours.
struct Level {
    std::string_view word;
    platform::Color colour;
};
// The order matters twice: Gravity returns the index as the rank, and WarningBandFor picks dark
// text by the row at index 2.
constexpr Level kLevels[] = {
    {"红", {204, 0, 0}},
    {"橙", {255, 128, 0}},
    {"黄", {255, 204, 0}},
    {"蓝", {0, 90, 200}},
};
constexpr platform::Color kUnknownColour{96, 96, 96};
constexpr platform::Color kWhite{255, 255, 255};
constexpr platform::Color kBlack{0, 0, 0};
// Text left of the band's edge.
constexpr int kTextInset = 6;

// Matching the start lets both "红" and "红色" give 0. An unknown level gives 4, one past the last
// row, which ranks below the known ones and must not be used as an index.
std::size_t Gravity(std::string_view level) {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        if (level.starts_with(kLevels[i].word)) return i;
    }
    return std::size(kLevels);
}

}  // namespace

platform::Color LevelColour(std::string_view level) {
    const std::size_t gravity = Gravity(level);
    return gravity < std::size(kLevels) ? kLevels[gravity].colour : kUnknownColour;
}

std::optional<WarningBand> WarningBandFor(const KnownWarnings& warnings, std::string_view now) {
    // Unknown warnings still get a band; a known but empty list gets none.
    if (!warnings) return WarningBand{{std::string(kWarningsUnknownText)}, kUnknownColour, kWhite};
    std::vector<const WeatherWarning*> inForce;
    for (const WeatherWarning& warning : *warnings) {
        if (WarningInForce(warning, now) && !warning.title.empty()) inForce.push_back(&warning);
    }
    if (inForce.empty()) return std::nullopt;
    WarningBand band;
    std::size_t gravest = std::size(kLevels);
    for (const WeatherWarning* warning : inForce) {
        // Warnings whose titles are not shown count for the colour too: levels "黄", "蓝" and "红"
        // give 2, 3 and 0, so the band is red although the third title is left out.
        gravest = std::min(gravest, Gravity(warning->level));
        if (band.lines.size() < kWarningTitlesShown) band.lines.push_back(warning->title);
    }
    // The number is the total in force: with five warnings the band has two titles and "等 5 条预警",
    // three lines in all.
    if (inForce.size() > kWarningTitlesShown) {
        band.lines.push_back("等 " + std::to_string(inForce.size()) + " 条预警");
    }
    band.fill = gravest < std::size(kLevels) ? kLevels[gravest].colour : kUnknownColour;
    // Dark text where white would not stand out.
    band.text = band.fill == kLevels[2].colour ? kBlack : kWhite;
    return band;
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap.
bool Overlap(platform::Rect a, platform::Rect b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::optional<platform::Rect> PlaceWarningBand(platform::Rect panel, std::size_t lineCount,
                                               platform::Rect screen,
                                               std::span<const platform::Rect> otherLayers) {
    const int width = panel.right - panel.left;
    // Three lines need 3 * 16 + 2 * 4 = 56 pixels. DrawWarningBand steps by the same constants, so
    // its lines fit a place computed for their number.
    const int height = static_cast<int>(lineCount) * kWarningLineHeight + 2 * kWarningBandPadding;
    const platform::Rect below{panel.left, panel.bottom + kWarningBandGap, panel.right,
                               panel.bottom + kWarningBandGap + height};
    const platform::Rect beside{panel.left - kWarningBandGap - width, panel.top,
                                panel.left - kWarningBandGap, panel.top + height};
    // The order is the preference: beside is tried only when below fails. A place may touch the
    // screen's edges.
    for (const platform::Rect& place : {below, beside}) {
        const bool onScreen = place.left >= screen.left && place.top >= screen.top &&
                              place.right <= screen.right && place.bottom <= screen.bottom;
        const bool free =
            std::none_of(otherLayers.begin(), otherLayers.end(),
                         [&](const platform::Rect& layer) { return Overlap(place, layer); });
        if (onScreen && free) return place;
    }
    return std::nullopt;
}

void DrawWarningBand(platform::Canvas& canvas, const WarningBand& band, platform::Rect place,
                     platform::Font font) {
    canvas.FillRect(place, band.fill);
    // font is this function's own copy, so the caller's colour stays as it was; the canvas keeps
    // the changed font afterwards.
    font.color = band.text;
    canvas.CurrentFont() = font;
    int top = place.top + kWarningBandPadding;
    for (const std::string& line : band.lines) {
        // One line's height: a line wrapped at the width shows its first part only.
        canvas.DrawText(
            line,
            {place.left + kTextInset, top, place.right - kTextInset, top + kWarningLineHeight},
            platform::TextLayout::WrappedLeft);
        top += kWarningLineHeight;
    }
}

}  // namespace mivo::composer
