/*
 * Adds an origin to a weather file's bytes, tells a kept copy's age from it, and decides whether
 * kept bytes pass as a forecast of the wanted city and station. Two ways of reading stand side by
 * side: Decode hands the bytes to an INI reader for WithOrigin and OriginOf, while
 * CheckKeptForecast goes through the text line by line and refuses at the first deviation.
 * FetchedToday and FetchedWithin rest on the first way, so a true from them says nothing about the
 * forecast's values. The Take functions consume what they match from the front of the view, and a
 * form fits only when nothing is left over.
 */
#include "fetcher/kept_forecast.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "common/text.hpp"
#include "common/urls.hpp"
#include "fetcher/site_data.hpp"
#include "platform/profile_ini_text.hpp"

namespace mivo::fetcher {
namespace {

// The byte 0xFF occurs nowhere in valid UTF-8, so this mark can't be mistaken for the start of a
// UTF-8 file.
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
// How far ahead of this computer's clock another's may be and its forecast still count as new.
constexpr std::chrono::seconds kClockTolerance{300};

// The mark is kept apart from the text so that WithOrigin can put the same one back in front of
// the changed bytes.
struct MarkedText {
    std::string_view mark;
    platform::IniText text;
};

// Bytes without the UTF-16LE mark go on whole with an empty mark; a UTF-8 mark is not cut off
// here, unlike in KeptText.
MarkedText Decode(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeMark)) {
        return {kUtf16LeMark, platform::IniText(bytes.substr(kUtf16LeMark.size()),
                                                platform::IniEncoding::Utf16Le)};
    }
    return {{}, platform::IniText(bytes)};
}

