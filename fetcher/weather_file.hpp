#pragma once
// The weather file: what the fetcher hands to the composer. Section [mivo], 17 keys in a fixed
// order: four header keys written before the page is scraped, then the forecast keys. With the
// setting "天气预警" a second section, [预警], follows it with the official warnings in force.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.hpp"

namespace mivo {

inline constexpr std::string_view kWeatherFileName = "mivoweather.ini";
// How long the fetcher's run may take: its watchdog ends it then. The composer waits no longer
// than this and a margin.
inline constexpr std::chrono::milliseconds kFetcherRunLimit{300000};
inline constexpr std::string_view kWeatherSection = "mivo";

namespace weather_key {
inline constexpr std::string_view UpdatedAt = "更新时间";
inline constexpr std::string_view Thanks = "感谢";
inline constexpr std::string_view Version = "ver";
inline constexpr std::string_view LatestVersion = "获取最新版";
inline constexpr std::string_view Today = "今天";
inline constexpr std::string_view City = "城市";
inline constexpr std::string_view TodayCondition = "今天情况";
inline constexpr std::string_view TodayTemperature = "今天度数";
inline constexpr std::string_view TodayWind = "今天风力";
inline constexpr std::string_view Tomorrow = "明天";
inline constexpr std::string_view TomorrowCondition = "明天情况";
inline constexpr std::string_view TomorrowTemperature = "明天度数";
inline constexpr std::string_view TomorrowWind = "明天风力";
inline constexpr std::string_view DayAfter = "后天";
inline constexpr std::string_view DayAfterCondition = "后天情况";
inline constexpr std::string_view DayAfterTemperature = "后天度数";
inline constexpr std::string_view DayAfterWind = "后天风力";
}  // namespace weather_key

// All keys in the order the fetcher writes them.
inline constexpr std::array<std::string_view, 17> kWeatherKeys = {weather_key::UpdatedAt,
                                                                  weather_key::Thanks,
                                                                  weather_key::Version,
                                                                  weather_key::LatestVersion,
                                                                  weather_key::Today,
                                                                  weather_key::City,
                                                                  weather_key::TodayCondition,
                                                                  weather_key::TodayTemperature,
                                                                  weather_key::TodayWind,
                                                                  weather_key::Tomorrow,
                                                                  weather_key::TomorrowCondition,
                                                                  weather_key::TomorrowTemperature,
                                                                  weather_key::TomorrowWind,
                                                                  weather_key::DayAfter,
                                                                  weather_key::DayAfterCondition,
                                                                  weather_key::DayAfterTemperature,
                                                                  weather_key::DayAfterWind};
inline constexpr std::size_t kWeatherHeaderKeyCount = 4;

// The warnings' section: "条数" is how many follow (or "未知" when they could not be had), then
// for the n-th (from 1) "类别n", "颜色n", "标题n", "发布n" and "解除n".
inline constexpr std::string_view kWarningSection = "预警";
namespace warning_key {
inline constexpr std::string_view Count = "条数";
inline constexpr std::string_view Kind = "类别";
inline constexpr std::string_view Level = "颜色";
inline constexpr std::string_view Title = "标题";
inline constexpr std::string_view Issued = "发布";
inline constexpr std::string_view Expires = "解除";
}  // namespace warning_key
// The count of a fetch that could not tell which warnings are in force.
inline constexpr std::string_view kWarningsUnknown = "未知";
// More than this are not written: the band shows two and the count of the rest.
inline constexpr std::size_t kMaxWarningsWritten = 10;

// One official weather warning, as the weather file holds it.
struct WeatherWarning {
    std::string kind;     // "大风"
    std::string level;    // the level colour: "蓝色", "黄色", "橙色" or "红色"
    std::string title;    // "北京市发布大风黄色预警"
    std::string issued;   // "2025-02-05 15:02"
    std::string expires;  // "2025-02-08 15:02:35"; empty when the site gives none
};
// The warnings in force, or nothing when they are unknown.
using KnownWarnings = std::optional<std::vector<WeatherWarning>>;

// Year, month, day, hour, minute and second of the site's "2025-02-09 08:39:05" (the seconds may
// be missing) or of a local ISO time "2025-02-09T08:39:05"; nothing when it is neither.
std::optional<std::array<int, 6>> SiteTimeParts(std::string_view time);
// Whether the time is later than now; nothing when either cannot be read.
std::optional<bool> IsLater(std::string_view time, std::string_view now);
// Whether the warning is still in force at now: one whose expiry cannot be read is.
bool WarningInForce(const WeatherWarning& warning, std::string_view now);

inline constexpr std::string_view kWeatherThanksText = "感谢你使用mivo天气预报插件";
inline constexpr std::string_view kWeatherVersionText = "1.0";

// Collects the weather file's keys in the fixed order and writes them in one go: the composer
// waits for them at logon, and on Linux every write of the file is flushed to the disk.
class WeatherFileWriter {
  public:
    explicit WeatherFileWriter(std::filesystem::path path);

    // Keys 1 to 4: the time of writing (the caller's regional text) and the fixed texts.
    void WriteHeader(std::string_view updatedAt);

    // The next forecast key; throws std::logic_error when key is not the next one in order.
    void WriteForecast(std::string_view key, std::string_view value);

    // The warnings' section, written by the next Save after the forecast's keys: the first
    // kMaxWarningsWritten of them, or "未知" when they are unknown.
    void WriteWarnings(const KnownWarnings& warnings);

    // Writes the keys collected since the last Save; MivoError "Unable to write to <path>" when
    // the file can't be written.
    void Save();

    // True once all 17 keys are collected.
    bool Complete() const { return values_.size() == kWeatherKeys.size(); }

  private:
    void WriteNext(std::string_view key, std::string_view value);

    platform::ProfileFile file_;
    std::vector<std::string> values_;        // of kWeatherKeys, in order
    std::size_t saved_ = 0;                  // how many of them are in the file
    std::optional<KnownWarnings> warnings_;  // to be written, when set
};

// Reads the weather file; a missing file or key gives the default.
class WeatherFileReader {
  public:
    explicit WeatherFileReader(std::filesystem::path path) : file_(std::move(path)) {}

    std::string Read(std::string_view key, std::string_view defaultValue = {}) const {
        return file_.ReadString(kWeatherSection, key, defaultValue);
    }

    // The warnings' section: nothing when it says they are unknown or is missing (a fetch that
    // did not ask for them), else the warnings it holds.
    KnownWarnings ReadWarnings() const;

  private:
    platform::ProfileFile file_;
};

}  // namespace mivo
