#pragma once
// The user's web browser.

#include <string_view>

namespace mivo::platform {

// Opens the address with the system's handler for it (the default web browser) and returns
// without waiting for the browser. Whether that worked is not reported.
// Windows: ShellExecuteW "open", shown normally. Linux: xdg-open, started without a shell.
void OpenInBrowser(std::string_view url);

}  // namespace mivo::platform
