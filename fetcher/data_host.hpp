#pragma once
// The weather site's data host: the station's warnings and, when the forecast page cannot be
// read, the index's forecast. Each request is bounded in time as a whole, so that a slow data
// host costs the run a few seconds, never the forecast: the watchdog would end the run without it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "fetcher/scraper.hpp"
#include "fetcher/weather_file.hpp"

namespace mivo::fetcher {

// How long one request to the data host may take from start to end.
inline constexpr std::chrono::milliseconds kDataHostLimit{20000};

// The data host's address for a path: "d1." before the weather website's host
// ("http://d1.weather.com.cn/dingzhi/101230101.html"), or the same host when the forecast comes
// from elsewhere (a mirror, a proxy, a test server).
std::string DataHostURL(std::string_view forecastBaseURL, std::string_view path);

// Where a station's warnings and its index are.
std::string WarningsPath(std::string_view code);
std::string IndexPath(std::string_view code);

struct DataHostRequest {
    std::string url;
    std::string referer;  // the station's forecast page: the host refuses requests without one
    std::chrono::milliseconds limit = kDataHostLimit;
};

// One GET of a data file: its body, or the reason there is none (the HTTP error, "no answer
// within 20 s", "an HTML page instead of the data").
struct DataHostAnswer {
    std::optional<std::string> body;
    std::string failure;
};
DataHostAnswer FetchDataFile(const DataHostRequest& request);

// The station's warnings in force at now (local ISO time); nothing when they cannot be had, and
// why in failure.
KnownWarnings FetchWarnings(const DataHostRequest& request, std::string_view code,
                            std::string_view now, std::string& failure);

// The three days of the station's index in the forecast page's forms; nothing when the index
// cannot be had, holds no forecast or one of another day than now's (local ISO time), and why in
// failure.
std::optional<ForecastValues> FetchIndexForecast(const DataHostRequest& request,
                                                 std::string_view cityName, std::string_view now,
                                                 std::string& failure);

}  // namespace mivo::fetcher
