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

// The file name of a program of the project on this platform: "wmivo.exe" on Windows for
// "wmivo", "wmivo" on Linux.
std::filesystem::path ProgramFileName(std::string_view name);

// Windows: a modal box with the error icon and one OK button, returning when it is closed.
// Linux: the text on standard error.
void ShowErrorBox(std::string_view title, std::string_view text);

// A report the user asked for (lines ending in "\n"). Windows: written to the console or pipe the
// program was started from; without one, a box with the information icon. Linux: standard output.
void ShowInformation(std::string_view title, std::string_view text);

// A note for whoever started the program from a terminal (lines ending in "\n"). Windows: written
// to the console, pipe or file the program was started with, and to nothing without one (never
// a box: a program started at logon has none). Linux: standard output.
void TellTheConsole(std::string_view text);

// Receives the text of a run's error for the run log: the operator's advice in Chinese, then the
// error's own text as the box shows it, with the detail the box leaves out in brackets.
using ErrorLogger = std::function<void(const std::string& logText)>;

// Runs the job; an exception that leaves it goes to logError first (before any box, which may stay
// open until the program is ended), then is shown by ShowErrorBox under the program's title
// (ApplicationTitle of the program file's name): the operator's advice in Chinese on a line of
// its own (OperatorAdvice), then the error as ErrorBoxText puts it, unless showErrors is false;
// either way the run then ends as after the box. Returns 0 after success, 1 after an error.
int RunAndReportErrors(const std::function<void()>& job, bool showErrors = true,
                       const ErrorLogger& logError = {});

}  // namespace mivo::platform
