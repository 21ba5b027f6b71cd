#pragma once
// The settings file, data/mivo.ini: its one section, every key either program reads or writes
// there, each with what a missing key stands for, and the one way to read a key. A new setting
// starts here (ARCHITECTURE.md, "Adding a setting").

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace mivo::platform {

class ProfileFile;

// The café's content on its shared folder: "<共享目录>/内容/mivo.ini", section [mivo], sets keys
// for every PC (composer/cafe_content.hpp); the programs only read it.
inline constexpr std::string_view kContentFolderName = "内容";
inline constexpr std::string_view kContentSettingsFileName = "mivo.ini";

// The settings file's one section.
inline constexpr std::string_view kSettingsSection = "mivo";

// A key of [mivo] and the value a missing key reads as.
struct SettingsKey {
    std::string_view name;
    std::string_view defaultValue;
    // Written by mivodesk at every start rather than set by the operator.
    bool stamp = false;
};

namespace settings_key {

// mivodesk: the café's name in the banner, before the machine number.
inline constexpr SettingsKey kCafeName{"网吧名称", "mivo"};
// mivodesk, handed on to wmivo: the weather panel's city; empty: no weather panel.
inline constexpr SettingsKey kCity{"城市", ""};
// mivodesk: a number but 0 takes the icon backdrops from icobig/ instead of ico/.
inline constexpr SettingsKey kBigIcons{"大图标", ""};
// mivodesk: the font face of the wallpaper's texts.
inline constexpr SettingsKey kFontName{"字体", "宋体"};
// Both programs: the number 0 sends errors to the run log only, without a box.
inline constexpr SettingsKey kErrorPrompts{"错误提示", ""};
// wmivo: the weather website's scheme and host; empty: http://www.weather.com.cn.
inline constexpr SettingsKey kWeatherSite{"天气网址", ""};
// wmivo's forecast and both programs' log lines: the café's shared folder; empty: none.
inline constexpr SettingsKey kSharedFolder{"共享目录", ""};
// Both programs: a number but 0 has wmivo fetch the official weather warnings with the forecast
// and mivodesk draw them in a band under the weather panel.
inline constexpr SettingsKey kWeatherWarnings{"天气预警", ""};
// mivodesk: how the background fills each monitor: 拉伸 stretches it (the old program's way),
// 裁剪 keeps its proportions and crops what overflows; any other value stretches.
inline constexpr SettingsKey kFillMode{"填充方式", "拉伸"};
// mivodesk: the scale of every text (banner, notices, forecast), a number such as 1.5, or 自动
// for the primary screen's height against 1080; empty or anything else: 1.
inline constexpr SettingsKey kTextScale{"文字大小", ""};
// Written by mivodesk: the credit line.
inline constexpr SettingsKey kCredit{"版权", "", true};
// Written by mivodesk: the help page's address.
inline constexpr SettingsKey kHelpPage{"BUG", "", true};

}  // namespace settings_key

// Every key, in the order the README, the guide and the starter mivo.ini list them.
inline constexpr std::array kSettingsKeys = {
    settings_key::kCafeName,     settings_key::kCity,
    settings_key::kBigIcons,     settings_key::kFontName,
    settings_key::kErrorPrompts, settings_key::kWeatherSite,
    settings_key::kSharedFolder, settings_key::kWeatherWarnings,
    settings_key::kFillMode,     settings_key::kTextScale,
    settings_key::kCredit,       settings_key::kHelpPage,
};

// The key's value in [mivo] of the settings file, its default when the file or the key is
// missing; a key present with an empty value reads as empty.
std::string ReadSetting(const ProfileFile& settings, const SettingsKey& key);
std::string ReadSetting(const std::filesystem::path& settingsFile, const SettingsKey& key);

}  // namespace mivo::platform
