#pragma once
// Fixed file names as Windows finds them: without regard to case.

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
