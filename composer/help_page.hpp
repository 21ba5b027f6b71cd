#pragma once
// The help page that the composer opens when the forecast can't be shown, and writes to the
// settings file as "BUG".

#include <filesystem>
#include <string>

namespace mivo::composer {

// The web address the build was configured with (MIVO_HELP_PAGE_URL); without one, the file
// address of "help/weather.html" in the program's folder, the page that ships with mivo.
std::string HelpPageURL(const std::filesystem::path& exePath);

// Opens the help page in the user's browser.
void OpenHelpPage(const std::filesystem::path& exePath);

}  // namespace mivo::composer
