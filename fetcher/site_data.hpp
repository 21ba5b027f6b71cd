#pragma once
// The weather site's data files: the answers of its data host, JavaScript that assigns JSON
// values to variables ("var alarmDZ101210301 ={"w":[...]}"). Two are read: the station's warnings
// ("/dingzhi/<code>.html", alarmDZ) and the five-day forecast of the station's index
// ("/weather_index/<code>.html", fc.f[]), which stands in for the forecast page when the page
// can no longer be read.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetcher/scraper.hpp"

namespace mivo::fetcher {

// One official weather warning. Texts read from the site are one line, without control
// characters, and bounded (a title of thousands of characters is cut with "…").
using Warning = WeatherWarning;

// The longest kind and level texts kept, and the longest title, in characters.
inline constexpr std::size_t kWarningWordLength = 16;
inline constexpr std::size_t kWarningTitleLength = 80;

// The warnings of the data host's answer for the station (alarmDZ<code>, or alarmDZ without a
// code), in the site's order; nothing when the body is not that data: an error page, a body cut
// short, another station's data, anything that does not parse.
std::optional<std::vector<Warning>> ReadWarnings(std::string_view body, std::string_view code);

// The warnings whose expiry lies after now ("2026-12-15T10:21:07" or "2026-12-15 10:21:07"); one
// whose expiry cannot be read stays.
std::vector<Warning> WarningsInForce(std::vector<Warning> warnings, std::string_view now);

// One day of the index's fc.f[] list, as the site writes it.
struct IndexDay {
    std::string dayCode;    // fa: the condition code for the day, "07"; empty in the evening
    std::string nightCode;  // fb
    std::string high;       // fc
    std::string low;        // fd
    std::string dayWind;    // fg: the wind force, "<3级"
    std::string nightWind;  // fh
    std::string date;       // fi: "9/29"
};

// The index's first three days; nothing when the body holds no fc.f[] list with at least one day.
std::optional<std::array<IndexDay, 3>> ReadIndexForecast(std::string_view body);

// Whether the index's date ("12/15") is the day of now (local ISO time): an index of another day
// would name the wrong days.
bool IsTheDayOf(std::string_view date, std::string_view now);

// The condition's name in the national condition-code table ("00" 晴, "07" 小雨, "53" 霾); empty
// for a code the table lacks.
std::string ConditionOfCode(std::string_view code);

// Whether the text is a name of that table ("小雨", "霾").
bool IsConditionName(std::string_view name);

// The forecast keys from the index's days in the forms the forecast page gives them: the heading
// "29日（今天）", the condition "小雨转多云" (one name when day and night agree), the temperature
// "22°C~26°C" and the day's wind force.
ForecastValues IndexForecastValues(const std::array<IndexDay, 3>& days, std::string_view cityName);

}  // namespace mivo::fetcher
