#pragma once
// The running program: where it is, and how it tells the user about an error that ends it.

#include <filesystem>
#include <functional>
#include <string_view>

namespace mivo::platform {

// Full path of the running program file.
std::filesystem::path ProgramFile();

// The folder that holds the program file; the programs find all their files from here.
std::filesystem::path ProgramFolder();

// Windows: a modal box with the error icon and one OK button, returning when it is closed.
// Linux: the text on standard error.
void ShowErrorBox(std::string_view title, std::string_view text);

// Runs the job; an exception that leaves it is shown by ShowErrorBox under the program's title
// (ApplicationTitle of the program file's name), as ErrorBoxText puts it. Returns 0 after
// success, 1 after an error.
int RunAndReportErrors(const std::function<void()>& job);

}  // namespace mivo::platform
