#pragma once
// The lines of the settings file that the profile functions pass over without a word: a key typed
// with the Chinese input method's full-width "＝", a section header without its "]", a key above
// every section. Each is named for the run log, with the fix when there is an obvious one.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::composer {

// One note per line that cannot be read, in the file's order: "mivo.ini 第 3 行没有读：..."
// with the line's number (from 1) and its text. text is the whole file in UTF-8.
std::vector<std::string> UnreadableSettingsLines(std::string_view text);

// The same for the file itself, in whatever encoding it is kept; nothing for a file that is
// missing or cannot be read (the settings' own reading reports that).
std::vector<std::string> UnreadableSettingsLinesIn(const std::filesystem::path& settingsFile);

}  // namespace mivo::composer
