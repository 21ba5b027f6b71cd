#include "composer/help_page.hpp"

#include <string_view>

#include "platform/browser.hpp"

namespace mivo::composer {
namespace {

// Set by CMake; empty unless the build was configured with a web address.
constexpr std::string_view kConfiguredHelpPageURL = MIVO_HELP_PAGE_URL;

}  // namespace

std::string HelpPageURL(const std::filesystem::path& exePath) {
    if (!kConfiguredHelpPageURL.empty()) return std::string(kConfiguredHelpPageURL);
    return platform::FileAddress(std::filesystem::absolute(exePath / "help" / "weather.html"));
}

void OpenHelpPage(const std::filesystem::path& exePath) {
    platform::OpenInBrowser(HelpPageURL(exePath));
}

}  // namespace mivo::composer
