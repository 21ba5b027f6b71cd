#include "composer/settings.hpp"

#include <array>

#include "common/urls.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/profile.hpp"

namespace mivo::composer {

Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL) {
    platform::ProfileFile profile(settingsFile);
    Settings settings;
    settings.city = profile.ReadString(kSettingsSection, "城市", "");
    settings.cafeName = profile.ReadString(kSettingsSection, "网吧名称", "mivo");
    settings.bigIcons = IniFlag(profile.ReadString(kSettingsSection, "大图标", ""));
    settings.fontName = profile.ReadString(kSettingsSection, "字体", "宋体");
    settings.warnings = IniFlag(profile.ReadString(kSettingsSection, kWarningsSetting, ""));
    const std::array<platform::ProfileFile::Entry, 2> stamps = {
        {{"版权", CreditLine}, {"BUG", helpPageURL}}};
    profile.WriteStrings(kSettingsSection, stamps);
    return settings;
}

}  // namespace mivo::composer
