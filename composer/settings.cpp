#include "composer/settings.hpp"

#include "common/urls.hpp"
#include "platform/profile.hpp"

namespace mivo::composer {

Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL) {
    platform::ProfileFile profile(settingsFile);
    Settings settings;
    settings.sCity = profile.ReadString(kSettingsSection, "城市", "");
    settings.sBarName = profile.ReadString(kSettingsSection, "网吧名称", "mivo");
    settings.bBig = IniFlag(profile.ReadString(kSettingsSection, "大图标", ""));
    settings.sFontName = profile.ReadString(kSettingsSection, "字体", "宋体");
    profile.WriteString(kSettingsSection, "版权", CreditLine);
    profile.WriteString(kSettingsSection, "BUG", helpPageURL);
    return settings;
}

}  // namespace mivo::composer
