#include "fetcher/site_data.hpp"

#include <cctype>

#include "common/text.hpp"
#include "fetcher/forecast_list.hpp"
#include "fetcher/json_value.hpp"

namespace mivo::fetcher {
namespace {

// The national condition codes, as the site's data files give them for day and night.
struct ConditionCode {
    std::string_view code;
    std::string_view name;
};
constexpr ConditionCode kConditionCodes[] = {
    {"00", "晴"},           {"01", "多云"},
    {"02", "阴"},           {"03", "阵雨"},
    {"04", "雷阵雨"},       {"05", "雷阵雨伴有冰雹"},
    {"06", "雨夹雪"},       {"07", "小雨"},
    {"08", "中雨"},         {"09", "大雨"},
    {"10", "暴雨"},         {"11", "大暴雨"},
    {"12", "特大暴雨"},     {"13", "阵雪"},
    {"14", "小雪"},         {"15", "中雪"},
    {"16", "大雪"},         {"17", "暴雪"},
    {"18", "雾"},           {"19", "冻雨"},
    {"20", "沙尘暴"},       {"21", "小到中雨"},
    {"22", "中到大雨"},     {"23", "大到暴雨"},
    {"24", "暴雨到大暴雨"}, {"25", "大暴雨到特大暴雨"},
    {"26", "小到中雪"},     {"27", "中到大雪"},
    {"28", "大到暴雪"},     {"29", "浮尘"},
    {"30", "扬沙"},         {"31", "强沙尘暴"},
    {"32", "浓雾"},         {"49", "强浓雾"},
    {"53", "霾"},           {"54", "中度霾"},
    {"55", "重度霾"},       {"56", "严重霾"},
    {"57", "大雾"},         {"58", "特强浓雾"},
    {"301", "雨"},          {"302", "雪"},
};

constexpr std::string_view kEllipsis = "…";

// One UTF-8 sequence's length from its first byte (the text is valid UTF-8).
std::size_t SequenceLength(unsigned char first) {
    if (first < 0x80) return 1;
    if (first < 0xE0) return 2;
    if (first < 0xF0) return 3;
    return 4;
}

// Characters that would break a line of the weather file or move the text on the wallpaper: the
// C0 and C1 controls, DEL and the Unicode line and paragraph separators.
bool IsControl(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (first < 0x20 || first == 0x7F) return true;
    if (sequence.size() == 2 && first == 0xC2) {
        return static_cast<unsigned char>(sequence[1]) < 0xA0;
    }
    return sequence == "\u2028" || sequence == "\u2029";
}

// The text on one line without control characters, each run of blanks one blank, none at
// either end, at most maxCharacters long (a longer one cut and ended with "…").
std::string OneBoundedLine(std::string_view text, std::size_t maxCharacters) {
    std::string line;
    std::size_t characters = 0;
    bool blankPending = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length =
            std::min(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
        const std::string_view sequence = text.substr(at, length);
        at += length;
        if (sequence == " " || IsControl(sequence)) {
            blankPending = !line.empty();
            continue;
        }
        if (characters + (blankPending ? 1 : 0) >= maxCharacters) {
            line += kEllipsis;
            return line;
        }
        if (blankPending) {
            line += ' ';
            ++characters;
            blankPending = false;
        }
        line += sequence;
        ++characters;
    }
    return line;
}

Warning WarningOf(const json::Value& item) {
    Warning warning;
    warning.kind = OneBoundedLine(json::StringMember(item, "w5"), kWarningWordLength);
    const std::string level = OneBoundedLine(json::StringMember(item, "w7"), kWarningWordLength);
    warning.level = IsWarningLevel(level) ? level : std::string();
    warning.title = OneBoundedLine(json::StringMember(item, "w13"), kWarningTitleLength);
    if (warning.title.empty() && !warning.kind.empty()) {
        warning.title = OneBoundedLine(warning.kind + level + "预警", kWarningTitleLength);
    }
    const auto siteTime = [&](std::string_view member) {
        std::string time = OneBoundedLine(json::StringMember(item, member), kWarningWordLength * 2);
        return IsSiteTime(time) ? time : std::string();
    };
    warning.issued = siteTime("w8");
    warning.expires = siteTime("w15");
    return warning;
}

std::string CodeDigits(std::string_view code) {
    std::string digits;
    for (const char c : code) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    if (digits.size() == 1) digits.insert(0, "0");
    return digits;
}

// "小雨转多云", or one name when day and night agree or only one is known.
std::string DayCondition(const IndexDay& day) {
    const std::string byDay = ConditionOfCode(day.dayCode);
    const std::string byNight = ConditionOfCode(day.nightCode);
    if (byDay.empty()) return byNight;
    if (byNight.empty() || byNight == byDay) return byDay;
    return byDay + "转" + byNight;
}

// "29日（今天）" from the date "9/29"; nothing but the day's name when the date is unreadable.
std::string Heading(std::string_view date, std::string_view dayName) {
    const std::size_t slash = date.find('/');
    const std::string dayOfMonth =
        slash == std::string_view::npos ? std::string() : CodeDigits(date.substr(slash + 1));
    std::string number = dayOfMonth;
    while (number.size() > 1 && number.front() == '0') number.erase(0, 1);
    if (number.empty()) return {};
    return number + "日（" + std::string(dayName) + "）";
}

}  // namespace

bool IsOneBoundedLine(std::string_view text, std::size_t maxCharacters) {
    return IsValidUtf8(text) && OneBoundedLine(text, maxCharacters) == text;
}

bool IsWarningLevel(std::string_view level) {
    return level == "蓝色" || level == "黄色" || level == "橙色" || level == "红色";
}

bool IsSiteTime(std::string_view time) {
    if (time.size() != 16 && time.size() != 19) return false;
    for (std::size_t i = 0; i < time.size(); ++i) {
        const char c = time[i];
        const bool wanted = i == 4 || i == 7     ? c == '-'
                            : i == 10            ? c == ' '
                            : i == 13 || i == 16 ? c == ':'
                                                 : c >= '0' && c <= '9';
        if (!wanted) return false;
    }
    return SiteTimeParts(time).has_value() && (time.size() == 16 || time.substr(17) < "60");
}

bool IsWarningAsRead(const Warning& warning) {
    return IsOneBoundedLine(warning.kind, kWarningWordLength) && !warning.title.empty() &&
           IsOneBoundedLine(warning.title, kWarningTitleLength) &&
           (warning.level.empty() || IsWarningLevel(warning.level)) &&
           (warning.issued.empty() || IsSiteTime(warning.issued)) &&
           (warning.expires.empty() || IsSiteTime(warning.expires));
}

std::optional<std::vector<Warning>> ReadWarnings(std::string_view body, std::string_view code) {
    if (!IsValidUtf8(body)) return std::nullopt;
    std::string station;
    const auto alarms = json::AssignedValue(body, "alarmDZ", &station);
    if (!alarms || !alarms->is_object()) return std::nullopt;
    if (!station.empty() && station != code) return std::nullopt;
    const json::Value* list = json::Member(*alarms, "w");
    if (list == nullptr || !list->is_array()) return std::nullopt;
    std::vector<Warning> warnings;
    for (const json::Value& item : *list) {
        if (!item.is_object()) return std::nullopt;
        Warning warning = WarningOf(item);
        if (!warning.title.empty()) warnings.push_back(std::move(warning));
    }
    return warnings;
}

std::vector<Warning> WarningsInForce(std::vector<Warning> warnings, std::string_view now) {
    std::vector<Warning> inForce;
    for (Warning& warning : warnings) {
        if (WarningInForce(warning, now)) inForce.push_back(std::move(warning));
    }
    return inForce;
}

bool IsTheDayOf(std::string_view date, std::string_view now) {
    const auto parts = SiteTimeParts(now);
    const std::size_t slash = date.find('/');
    if (!parts || slash == std::string_view::npos) return false;
    const std::string month = CodeDigits(date.substr(0, slash));
    const std::string day = CodeDigits(date.substr(slash + 1));
    if (month.empty() || day.empty() || month.size() > 2 || day.size() > 2) return false;
    return std::stoi(month) == (*parts)[1] && std::stoi(day) == (*parts)[2];
}

std::string ConditionOfCode(std::string_view code) {
    const std::string digits = CodeDigits(code);
    for (const ConditionCode& entry : kConditionCodes) {
        if (entry.code == digits) return std::string(entry.name);
    }
    return {};
}

bool IsConditionName(std::string_view name) {
    for (const ConditionCode& entry : kConditionCodes) {
        if (entry.name == name) return true;
    }
    return false;
}

std::optional<std::array<IndexDay, 3>> ReadIndexForecast(std::string_view body) {
    if (!IsValidUtf8(body)) return std::nullopt;
    const auto forecast = json::AssignedValue(body, "fc");
    if (!forecast) return std::nullopt;
    const json::Value* list = json::Member(*forecast, "f");
    if (list == nullptr || !list->is_array() || list->empty()) {
        return std::nullopt;
    }
    std::array<IndexDay, 3> days;
    for (std::size_t i = 0; i < days.size() && i < list->size(); ++i) {
        const json::Value& item = (*list)[i];
        if (!item.is_object()) return std::nullopt;
        auto field = [&](std::string_view name) {
            return OneBoundedLine(json::StringMember(item, name), kWarningWordLength);
        };
        days[i] = {field("fa"), field("fb"), field("fc"), field("fd"),
                   field("fg"), field("fh"), field("fi")};
    }
    if (days[0].date.empty()) return std::nullopt;
    return days;
}

ForecastValues IndexForecastValues(const std::array<IndexDay, 3>& days, std::string_view cityName) {
    constexpr std::string_view kDayNames[] = {"今天", "明天", "后天"};
    std::array<ForecastDay, 3> forecast;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const IndexDay& day = days[i];
        forecast[i] = {Heading(day.date, kDayNames[i]), DayCondition(day),
                       TemperatureText(day.high, day.low),
                       day.dayWind.empty() ? day.nightWind : day.dayWind};
    }
    return DayValues(forecast, cityName);
}

}  // namespace mivo::fetcher
