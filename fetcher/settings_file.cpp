/*
 * Looks one key up in the folder's settings file; the path and the ProfileFile are made anew on
 * each call and nothing is kept.
 */
#include "fetcher/settings_file.hpp"

#include "common/text.hpp"
#include "platform/file_names.hpp"
#include "platform/profile.hpp"

namespace mivo::fetcher {

std::string ReadSetting(const std::filesystem::path& folder, std::string_view key,
                        std::string_view defaultValue) {
    const platform::ProfileFile settings(platform::SettingsFileIn(folder));
    return settings.ReadString(kSettingsSection, key, defaultValue);
}

}  // namespace mivo::fetcher
