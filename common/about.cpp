/*
 * Builds the short texts that name the version, and tells whether a command line asks for them.
 * The number comes from the MIVO_VERSION macro through Version, so the texts can't disagree about
 * it.
 */
#include "common/about.hpp"

#include <filesystem>

namespace mivo {

std::string_view Version() { return MIVO_VERSION; }

std::string CreditLine() {
    return "mivo 网吧桌面 " + std::string(Version()) + " · " + std::string(kGuideFileName) +
           " · 让每一台机器都有自己的桌面";
}

std::string LatestVersionNote() {
    return "mivo " + std::string(Version()) + "，升级方法见 " + std::string(kGuideFileName);
}

// Looks at the first argument alone and compares it exactly: "--HELP" or a later "--version" gives
// false.
bool IsAboutRequest(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string& first = arguments.front();
    return first == "--version" || first == "--help" || first == "/?";
}

std::string AboutText(std::string_view program, std::string_view usage) {
    std::string text = std::string(program) + " " + std::string(Version()) + "\n\n";
    // The usage names its paths as Windows writes them; elsewhere they take the system's slash.
    constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    for (const char c : usage) text += c == '\\' ? separator : c;
    return text;
}

}  // namespace mivo
