#pragma once
// What a fetcher run is given: where the forecast comes from, where its files go, its time bounds
// and the café's shared folder. A real run takes them from the environment and the mivo.ini beside
// the program; tests make their own.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetcher/shared_folder.hpp"
#include "fetcher/weather_file.hpp"

namespace mivo::fetcher {

// How long a run may take from its start.
inline constexpr std::chrono::milliseconds kWatchdogInterval = kFetcherRunLimit;
// Set to use another host (a mirror, a proxy, a test server) instead of the weather website; wins
// over this computer's settings file, never over the café's (内容/mivo.ini, the zone's).
inline constexpr const char* kBaseURLVariable = "MIVO_FORECAST_BASE_URL";

struct FetcherSettings {
    std::string forecastBaseURL;          // scheme and host, no trailing slash
    std::filesystem::path weatherFolder;  // where mivoweather.ini is written
    std::chrono::milliseconds watchdogInterval = kWatchdogInterval;
    // How long a run waits for another run in the same folder to end before it gives up.
    std::chrono::milliseconds lockPatience{30000};
    // The café's shared folder ("共享目录"); empty when the café shares none.
    std::filesystem::path sharedFolder{};
    ShareLimits shareLimits{};
    std::string computerName{};  // who fetched, in the kept forecasts and the shared logs
    // Set when MIVO_FORECAST_BASE_URL chose the address: a forecast from there is this
    // computer's own and never goes to the café's shared folder.
    bool addressFromVariable = false;
    // "天气网址" as the café sets it (内容/mivo.ini, the zone's) or else this computer's settings
    // file: the address a forecast for the whole café comes from.
    std::string weatherSite{};
    // "城市" as the café sets it or else this computer's settings file: wmivo --publish's city (a
    // computer's run is handed its city by the composer).
    std::string city{};
    // "天气预警": the station's official warnings are fetched with the forecast.
    bool warnings = false;
    // "错误提示" when the café sets it; else the settings file beside the program tells.
    std::optional<bool> errorPrompts{};
    // What the run log says of the café's settings: which keys came from where, and trouble.
    std::vector<std::string> cafeNotes{};
    // wmivo --publish: the café's one fetch for all its computers, run on the file server or the
    // operator's computer. It fetches whatever the shared folder holds, publishes, and only a
    // published forecast counts as done.
    bool publishForCafe = false;
};

// The address the forecast pages are fetched from: the variable's value when it is set, else the
// setting's (a trailing "/" left off, "http://" added when it names no scheme), else the weather
// website's.
std::string ChooseForecastBaseURL(std::string_view fromVariable, std::string_view fromSetting);

// The settings of a real run: the keys of the mivo.ini beside the program, over which the café's
// settings on the shared folder win (platform/cafe_settings.hpp: read within its bound, this
// computer's own on any trouble, the shared folder left alone for the run when it did not answer);
// the address chosen from the café's "天气网址", else MIVO_FORECAST_BASE_URL, else this computer's
// "天气网址"; the weather file beside the program.
FetcherSettings DefaultFetcherSettings(
    std::chrono::milliseconds watchdogInterval = kWatchdogInterval);

}  // namespace mivo::fetcher
