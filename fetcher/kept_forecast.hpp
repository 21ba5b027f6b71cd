#pragma once
// A forecast kept for later: the weather file's bytes as the fetcher wrote them, with a section
// that says when and by which computer it was fetched. This computer keeps its last good one in
// the data folder, and a café may share one through a network folder; either stands in for the
// site when a download fails the same day, and the shared one spares the site a request.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fetcher/scraper.hpp"

namespace mivo::fetcher {

// Beside the weather file: this computer's last forecast that held a forecast.
inline constexpr std::string_view kLastGoodWeatherFileName = "mivoweather-last.ini";
inline constexpr std::string_view kOriginSection = "来源";
inline constexpr std::string_view kFetchedAtKey = "取得时间";  // local ISO time, to the second
inline constexpr std::string_view kFetchedByKey = "电脑";      // the computer's name
inline constexpr std::string_view kStationKey = "站点";        // the station's code

// A kept forecast is a few kB; a file in its place larger than this is not one.
inline constexpr std::size_t kKeptForecastLimit = 64 * 1024;
// The longest computer name taken from a kept forecast or a lock (a DNS host name's label).
inline constexpr std::size_t kComputerNameLimit = 63;

// The computer name a file in the shared folder gives: its first line, when it is valid UTF-8
// without control characters or the characters names never hold (\ / : * ? " < > |), cut to
// kComputerNameLimit bytes; nothing else of the text. Nothing when the line is no such name.
std::optional<std::string> ComputerNameIn(std::string_view text);

struct ForecastOrigin {
    std::string fetchedAt;  // "2026-12-16T08:30:05", the fetching computer's local time
    std::string fetchedBy;
    std::string station;  // the code of the station it is the forecast of
};

// What a kept forecast must be for this computer to show it: of this city and station.
struct ForecastWanted {
    std::string city;     // the weather file's "城市" as this computer writes it
    std::string station;  // the station's code
};

// A kept forecast that passed CheckKeptForecast: its values and where it came from.
struct CheckedForecast {
    ForecastValues values;
    ForecastOrigin origin;
};

// The kept bytes, or why they are not a kept forecast of the wanted city and station.
struct KeptForecastCheck {
    std::optional<CheckedForecast> forecast;
    std::string refusal;  // empty when forecast is set
};

// Kept bytes come from files customers can write: they are taken only in exactly the shape this
// fetcher writes them. UTF-16LE with its mark or UTF-8; the sections "mivo" and "来源" with the
// known keys, each once, and nothing else; the fixed header texts; the day headings
// ("15日（今天）"), condition names of the site's table ("多云", "阴转多云"), temperatures
// ("8°C~18°C", "9°C") and wind forces ("3-4级", "<3级", "微风") in the site's forms; a city and a
// station equal to the wanted ones; a time of fetching as "YYYY-MM-DDTHH:MM:SS" and a computer
// name. Only today's heading and condition may not be empty.
KeptForecastCheck CheckKeptForecast(std::string_view keptBytes, const ForecastWanted& wanted);

// The weather file's bytes (UTF-16LE with its mark, or UTF-8) with the origin section added.
std::string WithOrigin(std::string_view weatherFileBytes, const ForecastOrigin& origin);

// The origin of kept bytes; nothing when they have none.
std::optional<ForecastOrigin> OriginOf(std::string_view keptBytes);

// How long before now a forecast was fetched, both local ISO times; nothing when it was fetched
// on another day (its "今天" would name the wrong day) or the time can't be read. A time a little
// ahead of now (clocks of two computers) counts as now.
std::optional<std::chrono::seconds> AgeToday(std::string_view fetchedAt, std::string_view now);

// Whether the kept bytes hold a forecast of the day of now: fetched today, with its origin.
bool FetchedToday(std::string_view keptBytes, std::string_view now);

// The same, fetched less than limit before now.
bool FetchedWithin(std::string_view keptBytes, std::string_view now, std::chrono::seconds limit);

}  // namespace mivo::fetcher
