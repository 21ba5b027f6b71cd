#include "composer/settings.hpp"

#include <array>

#include "common/urls.hpp"
#include "composer/cafe_content.hpp"
#include "platform/profile.hpp"

namespace mivo::composer {

namespace {

Settings ReadFrom(const platform::ProfileFile& profile) {
    Settings settings;
    settings.city = profile.ReadString(kSettingsSection, "城市", "");
    settings.cafeName = profile.ReadString(kSettingsSection, "网吧名称", "mivo");
    settings.bigIcons = IniFlag(profile.ReadString(kSettingsSection, "大图标", ""));
    settings.fontName = profile.ReadString(kSettingsSection, "字体", "宋体");
    return settings;
}

}  // namespace

Settings ReadSettings(const std::filesystem::path& settingsFile) {
    return ReadFrom(platform::ProfileFile(settingsFile));
}

void ApplyContentSettings(const CafeContent& content, Settings& settings) {
    if (const ContentKey* key = content.Key("城市")) settings.city = key->value;
    if (const ContentKey* key = content.Key("网吧名称")) settings.cafeName = key->value;
    if (const ContentKey* key = content.Key("大图标")) settings.bigIcons = IniFlag(key->value);
    if (const ContentKey* key = content.Key("字体")) settings.fontName = key->value;
}

Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL) {
    platform::ProfileFile profile(settingsFile);
    Settings settings = ReadFrom(profile);
    const std::array<platform::ProfileFile::Entry, 2> stamps = {
        {{"版权", CreditLine}, {"BUG", helpPageURL}}};
    profile.WriteStrings(kSettingsSection, stamps);
    return settings;
}

}  // namespace mivo::composer
