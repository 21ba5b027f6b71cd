#pragma once
// The user's web browser.

#include <filesystem>
#include <string>
#include <string_view>

namespace mivo::platform {

// Opens the address with the system's handler for it (the default web browser) and returns
// without waiting for the browser. Whether that worked is not reported.
// Windows: ShellExecuteW "open", shown normally. Linux: xdg-open, started without a shell.
void OpenInBrowser(std::string_view url);

// The "file:" address of an absolute path, as the system's own URL functions write it, so that a
// browser opens the local file (blanks and other reserved characters escaped).
std::string FileAddress(const std::filesystem::path& absolutePath);

}  // namespace mivo::platform
