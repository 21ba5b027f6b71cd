#include "composer/settings.hpp"

#include <array>

#include "common/about.hpp"
#include "platform/profile.hpp"
#include "platform/settings_keys.hpp"

namespace mivo::composer {

namespace settings_key = platform::settings_key;

Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL) {
    platform::ProfileFile profile(settingsFile);
    Settings settings;
    settings.city = platform::ReadSetting(profile, settings_key::kCity);
    settings.cafeName = platform::ReadSetting(profile, settings_key::kCafeName);
    settings.bigIcons = IniFlag(platform::ReadSetting(profile, settings_key::kBigIcons));
    settings.fontName = platform::ReadSetting(profile, settings_key::kFontName);
    settings.warnings = IniFlag(platform::ReadSetting(profile, settings_key::kWeatherWarnings));
    const std::string credit = CreditLine();
    const std::array<platform::ProfileFile::Entry, 2> stamps = {
        {{settings_key::kCredit.name, credit}, {settings_key::kHelpPage.name, helpPageURL}}};
    profile.WriteStrings(platform::kSettingsSection, stamps);
    return settings;
}

}  // namespace mivo::composer
