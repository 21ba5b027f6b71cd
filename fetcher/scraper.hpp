#pragma once
// The forecast page scraper. A page with the today marker puts every value on a line of its own at
// a fixed distance from a marker line, and the scraper reads it there, without parsing HTML. A
// page without that marker is read from its forecast list instead (forecast_list.hpp) when it
// has one.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fetcher/forecast_list.hpp"
#include "fetcher/page_lines.hpp"
#include "fetcher/weather_file.hpp"

namespace mivo::fetcher {

namespace page_text {
inline constexpr std::string_view TodayMarker = "<!-- 今天明天预报 begin-->";
inline constexpr std::string_view TomorrowMarker = "<!-- 明天后天预报 begin-->";
inline constexpr std::string_view DayAfterMarker = "后天";
inline constexpr std::string_view TodayHeadingStart = "<h1>";
inline constexpr std::string_view TodayHeadingEnd = "</h1>";
inline constexpr std::string_view HeadingStart = "<h2>";
inline constexpr std::string_view HeadingEnd = "</h2>";
inline constexpr std::string_view ConditionStart = "<p class=\"wea\" title=\"";
inline constexpr std::string_view ConditionEnd = "\">";
inline constexpr std::string_view TemperatureStart = "<span>";
inline constexpr std::string_view TemperatureEnd = "</span>";
inline constexpr std::string_view WindStart = "<p class=\"win\"><span class=\"\" title=\"";
inline constexpr std::string_view WindEnd = "/span>";
inline constexpr std::string_view WindTextEnd = "<";
}  // namespace page_text

// The downloaded body as the page's text: a body with any invalid UTF-8 sequence is no text at
// all; a byte-order mark stays as U+FEFF.
std::string PageText(std::string body);

// Whether the page says it is in GBK, GB2312 or GB18030: in its Content-Type header's charset, or
// else in a <meta> tag's near its start. Such a page is decoded before PageText reads it.
bool PageIsInGbk(std::string_view contentType, std::string_view body);

// The text of s between the first startMarker and the first endMarker (both searched from the
// start of s). Empty when the end marker is missing or begins before the start marker ends, and
// when the start marker is missing.
std::string ExtractBetween(std::string_view s, std::string_view startMarker,
                           std::string_view endMarker);

// The first line at or after `from` that contains text; nothing when no line does.
std::optional<std::size_t> FindLine(const PageLines& lines, std::string_view text,
                                    std::size_t from);

// The forecast keys ("今天" to "后天风力") with their values, in the order they are written.
using ForecastValues = std::array<std::pair<std::string_view, std::string>, 13>;

// Cuts the forecast out of the page lines; the city name goes into "城市" unchanged. Without the
// today marker the forecast list is read, and a page with neither is read at the lines where the
// marker layout would have its values.
ForecastValues ScrapeLines(const PageLines& lines, std::string_view cityName);

// The forecast keys from three days read elsewhere than at the marker lines (the forecast list,
// the data host's index); the city name goes into "城市" unchanged.
ForecastValues DayValues(const std::array<ForecastDay, 3>& days, std::string_view cityName);

// Whether the values give a forecast: today's day and weather. A page of another layout, or an
// error page, gives neither.
bool HoldsAForecast(const ForecastValues& values);

// The whole weather file from the values: the header keys (with updatedAt as the time of
// writing), then the forecast keys, written together.
void WriteForecast(const ForecastValues& values, std::string_view updatedAt,
                   WeatherFileWriter& writer);

// The whole weather file: the header keys (with updatedAt as the time of writing), then the
// forecast keys, written together once the page is read.
void ScrapeForecast(const PageLines& lines, std::string_view cityName, std::string_view updatedAt,
                    WeatherFileWriter& writer);

}  // namespace mivo::fetcher
