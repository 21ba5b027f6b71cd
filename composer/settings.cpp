#include "composer/settings.hpp"

#include <array>

#include "common/about.hpp"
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
    const std::string credit = CreditLine();
    const std::array<platform::ProfileFile::Entry, 2> stamps = {
        {{"版权", credit}, {"BUG", helpPageURL}}};
    profile.WriteStrings(kSettingsSection, stamps);
    return settings;
}

}  // namespace mivo::composer
