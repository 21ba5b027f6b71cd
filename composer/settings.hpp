#pragma once
// The settings file "data\mivo.ini": what the composer reads from it and writes to it.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/ini_number.hpp"

namespace mivo::composer {

inline constexpr std::string_view kSettingsSection = "mivo";

struct Settings {
    std::string city;               // "城市": the weather panel's city; empty: no panel
    std::string cafeName = "mivo";  // "网吧名称": the café's name in the banner
    bool bigIcons = false;          // "大图标": backdrops from "icobig\" instead of "ico\"
    std::string fontName = "宋体";  // "字体": the canvas font's face
};

// Reads the four keys (defaults for what is missing), then writes "版权" and "BUG" (the help page's
// address), as every start does. Throws MivoError "Unable to write to <path>" when the file can't
// be written.
Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL);

// The four keys alone, the file left as it is (a preview).
Settings ReadSettings(const std::filesystem::path& settingsFile);

struct CafeContent;
// The keys the café's content sets (its zone's over its own) replace the file's.
void ApplyContentSettings(const CafeContent& content, Settings& settings);

// The settings' numbers follow the INI number rules.
using mivo::IniFlag;
using mivo::ParseIniInteger;

}  // namespace mivo::composer
