#pragma once
// The running program: where it is, and how it tells the user about an error.

#include <filesystem>
#include <string_view>

namespace mivo::platform {

// Full path of the running program file.
std::filesystem::path ProgramFile();

// The folder that holds the program file; the programs find all their files from here.
std::filesystem::path ProgramFolder();

// Windows: a modal box with the error icon and one OK button, returning when it is closed.
// Linux: the text on standard error.
void ShowErrorBox(std::string_view title, std::string_view text);

// Windows: a modal box with the information icon and one OK button, returning when it is closed.
// Linux: the text on standard output.
void ShowInformation(std::string_view title, std::string_view text);

}  // namespace mivo::platform
