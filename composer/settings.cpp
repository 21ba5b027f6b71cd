/*
 * Reads the settings and works out text sizes from them. ReadAndStampSettings goes through a
 * ProfileFile and writes two entries back, while ReadSettings only reads the file's bytes; both
 * give the same fields the same treatment. ApplyContentSettings then lays the café content's keys
 * over the result, so it has to run after the reading. The text scale stays text until
 * TextScaleFor, because its automatic value depends on the screen's height.
 */
#include "composer/settings.hpp"

#include <array>

#include "common/about.hpp"
#include "common/text.hpp"
#include "composer/cafe_content.hpp"
#include "composer/notice_text.hpp"
#include "platform/profile.hpp"
#include "platform/profile_ini_text.hpp"
#include "platform/settings_keys.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {

namespace settings_key = platform::settings_key;

namespace {

constexpr std::string_view kCropFill = "裁剪";
constexpr std::string_view kAutomaticScale = "自动";
// A larger number is refused, not cut down: "4" gives 4.0, but "4.1" gives 1.0.
constexpr double kLargestTextScale = 4.0;

// A new setting has to be added here, in ReadSettings and in ApplyContentSettings, with the same
// trimming and flag handling, or the ways of reading drift apart.
Settings ReadFrom(const platform::ProfileFile& profile) {
    Settings settings;
    settings.city = platform::ReadSetting(profile, settings_key::kCity);
    settings.cafeName = platform::ReadSetting(profile, settings_key::kCafeName);
    settings.bigIcons = IniFlag(platform::ReadSetting(profile, settings_key::kBigIcons));
    settings.fontName = platform::ReadSetting(profile, settings_key::kFontName);
    settings.warnings = IniFlag(platform::ReadSetting(profile, settings_key::kWeatherWarnings));
    settings.cropBackground =
        TrimBlanks(platform::ReadSetting(profile, settings_key::kFillMode)) == kCropFill;
    settings.textScale =
        std::string(TrimBlanks(platform::ReadSetting(profile, settings_key::kTextScale)));
    return settings;
}

}  // namespace

// The factor for text sizes; a setting that is not a usable number gives 1.0. The text must
// already be trimmed, as a blank counts as a wrong character. The automatic scale is relative to a
// height of 1080, so 2160 gives 2.0, and the largest scale does not limit it.
double TextScaleFor(std::string_view setting, int screenHeight) {
    if (setting == kAutomaticScale) return screenHeight > 0 ? screenHeight / 1080.0 : 1.0;
    // Digits with at most one point: "1.5", "2", ".8"; no sign, no exponent, no locale.
    double whole = 0;
    // "1.25" leaves whole at 1, then adds 2 * 0.1 and 5 * 0.01 here, as unit shrinks tenfold with
    // each digit.
    double fraction = 0;
    double unit = 1;
    bool point = false;
    bool digits = false;
    for (const char c : setting) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) {
                unit /= 10;
                fraction += (c - '0') * unit;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else {
            // A second point ends up here too, since the first branch takes only one.
            return 1.0;
        }
    }
    const double scale = whole + fraction;
    // The digits flag catches an empty setting and a lone "."; "0" fails on the scale. A very long
    // number only grows as a double and fails the upper limit.
    if (!digits || scale <= 0 || scale > kLargestTextScale) return 1.0;
    return scale;
}

// Rounds halves up for positive sizes: 9 at 1.5 is 13.5 and gives 14. The result is at least 1, so
// a tiny scale cannot make the size zero.
int ScaledPointSize(int pointSize, double scale) {
    const int scaled = static_cast<int>(pointSize * scale + 0.5);
    return scaled < 1 ? 1 : scaled;
}

// The default stands in both for a file that cannot be read and for a key that is not in it. Each
// call reads the whole file again.
std::string ReadSettingLeavingTheFile(const std::filesystem::path& settingsFile,
                                      const platform::SettingsKey& key) {
    std::string bytes;
    if (platform::ReadWholeFile(settingsFile, bytes, platform::FilePlace::DataFolder)) {
        return std::string(key.defaultValue);
    }
    const platform::IniText text(DecodeNoticeText(bytes));
    return text.Read(platform::kSettingsSection, key.name).value_or(std::string(key.defaultValue));
}

Settings ReadSettings(const std::filesystem::path& settingsFile) {
    Settings settings;
    settings.city = ReadSettingLeavingTheFile(settingsFile, settings_key::kCity);
    settings.cafeName = ReadSettingLeavingTheFile(settingsFile, settings_key::kCafeName);
    settings.bigIcons = IniFlag(ReadSettingLeavingTheFile(settingsFile, settings_key::kBigIcons));
    settings.fontName = ReadSettingLeavingTheFile(settingsFile, settings_key::kFontName);
    settings.warnings =
        IniFlag(ReadSettingLeavingTheFile(settingsFile, settings_key::kWeatherWarnings));
    settings.cropBackground =
        TrimBlanks(ReadSettingLeavingTheFile(settingsFile, settings_key::kFillMode)) == kCropFill;
    settings.textScale =
        std::string(TrimBlanks(ReadSettingLeavingTheFile(settingsFile, settings_key::kTextScale)));
    return settings;
}

// A key the content lacks leaves its setting alone; one that is there replaces it, even with an
// empty value.
void ApplyContentSettings(const CafeContent& content, Settings& settings) {
    const auto set = [&](const platform::SettingsKey& key, auto apply) {
        if (const ContentKey* found = content.Key(key.name)) apply(found->value);
    };
    set(settings_key::kCity, [&](const std::string& value) { settings.city = value; });
    set(settings_key::kCafeName, [&](const std::string& value) { settings.cafeName = value; });
    set(settings_key::kBigIcons,
        [&](const std::string& value) { settings.bigIcons = IniFlag(value); });
    set(settings_key::kFontName, [&](const std::string& value) { settings.fontName = value; });
    set(settings_key::kWeatherWarnings,
        [&](const std::string& value) { settings.warnings = IniFlag(value); });
    set(settings_key::kFillMode, [&](const std::string& value) {
        settings.cropBackground = TrimBlanks(value) == kCropFill;
    });
    set(settings_key::kTextScale,
        [&](const std::string& value) { settings.textScale = std::string(TrimBlanks(value)); });
}

// Takes the settings before the stamps are written, then stores both stamps in one call, in the
// section the settings are read from.
Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL) {
    platform::ProfileFile profile(settingsFile);
    Settings settings = ReadFrom(profile);
    const std::string credit = CreditLine();
    const std::array<platform::ProfileFile::Entry, 2> stamps = {
        {{settings_key::kCredit.name, credit}, {settings_key::kHelpPage.name, helpPageURL}}};
    profile.WriteStrings(platform::kSettingsSection, stamps);
    return settings;
}

}  // namespace mivo::composer
