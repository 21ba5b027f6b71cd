/*
 * Reads a key from the settings section with the default its SettingsKey carries, so callers name
 * neither section nor default.
 */
#include "platform/settings_keys.hpp"

#include "platform/profile.hpp"

namespace mivo::platform {

std::string ReadSetting(const ProfileFile& settings, const SettingsKey& key) {
    return settings.ReadString(kSettingsSection, key.name, key.defaultValue);
}

std::string ReadSetting(const std::filesystem::path& settingsFile, const SettingsKey& key) {
    // The ProfileFile lasts for this one call; to read several keys, keep one and use the other
    // overload.
    return ReadSetting(ProfileFile(settingsFile), key);
}

}  // namespace mivo::platform
