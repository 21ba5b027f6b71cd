#include "composer/settings.hpp"

#include <array>

#include "common/about.hpp"
#include "composer/cafe_content.hpp"
#include "composer/notice_text.hpp"
#include "platform/ini_text.hpp"
#include "platform/profile.hpp"
#include "platform/whole_file.hpp"
#include "platform/settings_keys.hpp"

namespace mivo::composer {

namespace settings_key = platform::settings_key;

namespace {

Settings ReadFrom(const platform::ProfileFile& profile) {
    Settings settings;
    settings.city = platform::ReadSetting(profile, settings_key::kCity);
    settings.cafeName = platform::ReadSetting(profile, settings_key::kCafeName);
    settings.bigIcons = IniFlag(platform::ReadSetting(profile, settings_key::kBigIcons));
    settings.fontName = platform::ReadSetting(profile, settings_key::kFontName);
    settings.warnings = IniFlag(platform::ReadSetting(profile, settings_key::kWeatherWarnings));
    return settings;
}

}  // namespace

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
    return settings;
}

void ApplyContentSettings(const CafeContent& content, Settings& settings) {
    if (const ContentKey* key = content.Key(settings_key::kCity.name)) settings.city = key->value;
    if (const ContentKey* key = content.Key(settings_key::kCafeName.name)) {
        settings.cafeName = key->value;
    }
    if (const ContentKey* key = content.Key(settings_key::kBigIcons.name)) {
        settings.bigIcons = IniFlag(key->value);
    }
    if (const ContentKey* key = content.Key(settings_key::kFontName.name)) {
        settings.fontName = key->value;
    }
}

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
