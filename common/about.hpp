#pragma once
// What a program says about itself when asked with --version, --help or /?: its version and
// how it is used. It then does nothing else.

#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// mivo's version, "1.0.0".
std::string_view Version();

// True when the first argument asks for the version or the usage: "--version", "--help" or "/?".
bool IsAboutRequest(const std::vector<std::string>& arguments);

// "<program> <version>", a blank line, then the usage paragraph.
std::string AboutText(std::string_view program, std::string_view usage);

}  // namespace mivo
