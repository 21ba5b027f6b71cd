#pragma once
// The settings file "data\mivo.ini": what the composer reads from it and writes to it.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/ini_number.hpp"
#include "platform/settings_keys.hpp"

namespace mivo::composer {

struct Settings {
    // The keys' meanings and defaults: platform/settings_keys.hpp.
    std::string city{platform::settings_key::kCity.defaultValue};
    std::string cafeName{platform::settings_key::kCafeName.defaultValue};
    bool bigIcons = IniFlag(platform::settings_key::kBigIcons.defaultValue);
    std::string fontName{platform::settings_key::kFontName.defaultValue};
    bool warnings = IniFlag(platform::settings_key::kWeatherWarnings.defaultValue);
    bool cropBackground = false;  // "填充方式=裁剪"
    std::string textScale;        // "文字大小" as written; TextScaleFor reads it
};

// The scale of every text for the setting "文字大小" on a primary screen of that height: a
// positive decimal number as written (at most 4), "自动" for the height against 1080; empty,
// missing, 0 or anything else: 1.
double TextScaleFor(std::string_view setting, int screenHeight);

// A layer's point size at the scale, at least 1.
int ScaledPointSize(int pointSize, double scale);

// Reads the seven keys (defaults for what is missing), then writes "版权" and "BUG" (the help
// page's address), as every start does. Throws MivoError "Unable to write to <path>" when the file
// can't be written.
Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL);

// The four keys alone, the file left as it is to the byte (a preview): read as the profile
// functions read it, without the conversion they need first on Windows.
Settings ReadSettings(const std::filesystem::path& settingsFile);
std::string ReadSettingLeavingTheFile(const std::filesystem::path& settingsFile,
                                      const platform::SettingsKey& key);

struct CafeContent;
// The keys the café's content sets (its zone's over its own) replace the file's.
void ApplyContentSettings(const CafeContent& content, Settings& settings);

// The settings' numbers follow the INI number rules.
using mivo::IniFlag;
using mivo::ParseIniInteger;

}  // namespace mivo::composer
