#include "fetcher/kept_forecast.hpp"

#include <charconv>

#include "platform/profile_ini_text.hpp"

namespace mivo::fetcher {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
// How far ahead of this computer's clock another's may be and its forecast still count as new.
constexpr std::chrono::seconds kClockTolerance{300};

struct MarkedText {
    std::string_view mark;
    platform::IniText text;
};

MarkedText Decode(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeMark)) {
        return {kUtf16LeMark, platform::IniText(bytes.substr(kUtf16LeMark.size()),
                                                platform::IniEncoding::Utf16Le)};
    }
    return {{}, platform::IniText(bytes)};
}

std::optional<int> Number(std::string_view text, std::size_t at, std::size_t length) {
    if (at + length > text.size()) return std::nullopt;
    int value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error != std::errc() || end != first + length) return std::nullopt;
    return value;
}

// Seconds since midnight of "YYYY-MM-DDTHH:MM:SS".
std::optional<int> SecondOfDay(std::string_view isoTime) {
    if (isoTime.size() != 19 || isoTime[10] != 'T') return std::nullopt;
    const auto hour = Number(isoTime, 11, 2);
    const auto minute = Number(isoTime, 14, 2);
    const auto second = Number(isoTime, 17, 2);
    if (!hour || !minute || !second) return std::nullopt;
    return *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

std::string WithOrigin(std::string_view weatherFileBytes, const ForecastOrigin& origin) {
    MarkedText kept = Decode(weatherFileBytes);
    kept.text.Write(kOriginSection, kFetchedAtKey, origin.fetchedAt);
    kept.text.Write(kOriginSection, kFetchedByKey, origin.fetchedBy);
    return std::string(kept.mark) + kept.text.Bytes();
}

std::optional<ForecastOrigin> OriginOf(std::string_view keptBytes) {
    const MarkedText kept = Decode(keptBytes);
    auto fetchedAt = kept.text.Read(kOriginSection, kFetchedAtKey);
    if (!fetchedAt) return std::nullopt;
    return ForecastOrigin{std::move(*fetchedAt),
                          kept.text.Read(kOriginSection, kFetchedByKey).value_or("")};
}

std::optional<std::chrono::seconds> AgeToday(std::string_view fetchedAt, std::string_view now) {
    const auto then = SecondOfDay(fetchedAt);
    const auto current = SecondOfDay(now);
    if (!then || !current || fetchedAt.substr(0, 10) != now.substr(0, 10)) return std::nullopt;
    const std::chrono::seconds age{*current - *then};
    if (age < -kClockTolerance) return std::nullopt;
    return std::max(age, std::chrono::seconds{0});
}

bool FetchedToday(std::string_view keptBytes, std::string_view now) {
    const auto origin = OriginOf(keptBytes);
    return origin && AgeToday(origin->fetchedAt, now).has_value();
}

bool FetchedWithin(std::string_view keptBytes, std::string_view now, std::chrono::seconds limit) {
    const auto origin = OriginOf(keptBytes);
    if (!origin) return false;
    const auto age = AgeToday(origin->fetchedAt, now);
    return age && *age < limit;
}

}  // namespace mivo::fetcher