// The digits at the place as a number; nothing when any of them is not a digit (no sign).
std::optional<int> Number(std::string_view text, std::size_t at, std::size_t length) {
    // Tested first because substr would quietly shorten the piece, and "5" would then pass as a
    // two-digit field. Callers ask for at most four digits, so the int below can't overflow.
    if (at + length > text.size()) return std::nullopt;
    int value = 0;
    for (const char c : text.substr(at, length)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Seconds since midnight of "YYYY-MM-DDTHH:MM:SS", read strictly: every field its digits and in
// its range.
std::optional<int> SecondOfDay(std::string_view isoTime) {
    // The length is compared first: it makes the fixed positions that follow valid to index.
    if (isoTime.size() != 19 || isoTime[4] != '-' || isoTime[7] != '-' || isoTime[10] != 'T' ||
        isoTime[13] != ':' || isoTime[16] != ':') {
        return std::nullopt;
    }
    const auto year = Number(isoTime, 0, 4);
    const auto month = Number(isoTime, 5, 2);
    const auto day = Number(isoTime, 8, 2);
    const auto hour = Number(isoTime, 11, 2);
    const auto minute = Number(isoTime, 14, 2);
    const auto second = Number(isoTime, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    // "2026-12-16T08:30:05" gives 8 * 3600 + 30 * 60 + 5 = 30605. The date is checked but not part
    // of the result, so callers must compare the days themselves.
    return *hour * 3600 + *minute * 60 + *second;
}

// The kept bytes as UTF-8 text: UTF-16LE after its mark, or UTF-8 (a mark of its own dropped).
std::optional<std::string> KeptText(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeMark)) {
        bytes.remove_prefix(kUtf16LeMark.size());
        // An odd number of bytes would leave half a UTF-16 unit at the end.
        if (bytes.size() % 2 != 0) return std::nullopt;
        std::u16string units(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            // The low byte comes first: 2D 4E becomes 0x4E2D. Without the casts to unsigned char,
            // a byte of 0x80 or more could be extended with its sign and spoil the upper half.
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        }
        std::string text = Utf16ToUtf8(units);
        // A lone surrogate came out as U+FFFD: not a text this fetcher wrote.
        if (text.find("\xEF\xBF\xBD") != std::string::npos) return std::nullopt;
        return text;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (!IsValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

// Takes the number of 1 or 2 digits at the front of text; false when there is none.
bool TakeDigits(std::string_view& text, std::size_t most = 2) {
    std::size_t count = 0;
    while (count < text.size() && count < most && text[count] >= '0' && text[count] <= '9') {
        ++count;
    }
    if (count == 0) return false;
    // The view changes only on success. Digits beyond the limit stay in front: "123°C" leaves
    // "3°C", so the caller's next match fails.
    text.remove_prefix(count);
    return true;
}

// On a mismatch the text stays untouched, so callers can try one alternative after another, or
// ignore the result where the part is optional.
bool TakeText(std::string_view& text, std::string_view part) {
    if (!text.starts_with(part)) return false;
    text.remove_prefix(part.size());
    return true;
}

// "15日（今天）", "16日（明天）", "2日（周五）".
bool IsDayHeading(std::string_view text) {
    constexpr std::string_view kDayNames[] = {"今天",   "明天",   "后天",   "周一",   "周二",
                                              "周三",   "周四",   "周五",   "周六",   "周日",
                                              "周天",   "星期一", "星期二", "星期三", "星期四",
                                              "星期五", "星期六", "星期日", "星期天"};
    // Works inwards from both ends: "15日（今天）" becomes "日（今天）", then "今天）", and the bracket removed
    // below leaves "今天" to compare with the list.
    if (!TakeDigits(text) || !TakeText(text, "日（") || !text.ends_with("）")) return false;
    text.remove_suffix(std::string_view("）").size());
    for (const auto name : kDayNames) {
        if (text == name) return true;
    }
    return false;
}

// "多云", "阴转多云": names of the site's condition table.
bool IsCondition(std::string_view text) {
    const std::size_t change = text.find("转");
    if (change == std::string_view::npos) return IsConditionName(text);
    // Split at the first "转", both sides must be names by themselves: "阴转多云" is tested as "阴" and
    // "多云".
    return IsConditionName(text.substr(0, change)) &&
           IsConditionName(text.substr(change + std::string_view("转").size()));
}

// Takes one temperature with an optional minus: "-3°C~2°C" leaves "~2°C". The minus may be gone
// even when the result is false, so a caller must give up then rather than try another form.
bool TakeDegrees(std::string_view& text) {
    TakeText(text, "-");
    return TakeDigits(text) && TakeText(text, "°C");
}

// "8°C~18°C", "-3°C~2°C", "9°C", or "°C~°C" where the page had none.
bool IsTemperature(std::string_view text) {
    // This form has no digits, so TakeDegrees would refuse it.
    if (text == "°C~°C") return true;
    if (!TakeDegrees(text)) return false;
    if (text.empty()) return true;
    return TakeText(text, "~") && TakeDegrees(text) && text.empty();
}

// Takes one wind force and leaves what follows for IsWindForce. In "<3-4级" the sign, "3", "-", "4"
// and "级" go in turn; a dash or tilde must be followed by a second number.
bool TakeWindForce(std::string_view& text) {
    if (TakeText(text, "微风")) return true;
    // At most one of the three signs is taken, and having none is fine, which is why the last
    // result is ignored.
    if (!TakeText(text, "<") && !TakeText(text, "＜")) TakeText(text, "≤");
    if (!TakeDigits(text)) return false;
    if (TakeText(text, "-") || TakeText(text, "~")) {
        if (!TakeDigits(text)) return false;
    }
    return TakeText(text, "级");
}

// "3-4级", "<3级", "微风", "3-4级转4-5级".
bool IsWindForce(std::string_view text) {
    if (!TakeWindForce(text)) return false;
    if (text.empty()) return true;
    // For "3-4级转4-5级" the first force is already gone, leaving "转4-5级"; a second change after that
    // would leave text over and be refused.
    return TakeText(text, "转") && TakeWindForce(text) && text.empty();
}

// Keys that match none of the tests are judged as wind forces, so the caller must keep header keys
// and the city away from here.
bool IsForecastValue(std::string_view key, std::string_view value) {
    namespace key_ = weather_key;
    if (key == key_::Today) return IsDayHeading(value);
    if (key == key_::TodayCondition) return IsCondition(value);
    // Comes after today's heading and condition, so those two don't profit from the pass for empty
    // values. Temperatures may not be empty either: a missing one is written as "°C~°C".
    if (value.empty())
        return key != key_::TodayTemperature && key != key_::TomorrowTemperature &&
               key != key_::DayAfterTemperature;
    if (key == key_::Tomorrow || key == key_::DayAfter) return IsDayHeading(value);
    if (key == key_::TomorrowCondition || key == key_::DayAfterCondition) return IsCondition(value);
    if (key == key_::TodayTemperature || key == key_::TomorrowTemperature ||
        key == key_::DayAfterTemperature) {
        return IsTemperature(value);
    }
    return IsWindForce(value);
}

// The value a header key must have; the time of writing and the version note are only bounded,
// never used: a PC of another mivo version writes another note, and its forecast is as good.
bool IsHeaderValue(std::string_view key, std::string_view value) {
    if (key == weather_key::Thanks) return value == kWeatherThanksText;
    if (key == weather_key::Version) return value == kWeatherVersionText;
    return value.size() <= 64;
}

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

using Section = std::map<std::string, std::string, std::less<>>;

// CheckWarnings multiplies by the size of this list to tell whether keys are missing, so a name
// added here becomes required for each warning.
constexpr std::string_view kNumberedWarningKeys[] = {warning_key::Kind, warning_key::Level,
                                                     warning_key::Title, warning_key::Issued,
                                                     warning_key::Expires};

// The number n of a warning's key "类别n" as the writer writes it (1 to kMaxWarningsWritten, no
// leading zero); nothing for any other key.
std::optional<std::size_t> WarningNumberOf(std::string_view key) {
    for (const std::string_view name : kNumberedWarningKeys) {
        if (!key.starts_with(name)) continue;
        const std::string_view digits = key.substr(name.size());
        // Refusing a leading zero rules out both "0" and "01", so a warning has just one spelling
        // of its number and can't appear twice under different keys.
        if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
        const auto number = Number(digits, 0, digits.size());
        if (!number || *number > static_cast<int>(kMaxWarningsWritten)) return std::nullopt;
        return static_cast<std::size_t>(*number);
    }
    return std::nullopt;
}

// Keys must pass this before they enter the warnings section; CheckWarnings relies on it when it
// dereferences WarningNumberOf.
bool IsWarningKey(std::string_view key) {
    return key == warning_key::Count || WarningNumberOf(key).has_value();
}

// The warnings' section's values, or why they are not the writer's.
struct WarningsCheck {
    // Unset when the file says the warnings are unknown, which differs from an empty list: that
    // one means a count of zero.
    KnownWarnings warnings;
    // Empty means accepted. Test this and not the warnings, which are unset both after a refusal
    // and when they are unknown.
    std::string refusal;
};

WarningsCheck CheckWarnings(const Section& section) {
    const auto refused = [](std::string why) { return WarningsCheck{std::nullopt, why}; };
    const auto count = section.find(warning_key::Count);
    if (count == section.end()) return refused("its warnings lack " + Quoted(warning_key::Count));
    if (count->second == kWarningsUnknown) {
        if (section.size() != 1) return refused("its unknown warnings have keys of warnings");
        return {};
    }
    const std::string_view countText = count->second;
    // A lone "0" is a valid count, while "00" and "05" are not.
    const bool writersForm = !countText.empty() && countText.size() <= 2 &&
                             (countText.size() == 1 || countText[0] != '0');
    const auto number = writersForm ? Number(countText, 0, countText.size()) : std::nullopt;
    if (!number || *number > static_cast<int>(kMaxWarningsWritten)) {
        return refused(Quoted(warning_key::Count) + " is no count of warnings");
    }
    const auto wanted = static_cast<std::size_t>(*number);
    // Every key but the count is numbered within it; with all five of each, none is missing.
    for (const auto& [key, value] : section) {
        if (key != warning_key::Count && *WarningNumberOf(key) > wanted) {
            return refused(Quoted(key) + " lies beyond the count of warnings");
        }
    }
    // Map keys are unique and none is numbered beyond the count, so this size is reached only when
    // all are there: two warnings need 1 + 2 * 5 = 11 entries. The unchecked find below depends on
    // it.
    if (section.size() != 1 + wanted * std::size(kNumberedWarningKeys)) {
        return refused("its warnings lack keys");
    }
    std::vector<WeatherWarning> warnings;
    for (std::size_t n = 1; n <= wanted; ++n) {
        const auto at = [&](std::string_view key) {
            return section.find(std::string(key) + std::to_string(n))->second;
        };
        WeatherWarning warning{at(warning_key::Kind), at(warning_key::Level),
                               at(warning_key::Title), at(warning_key::Issued),
                               at(warning_key::Expires)};
        if (!IsWarningAsRead(warning)) {
            return refused("its warning " + std::to_string(n) + " is not in the site's form");
        }
        warnings.push_back(std::move(warning));
    }
    return {std::move(warnings), {}};
}

}  // namespace

std::optional<std::string> ComputerNameIn(std::string_view text) {
    // Without a line break find_first_of gives npos, and substr keeps the whole text.
    text = text.substr(0, text.find_first_of("\r\n"));
    text = Utf8PrefixOfBytes(text, kComputerNameLimit);
    if (text.empty() || !IsValidUtf8(text)) return std::nullopt;
    constexpr std::string_view kNeverInNames = "\\/:*?\"<>|";
    for (const char c : text) {
        // As a signed char, the bytes of a Chinese name would be negative and fall under the
        // control character test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || kNeverInNames.find(c) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return std::string(text);
}

std::string WithOrigin(std::string_view weatherFileBytes, const ForecastOrigin& origin) {
    MarkedText kept = Decode(weatherFileBytes);
    kept.text.Write(kOriginSection, kFetchedAtKey, origin.fetchedAt);
    kept.text.Write(kOriginSection, kFetchedByKey, origin.fetchedBy);
    // With an empty station the key is not written; OriginOf then reads it as empty, but
    // CheckKeptForecast refuses a file without it.
    if (!origin.station.empty()) kept.text.Write(kOriginSection, kStationKey, origin.station);
    return std::string(kept.mark) + kept.text.Bytes();
}

// Only the time is required, and its form is not looked at here; AgeToday does that. A missing
// computer or station becomes an empty string.
std::optional<ForecastOrigin> OriginOf(std::string_view keptBytes) {
    const MarkedText kept = Decode(keptBytes);
    auto fetchedAt = kept.text.Read(kOriginSection, kFetchedAtKey);
    if (!fetchedAt) return std::nullopt;
    return ForecastOrigin{std::move(*fetchedAt),
                          kept.text.Read(kOriginSection, kFetchedByKey).value_or(""),
                          kept.text.Read(kOriginSection, kStationKey).value_or("")};
}

std::optional<std::chrono::seconds> AgeToday(std::string_view fetchedAt, std::string_view now) {
    const auto then = SecondOfDay(fetchedAt);
    const auto current = SecondOfDay(now);
    // With both dates equal, the difference of the seconds of the day is the whole age. A forecast
    // of 23:59 is therefore no longer usable at 00:01, though two minutes old.
    if (!then || !current || fetchedAt.substr(0, 10) != now.substr(0, 10)) return std::nullopt;
    const std::chrono::seconds age{*current - *then};
    // Fetched at 08:30:05, a forecast seen at 08:28:05 has age -120 and counts as 0 below; at
    // 08:25:04 the age is -301 and there is no result.
    if (age < -kClockTolerance) return std::nullopt;
    return std::max(age, std::chrono::seconds{0});
}

bool FetchedToday(std::string_view keptBytes, std::string_view now) {
    const auto origin = OriginOf(keptBytes);
    return origin && AgeToday(origin->fetchedAt, now).has_value();
}

// The limit itself is excluded: with 1800 seconds, an age of 1799 passes and 1800 does not. A time
// slightly ahead of now has age 0 and passes for a positive limit.
bool FetchedWithin(std::string_view keptBytes, std::string_view now, std::chrono::seconds limit) {
    const auto origin = OriginOf(keptBytes);
    if (!origin) return false;
    const auto age = AgeToday(origin->fetchedAt, now);
    return age && *age < limit;
}

// Sorts the lines into one map per section, refusing unknown and repeated keys on the way, and
// only then judges the values, so the order of keys within a section doesn't matter.
KeptForecastCheck CheckKeptForecast(std::string_view keptBytes, const ForecastWanted& wanted) {
    const auto refused = [](std::string why) { return KeptForecastCheck{std::nullopt, why}; };
    const auto text = KeptText(keptBytes);
    if (!text) return refused("it is not a text of this fetcher's");
    Section forecast;
    Section origin;
    Section warnings;
    bool hasWarnings = false;
    Section* section = nullptr;
    std::size_t number = 0;
    for (const std::string_view line : SplitLines(*text)) {
        // Counted before empty lines are skipped, so that the number in a refusal fits the text's
        // own lines.
        ++number;
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(number);
        if (line == "[" + std::string(kWeatherSection) + "]") {
            section = &forecast;
            continue;
        }
        if (line == "[" + std::string(kOriginSection) + "]") {
            section = &origin;
            continue;
        }
        if (line == "[" + std::string(kWarningSection) + "]") {
            section = &warnings;
            hasWarnings = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (section == nullptr || equals == std::string_view::npos) {
            return refused(where + " is no key of a kept forecast");
        }
        // Only the first "=" separates; later ones belong to the value.
        const std::string_view key = line.substr(0, equals);
        const bool known =
            section == &forecast
                ? std::find(kWeatherKeys.begin(), kWeatherKeys.end(), key) != kWeatherKeys.end()
            : section == &warnings
                ? IsWarningKey(key)
                : key == kFetchedAtKey || key == kFetchedByKey || key == kStationKey;
        if (!known) return refused(where + " is no key of a kept forecast");
        // emplace doesn't overwrite, so a repeated key shows up as a failed insertion, even when
        // its section was opened a second time.
        if (!section->emplace(std::string(key), std::string(line.substr(equals + 1))).second) {
            return refused(where + " repeats " + Quoted(key));
        }
    }
    for (std::size_t i = 0; i < kWeatherKeys.size(); ++i) {
        const std::string_view key = kWeatherKeys[i];
        const auto found = forecast.find(key);
        if (found == forecast.end()) return refused("it lacks " + Quoted(key));
        // The header keys stand first in kWeatherKeys, so the index tells them apart. The city
        // passes here because it is compared with the wanted one below.
        const bool valid = i < kWeatherHeaderKeyCount ? IsHeaderValue(key, found->second)
                           : key == weather_key::City ? true
                                                      : IsForecastValue(key, found->second);
        if (!valid) return refused(Quoted(key) + " is not in the site's form");
    }
    const auto at = origin.find(kFetchedAtKey);
    const auto by = origin.find(kFetchedByKey);
    const auto station = origin.find(kStationKey);
    if (at == origin.end() || !SecondOfDay(at->second)) {
        return refused("it does not say when it was fetched");
    }
    // Comparing with the result also refuses a name that ComputerNameIn had to cut: one of 70
    // bytes comes back shorter and no longer equals itself.
    if (by == origin.end() || ComputerNameIn(by->second) != by->second) {
        return refused("it does not say which computer fetched it");
    }
    if (station == origin.end()) return refused("it does not say its station");
    if (station->second != wanted.station) return refused("it is of another station");
    if (forecast.find(weather_key::City)->second != wanted.city) {
        return refused("it is of another city");
    }
    CheckedForecast checked;
    // The section is optional, but once its heading is there it must be complete: an empty one is
    // refused for lacking its count.
    if (hasWarnings) {
        WarningsCheck check = CheckWarnings(warnings);
        if (!check.refusal.empty()) return refused(check.refusal);
        checked.warnings = std::move(check.warnings);
    }
    checked.origin = {at->second, by->second, station->second};
    for (std::size_t i = 0; i < checked.values.size(); ++i) {
        // Skips the header keys, which are checked but not handed on. The find below can't miss,
        // since the loop over kWeatherKeys has returned for a missing key.
        const std::string_view key = kWeatherKeys[kWeatherHeaderKeyCount + i];
        checked.values[i] = {key, forecast.find(key)->second};
    }
    return {std::move(checked), {}};
}

}  // namespace mivo::fetcher
