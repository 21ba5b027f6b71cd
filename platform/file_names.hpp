#pragma once
// Fixed file names as Windows finds them: without regard to case.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace mivo::platform {

// The path of base / relative as the file system holds it. Windows: base / relative, since its
// file names ignore case anyway. Linux: each part of relative that does not exist under its exact
// name is looked up in its folder without regard to case (Unicode upper and lower case, as
// Windows compares names), the first match in the folder's own order winning; a part with no
// match stays as written, so an error names the file that was asked for. An asset folder copied
// from Windows thus works with names such as "weatherpic/晴.PNG" or "DATA/GG.TXT".
std::filesystem::path FindIgnoringCase(const std::filesystem::path& base,
                                       const std::filesystem::path& relative);

// The data folder and the files both programs open in it by fixed name. The install folder holds
// mivodesk and the data folder; the data folder holds wmivo, the settings, the run log and every
// file the programs write. Both programs find them here, so an installation copied from Windows
// ("Data/MIVO.INI", "DATA/Mivo.Log") is read and written under the names it has.
inline constexpr std::string_view kDataFolderName = "data";
inline constexpr std::string_view kSettingsFileName = "mivo.ini";
inline constexpr std::string_view kRunLogName = "mivo.log";

// Room for the longest fixed name the programs give a file in the data folder, with its
// temporary twin ("mivoweather-last.ini.tmp"), and a margin.
inline constexpr std::size_t kLongestDataFileName = 32;

// Throws MivoError "Folder path too long: <folder> ..." when a file of the data folder's, by the
// longest fixed name, would not fit in the longest path this system's calls take (Windows: 259
// characters, which its profile functions never exceed; Linux: PATH_MAX), so that a run in a
// folder too deep stops with that error instead of going on without its settings.
void RequireShortEnoughDataFolder(const std::filesystem::path& dataFolder);

// The data folder of the installation in installFolder.
std::filesystem::path DataFolderOf(const std::filesystem::path& installFolder);
// The file (or folder) of that name in the data folder.
std::filesystem::path DataFile(const std::filesystem::path& dataFolder, std::string_view name);
inline std::filesystem::path SettingsFileIn(const std::filesystem::path& dataFolder) {
    return DataFile(dataFolder, kSettingsFileName);
}
inline std::filesystem::path RunLogIn(const std::filesystem::path& dataFolder) {
    return DataFile(dataFolder, kRunLogName);
}

}  // namespace mivo::platform
