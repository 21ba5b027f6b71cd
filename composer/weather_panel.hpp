#pragma once
// The weather layer, the last one on the wallpaper: runs the fetcher for the café's city, waits
// for it, then draws the three-day forecast it wrote below the notice panel, or opens the help
// page when the forecast or a condition picture is missing.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "composer/layer_text.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/canvas.hpp"
#include "platform/process.hpp"

namespace mivo::composer {

// The fetcher beside the composer, and the weather file it writes into its own folder.
std::filesystem::path FetcherProgram(const std::filesystem::path& exePath);
std::filesystem::path WeatherFile(const std::filesystem::path& exePath);

// The fetcher's path in double quotes, one blank, and the city as it is: a city with a blank in
// it reaches the fetcher as two words.
std::string FetcherCommandLine(const std::filesystem::path& exePath, std::string_view city);

// The eleven lines of the panel's text, each followed by CR LF, values as read.
std::string WeatherText(const WeatherFileReader& weather);

// Where the panel goes on the screen it is drawn on (the primary monitor): its top-left corner
// below the notice panel (noticePanelHeight is 0 when there is none), right-aligned 10 pixels from
// the screen's right edge, and the text rectangle inside it. With a text scale (文字大小) the
// panel is drawn at that scale, its background, pictures and their places with its text, so that
// the text's lines keep to the rows of their pictures: the background's size is then the scaled
// one, and the text's insets are scaled too.
struct WeatherPanelPlace {
    int x = 0;
    int y = 0;
    platform::Rect text;
};
WeatherPanelPlace PlaceWeatherPanel(platform::Rect screen, int noticePanelHeight,
                                    int backgroundWidth, int backgroundHeight, double scale = 1.0);

// A length of the panel at the text scale, rounded.
int ScaledPanelLength(int length, double scale);

// What the weather layer works on; tests bring their own help-page opener.
struct WeatherLayer {
    platform::Canvas& canvas;
    platform::Rect screen;  // the part of the canvas the panel is placed in
    std::filesystem::path exePath;
    int noticePanelHeight = 0;
    LayerText& textBuffer;
    platform::Font font{};  // the whole font of the forecast's text
    // The text scale the font was chosen at: the panel is drawn at it too (see PlaceWeatherPanel).
    double scale = 1.0;
    std::function<void()> openHelpPage;
    // Quiet mode ("错误提示=0"): the help page is not opened, the result only says why it would
    // have been.
    bool quiet = false;
    // How long the fetcher is waited for: it ends itself within its own limit, and should it not,
    // the wallpaper is made without the forecast.
    std::chrono::milliseconds fetcherWaitLimit = kFetcherRunLimit + std::chrono::seconds(30);
    // Where a picture of weatherpic/ is found when the café's content has that folder: the file,
    // an empty path for one it lacks, nothing for the PC's own.
    std::function<std::optional<std::filesystem::path>(std::string_view name)> findPicture =
        nullptr;
    // "天气预警=1": the warnings' band under the panel, kept clear of the other layers.
    bool warnings = false;
    std::vector<platform::Rect> otherLayers{};
    // Where the panel's background was drawn, when it was; none wanted when null.
    platform::Rect* drawnPanel = nullptr;
    // The forecast drawn; empty: the weather file beside the fetcher (a preview draws the shared
    // folder's from a copy of its own).
    std::filesystem::path weatherFile{};
};

// Whether the city could be taken for one of the fetcher's switches ("--version", "/?"): no
// station's name starts with "-" or "/", so such a "city" is never handed to the fetcher, which
// would show its version or usage instead of fetching.
bool LooksLikeASwitch(std::string_view city);

// The first half of the layer, for the start of the composition, so that the download runs while
// the other layers are drawn: the old weather file goes, then the fetcher starts for the city.
// Without a city nothing is deleted or started; for a city that looks like a switch the old file
// goes and nothing is started.
std::optional<platform::StartedProgram> StartWeatherFetch(const std::filesystem::path& exePath,
                                                          std::string_view city);

// The second half, when the layer's turn has come: waits for the fetcher to end, then
// DrawForecast; a fetcher still running at the wait's limit means no forecast (the help page
// opens). Returns what became of the forecast, for the run log.
std::string FinishWeatherLayer(const WeatherLayer& layer, platform::StartedProgram& fetch);

// Both halves at once: "no city" when the city is empty; otherwise the old weather file goes, the
// fetcher runs to its end, and DrawForecast follows.
std::string DrawWeatherLayer(const WeatherLayer& layer, std::string_view city);

// The layer's turn when StartWeatherFetch started nothing: "no city" for an empty city; a city
// that looks like a switch has no forecast, as a city the station list lacks (DrawForecast opens
// the help page), and the result says why.
std::string DrawWeatherLayerUnfetched(const WeatherLayer& layer, std::string_view city);

// Draws the forecast the weather file holds. Without today's heading nothing is drawn; without
// today's picture only the background; a missing picture for a later day leaves its place empty.
// Each of these opens the help page. A condition "A转B" without a picture of its own is drawn with
// the picture of A. A condition text that is not a plain file name counts as a missing picture. A
// condition picture that cannot be read leaves its place empty; a missing or unreadable panel
// background (weatherpic/bk.png) means no panel: both open the help page and cost the wallpaper
// nothing. Returns what was drawn and why the help page was opened: "panel drawn", "help page
// opened: no forecast", ...
std::string DrawForecast(const WeatherLayer& layer);

}  // namespace mivo::composer
