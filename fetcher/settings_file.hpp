#pragma once
// The café's settings file, data/mivo.ini: the composer keeps it in the fetcher's own folder, and
// the fetcher reads the keys that concern it from there.

#include <filesystem>
#include <string>
#include <string_view>

namespace mivo::fetcher {

inline constexpr std::string_view kSettingsSection = "mivo";

// The value of the key in section [mivo] of the mivo.ini in the data folder (found in any case);
// defaultValue when the file or the key is missing.
std::string ReadSetting(const std::filesystem::path& folder, std::string_view key,
                        std::string_view defaultValue = {});

}  // namespace mivo::fetcher
