#include "composer/weather_panel.hpp"

#include <cmath>
#include <optional>
#include <system_error>

#include "common/text.hpp"
#include "composer/condition_name.hpp"
#include "composer/warning_band.hpp"
#include "platform/clock.hpp"
#include "platform/file_names.hpp"
#include "platform/process.hpp"
#include "platform/program.hpp"

namespace mivo::composer {
namespace {

namespace key = weather_key;

// Condition pictures sit 20 pixels in from the panel's left edge, one day below the other.
constexpr int kPictureInset = 20;
constexpr int kTodayTop = 5;
constexpr int kTomorrowTop = 63;
constexpr int kDayAfterTop = 121;
// The picture that stands in for a day whose condition the weather file does not hold.
constexpr std::string_view kNoConditionPicture = "无图";
// The panel's own picture in weatherpic/.
constexpr std::string_view kPanelBackground = "bk.png";
// Joins the two weathers of a day whose weather changes: "小雨转中雨".
constexpr std::string_view kChangesTo = "转";

// A weather picture by its name, found in any case as Windows finds it ("晴.PNG"): in the café's
// content when the layer has it, else beside the program.
std::filesystem::path WeatherPicture(const WeatherLayer& layer, std::string_view name) {
    if (layer.findPicture) {
        if (auto found = layer.findPicture(name)) return *found;
    }
    return platform::FindIgnoringCase(layer.exePath,
                                      PathFromUtf8("weatherpic/" + std::string(name)));
}

// The picture named after the text when there is one: a plain file name (a downloaded text must
// not lead out of the folder) that names an existing file.
std::optional<std::filesystem::path> PictureNamed(const WeatherLayer& layer,
                                                  const std::string& name) {
    if (!IsPlainFileName(name)) return std::nullopt;
    auto path = WeatherPicture(layer, name + ".png");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

// The condition's picture. A change of weather, "阴转多云", has a picture of its own only now and
// then; the weather it starts with, "阴", stands in for it.
std::optional<std::filesystem::path> ConditionPicture(const WeatherLayer& layer,
                                                      const std::string& condition) {
    if (auto picture = PictureNamed(layer, condition)) return picture;
    const std::size_t change = condition.find(kChangesTo);
    if (change == std::string::npos || change == 0) return std::nullopt;
    return PictureNamed(layer, condition.substr(0, change));
}

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

std::string NoPictureFor(const std::string& condition) {
    return "no picture for \"" + condition + "\"";
}

// Opens the help page and says why; in quiet mode only says why it would have: no browser opens
// on a customer's screen, the operator reads the log.
std::string HelpPageFor(const WeatherLayer& layer, const std::string& why) {
    if (layer.quiet) return "no help page (quiet mode): " + why;
    layer.openHelpPage();
    return "help page opened: " + why;
}

// A picture of the panel at (x, y), at the layer's scale.
void DrawPanelPicture(const WeatherLayer& layer, const platform::Picture& picture, int x, int y) {
    if (layer.scale == 1.0) {
        layer.canvas.Draw(picture, x, y);
        return;
    }
    layer.canvas.DrawStretched(picture, {x, y, x + ScaledPanelLength(picture.Width(), layer.scale),
                                         y + ScaledPanelLength(picture.Height(), layer.scale)});
}

// Draws a condition picture; one that cannot be read leaves its place empty and says why.
std::optional<std::string> DrawWeatherPicture(const WeatherLayer& layer,
                                              const std::filesystem::path& picture, int x, int y) {
    try {
        DrawPanelPicture(layer, platform::Picture::Load(picture), x, y);
    } catch (const platform::PictureError& damaged) {
        return "weatherpic/" + PathToUtf8(picture.filename()) + " cannot be read (" +
               damaged.what() + ")";
    }
    return std::nullopt;
}

// Draws the later day's picture at its place, or opens the help page when it has none; then
// says so in outcome.
void DrawLaterDay(const WeatherLayer& layer, const WeatherFileReader& weather,
                  std::string_view conditionKey, int x, int y, std::string& outcome) {
    const std::string condition = weather.Read(conditionKey, kNoConditionPicture);
    const auto picture = ConditionPicture(layer, condition);
    if (!picture) {
        outcome += ", " + HelpPageFor(layer, NoPictureFor(condition));
        return;
    }
    if (auto damaged = DrawWeatherPicture(layer, *picture, x, y)) {
        outcome += ", " + HelpPageFor(layer, *damaged);
    }
}

}  // namespace

std::filesystem::path FetcherProgram(const std::filesystem::path& exePath) {
    return platform::DataFile(platform::DataFolderOf(exePath),
                              PathToUtf8(platform::ProgramFileName("wmivo")));
}

std::filesystem::path WeatherFile(const std::filesystem::path& exePath) {
    return platform::DataFile(platform::DataFolderOf(exePath), kWeatherFileName);
}

std::string FetcherCommandLine(const std::filesystem::path& exePath, std::string_view city) {
    return "\"" + PathToUtf8(FetcherProgram(exePath)) + "\" " + std::string(city);
}

std::string WeatherText(const WeatherFileReader& weather) {
    const std::string lines[] = {
        Blanks(13) + weather.Read(key::Today) + Blanks(6) + weather.Read(key::City),
        Blanks(13) + weather.Read(key::TodayCondition) + " " + weather.Read(key::TodayTemperature),
        Blanks(11) + "风力:" + weather.Read(key::TodayWind),
        "",
        Blanks(13) + weather.Read(key::Tomorrow),
        Blanks(11) + weather.Read(key::TomorrowCondition) + " " +
            weather.Read(key::TomorrowTemperature),
        Blanks(11) + "风力:" + weather.Read(key::TomorrowWind),
        "",
        Blanks(13) + weather.Read(key::DayAfter),
        Blanks(11) + weather.Read(key::DayAfterCondition) + " " +
            weather.Read(key::DayAfterTemperature),
        Blanks(11) + "风力:" + weather.Read(key::DayAfterWind),
    };
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

int ScaledPanelLength(int length, double scale) {
    return static_cast<int>(std::lround(length * scale));
}

WeatherPanelPlace PlaceWeatherPanel(platform::Rect screen, int noticePanelHeight,
                                    int backgroundWidth, int backgroundHeight, double scale) {
    WeatherPanelPlace place;
    place.x = screen.right - backgroundWidth - 10;
    place.y = screen.top + 2 * noticePanelHeight + 40;
    place.text = {place.x + ScaledPanelLength(kPictureInset, scale),
                  place.y + ScaledPanelLength(kTodayTop, scale),
                  place.x + backgroundWidth - ScaledPanelLength(10, scale),
                  place.y + backgroundHeight};
    return place;
}

bool LooksLikeASwitch(std::string_view city) {
    return city.starts_with('-') || city.starts_with('/');
}

std::optional<platform::StartedProgram> StartWeatherFetch(const std::filesystem::path& exePath,
                                                          std::string_view city) {
    if (city.empty()) return std::nullopt;
    // An earlier run's forecast must not stand in for a fetch that brings none.
    std::error_code ignored;
    std::filesystem::remove(WeatherFile(exePath), ignored);
    if (LooksLikeASwitch(city)) return std::nullopt;
    return platform::StartProgram(FetcherCommandLine(exePath, city), exePath);
}

std::string DrawWeatherLayerUnfetched(const WeatherLayer& layer, std::string_view city) {
    if (city.empty()) return "no city";
    return "city \"" + std::string(city) +
           "\" is no station's name, the fetcher was not started; " + DrawForecast(layer);
}

std::string FinishWeatherLayer(const WeatherLayer& layer, platform::StartedProgram& fetch) {
    if (!fetch.WaitFor(layer.fetcherWaitLimit)) {
        // What it may have written so far is not read; its own watchdog ends it.
        const auto limit = layer.fetcherWaitLimit.count();
        return HelpPageFor(layer, "the fetcher did not end within " +
                                      (limit % 1000 == 0 ? std::to_string(limit / 1000) + " s"
                                                         : std::to_string(limit) + " ms"));
    }
    return DrawForecast(layer);
}

std::string DrawWeatherLayer(const WeatherLayer& layer, std::string_view city) {
    auto fetch = StartWeatherFetch(layer.exePath, city);
    if (!fetch) return DrawWeatherLayerUnfetched(layer, city);
    return FinishWeatherLayer(layer, *fetch);
}

namespace {

// The warnings' band under the panel whose rectangle is given, and what became of it.
std::string DrawWarnings(const WeatherLayer& layer, const WeatherFileReader& weather,
                         platform::Rect panel) {
    if (!layer.warnings) return {};
    const KnownWarnings warnings = weather.ReadWarnings();
    const auto band = WarningBandFor(warnings, platform::LocalIsoTime());
    if (!band) return ", no warning in force";
    std::vector<platform::Rect> keepClear = layer.otherLayers;
    keepClear.push_back(panel);
    const auto place = PlaceWarningBand(panel, band->lines.size(), layer.screen, keepClear);
    if (!place) return ", no room for the warnings' band";
    DrawWarningBand(layer.canvas, *band, *place, layer.font);
    return warnings ? ", warnings drawn: " + std::to_string(band->lines.size()) + " lines"
                    : ", warnings unknown";
}

}  // namespace

std::string DrawForecast(const WeatherLayer& layer) {
    const WeatherFileReader weather(layer.weatherFile.empty() ? WeatherFile(layer.exePath)
                                                              : layer.weatherFile);
    if (weather.Read(key::Today).empty()) {
        // Why there is none is in the fetcher's own line of the log.
        return HelpPageFor(layer, "no forecast");
    }

    // The panel's background costs the panel only, never the wallpaper under it.
    const auto backgroundFile = WeatherPicture(layer, kPanelBackground);
    std::error_code error;
    if (!std::filesystem::is_regular_file(backgroundFile, error)) {
        return "no panel, " +
               HelpPageFor(layer, "weatherpic/" + std::string(kPanelBackground) + " is missing");
    }
    std::optional<platform::Picture> background;
    WeatherPanelPlace place;
    try {
        background = platform::Picture::Load(backgroundFile);
        place =
            PlaceWeatherPanel(layer.screen, layer.noticePanelHeight,
                              ScaledPanelLength(background->Width(), layer.scale),
                              ScaledPanelLength(background->Height(), layer.scale), layer.scale);
        DrawPanelPicture(layer, *background, place.x, place.y);
    } catch (const platform::PictureError& damaged) {
        return "no panel, " + HelpPageFor(layer, "weatherpic/" + std::string(kPanelBackground) +
                                                     " cannot be read (" + damaged.what() + ")");
    }

    const platform::Rect panel{place.x, place.y,
                               place.x + ScaledPanelLength(background->Width(), layer.scale),
                               place.y + ScaledPanelLength(background->Height(), layer.scale)};
    if (layer.drawnPanel) *layer.drawnPanel = panel;
    const std::string todayCondition = weather.Read(key::TodayCondition, kNoConditionPicture);
    const auto today = ConditionPicture(layer, todayCondition);
    if (!today) {
        const std::string helpPage = HelpPageFor(layer, NoPictureFor(todayCondition));
        return "background only, " + helpPage + DrawWarnings(layer, weather, panel);
    }

    layer.canvas.CurrentFont() = layer.font;
    layer.textBuffer.SetText(WeatherText(weather));

    const auto scaled = [&layer](int length) { return ScaledPanelLength(length, layer.scale); };
    const int pictureX = place.x + scaled(kPictureInset);
    std::string outcome = "panel drawn";
    if (auto damaged = DrawWeatherPicture(layer, *today, pictureX, place.y + scaled(kTodayTop))) {
        outcome += ", " + HelpPageFor(layer, *damaged);
    }
    DrawLaterDay(layer, weather, key::TomorrowCondition, pictureX, place.y + scaled(kTomorrowTop),
                 outcome);
    DrawLaterDay(layer, weather, key::DayAfterCondition, pictureX, place.y + scaled(kDayAfterTop),
                 outcome);

    // The text lies over the pictures.
    layer.canvas.DrawText(layer.textBuffer.Text(), place.text, platform::TextLayout::WrappedLeft);
    return outcome + DrawWarnings(layer, weather, panel);
}

}  // namespace mivo::composer
