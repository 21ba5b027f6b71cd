#pragma once
// The settings file "data\mivo.ini": what the composer reads from it and writes to it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mivo::composer {

inline constexpr std::string_view kSettingsSection = "mivo";

struct Settings {
    std::string sCity;               // "城市": the weather panel's city; empty: no panel
    std::string sBarName = "mivo";   // "网吧名称": the café's name in the banner
    bool bBig = false;               // "大图标": backdrops from "icobig\" instead of "ico\"
    std::string sFontName = "宋体";  // "字体": the canvas font's face
};

// Reads the four keys (defaults for what is missing), then writes "版权" and "BUG" (the help page's
// address), as every start does. Throws MivoError "Unable to write to <path>" when the file can't
// be written.
Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL);

// The integer an INI flag's text stands for: "0x"/"0X" and at least one more character read as
// hexadecimal; otherwise decimal with an optional sign, or hexadecimal after "$" (with an optional
// sign before it). Nothing when the text is no such number.
std::optional<std::int64_t> ParseIniInteger(std::string_view text);

// The flag rule of "大图标": true exactly when the text is a number other than 0.
bool IniFlag(std::string_view text);

}  // namespace mivo::composer
