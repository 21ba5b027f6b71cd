/*
 * Turns a downloaded forecast page into thirteen key and value pairs and hands them to the weather
 * file's writer. PageIsInGbk and PageText deal with the raw body. ScrapeLines then picks one of
 * two routes: MarkerValues, which reads at fixed distances from marker lines, or DayValues, which
 * takes three days already read. Both give the same keys in the same order, so WriteForecast
 * needn't know the source. ExtractBetween answers a missing text with an empty string, so a page
 * of another layout gives empty values, which HoldsAForecast can detect.
 */
#include "fetcher/scraper.hpp"

#include <cctype>
#include <string>

#include "common/text.hpp"
#include "fetcher/forecast_list.hpp"

namespace mivo::fetcher {
namespace {

// Each day's values span 19 lines; the next day's marker is searched for after them.
constexpr std::size_t kDaySpan = 19;

// The value on farLine comes first in the result. A missing value leaves its place blank but the
// units stay, so the result is "°C~°C" at the least and never empty.
std::string Temperature(const PageLines& lines, std::size_t nearLine, std::size_t farLine) {
    using namespace page_text;
    const std::string nearer =
        ExtractBetween(lines.Line(nearLine), TemperatureStart, TemperatureEnd);
    const std::string further =
        ExtractBetween(lines.Line(farLine), TemperatureStart, TemperatureEnd);
    return further + "°C~" + nearer + "°C";
}

// The wind line holds title="X">Y</span>: the first cut leaves X">Y<, the second Y alone.
std::string Wind(const PageLines& lines, std::optional<std::size_t> markerLine,
                 std::size_t offset) {
    using namespace page_text;
    // The offset counts from the marker itself, so without one the wind stays empty, while the
    // other values are still read at the fallback index.
    if (!markerLine) return {};
    const std::string cut = ExtractBetween(lines.Line(*markerLine + offset), WindStart, WindEnd);
    return ExtractBetween(cut, ConditionEnd, WindTextEnd);
}

std::string Cut(const PageLines& lines, std::size_t line, std::string_view start,
                std::string_view end) {
    return ExtractBetween(lines.Line(line), start, end);
}

// The marker layout: each value on its own line at a fixed distance from a marker line. K, the
// kept index, moves from day to day; the wind is read relative to each marker line. m1 is the
// today marker's line.
ForecastValues MarkerValues(const PageLines& lines, std::optional<std::size_t> m1,
                            std::string_view cityName) {
    using namespace page_text;
    namespace key = weather_key;

    const std::size_t k1 = m1 ? *m1 + 2 : 0;
    const std::optional<std::size_t> m2 = FindLine(lines, TomorrowMarker, k1 + kDaySpan);
    const std::size_t k2 = m2 ? *m2 + 3 : k1 + kDaySpan;
    // DayAfterMarker is also part of TomorrowMarker's text, so a search starting at m2 would stop
    // on that same line. Starting a day's span after k2 passes it.
    const std::optional<std::size_t> m3 = FindLine(lines, DayAfterMarker, k2 + kDaySpan);
    // No offset here: the third day's heading is cut from the marker line itself.
    const std::size_t k3 = m3 ? *m3 : k2 + kDaySpan;

    // The wind offsets count from m1, m2 and m3, not from K: m1 + 9 is k1 + 7, and m2 + 12 is k2 +
    // 9.
    return {{
        {key::Today, Cut(lines, k1, TodayHeadingStart, TodayHeadingEnd)},
        {key::City, std::string(cityName)},
        {key::TodayCondition, Cut(lines, k1 + 3, ConditionStart, ConditionEnd)},
        {key::TodayTemperature, Temperature(lines, k1 + 5, k1 + kDaySpan)},
        {key::TodayWind, Wind(lines, m1, 9)},
        {key::Tomorrow, Cut(lines, k2, HeadingStart, HeadingEnd)},
        {key::TomorrowCondition, Cut(lines, k2 + 5, ConditionStart, ConditionEnd)},
        {key::TomorrowTemperature, Temperature(lines, k2 + 7, k2 + kDaySpan)},
        {key::TomorrowWind, Wind(lines, m2, 12)},
        {key::DayAfter, Cut(lines, k3, HeadingStart, HeadingEnd)},
        {key::DayAfterCondition, Cut(lines, k3 + 5, ConditionStart, ConditionEnd)},
        {key::DayAfterTemperature, Temperature(lines, k3 + 7, k3 + kDaySpan)},
        {key::DayAfterWind, Wind(lines, m3, 9)},
    }};
}

}  // namespace

std::string PageText(std::string body) {
    if (!IsValidUtf8(body)) return {};
    return body;
}

namespace {

// The value of the first "charset=" in text, without quotes, in lower case; empty when none.
std::string CharsetIn(std::string_view text) {
    const std::string lower = AsciiLower(text);
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::size_t begin = at + std::string_view("charset=").size();
    while (begin < lower.size() && (lower[begin] == '"' || lower[begin] == '\'')) ++begin;
    std::size_t end = begin;
    // The value ends at the first character that can't belong to a name, such as a quote or
    // semicolon: charset="GB2312" gives gb2312. The cast is needed because isalnum is undefined
    // for negative char values.
    while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) ||
                                  lower[end] == '-' || lower[end] == '_')) {
        ++end;
    }
    return lower.substr(begin, end - begin);
}

