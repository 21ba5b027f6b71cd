/*
 * Matches the first argument exactly, so case counts and later arguments are not looked at; the
 * text joins program, version and usage without changing them.
 */
#include "common/about.hpp"

namespace mivo {

std::string_view Version() { return MIVO_VERSION; }

bool IsAboutRequest(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string& first = arguments.front();
    return first == "--version" || first == "--help" || first == "/?";
}

std::string AboutText(std::string_view program, std::string_view usage) {
    return std::string(program) + " " + std::string(Version()) + "\n\n" + std::string(usage);
}

}  // namespace mivo