// The charset a <meta> tag in the page's head gives: <meta charset="gbk"> or <meta
// http-equiv="Content-Type" content="text/html; charset=gb2312">.
std::string MetaCharset(std::string_view body) {
    const std::string head = AsciiLower(body.substr(0, 4096));
    for (std::size_t tag = head.find("<meta"); tag != std::string::npos;
         tag = head.find("<meta", tag + 1)) {
        const std::size_t end = head.find('>', tag);
        // The search stays inside one tag, so a charset= elsewhere in the head is not taken. If
        // the 4096-byte cut removed the closing '>', end is npos and substr takes what is left.
        const std::string charset = CharsetIn(std::string_view(head).substr(tag, end - tag));
        if (!charset.empty()) return charset;
    }
    return {};
}

}  // namespace

bool PageIsInGbk(std::string_view contentType, std::string_view body) {
    std::string charset = CharsetIn(contentType);
    // The header wins: if it names utf-8, a <meta> tag naming gbk is not looked at.
    if (charset.empty()) charset = MetaCharset(body);
    return charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "x-gbk";
}

std::string ExtractBetween(std::string_view s, std::string_view startMarker,
                           std::string_view endMarker) {
    const std::size_t start = s.find(startMarker);
    const std::size_t end = s.find(endMarker);
    if (start == std::string_view::npos || end == std::string_view::npos) return {};
    const std::size_t valueStart = start + startMarker.size();
    // Also keeps the unsigned subtraction below from wrapping round when the end marker comes
    // first, which would return the rest of s.
    if (end <= valueStart) return {};
    return std::string(s.substr(valueStart, end - valueStart));
}

std::optional<std::size_t> FindLine(const PageLines& lines, std::string_view text,
                                    std::size_t from) {
    for (std::size_t line = from; line < lines.Count(); ++line) {
        if (lines.Line(line).find(text) != std::string::npos) return line;
    }
    return std::nullopt;
}

ForecastValues ScrapeLines(const PageLines& lines, std::string_view cityName) {
    const std::optional<std::size_t> m1 = FindLine(lines, page_text::TodayMarker, 0);
    if (!m1) {
        if (const auto days = ReadForecastList(lines.Text())) return DayValues(*days, cityName);
    }
    return MarkerValues(lines, m1, cityName);
}

ForecastValues DayValues(const std::array<ForecastDay, 3>& days, std::string_view cityName) {
    namespace key = weather_key;
    // The days are bound by position, so the array must hold today, tomorrow and the day after in
    // that order.
    const auto& [today, tomorrow, dayAfter] = days;
    return {{
        {key::Today, today.heading},
        {key::City, std::string(cityName)},
        {key::TodayCondition, today.condition},
        {key::TodayTemperature, today.temperature},
        {key::TodayWind, today.wind},
        {key::Tomorrow, tomorrow.heading},
        {key::TomorrowCondition, tomorrow.condition},
        {key::TomorrowTemperature, tomorrow.temperature},
        {key::TomorrowWind, tomorrow.wind},
        {key::DayAfter, dayAfter.heading},
        {key::DayAfterCondition, dayAfter.condition},
        {key::DayAfterTemperature, dayAfter.temperature},
        {key::DayAfterWind, dayAfter.wind},
    }};
}

// The temperature would prove nothing here, as Temperature returns its units even when it finds no
// values, and the city comes from the caller.
bool HoldsAForecast(const ForecastValues& values) {
    bool day = false;
    bool weather = false;
    for (const auto& [key, value] : values) {
        if (key == weather_key::Today) day = !value.empty();
        if (key == weather_key::TodayCondition) weather = !value.empty();
    }
    return day && weather;
}

void WriteForecast(const ForecastValues& values, std::string_view updatedAt,
                   WeatherFileWriter& writer) {
    writer.WriteHeader(updatedAt);
    for (const auto& [key, value] : values) writer.WriteForecast(key, value);
    writer.Save();
}

void ScrapeForecast(const PageLines& lines, std::string_view cityName, std::string_view updatedAt,
                    WeatherFileWriter& writer) {
    WriteForecast(ScrapeLines(lines, cityName), updatedAt, writer);
}

}  // namespace mivo::fetcher
