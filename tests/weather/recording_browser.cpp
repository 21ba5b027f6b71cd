// A stand-in for the web browser: appends one line with its arguments, joined by blanks, to the
// file named by MIVO_TEST_BROWSER_LOG, and does nothing when that is not set. Installed as
// "xdg-open" on Linux and as the http/https handler in the test's Wine prefix on Windows.
#include <cstdlib>
#include <fstream>

#include "common/text.hpp"
#include "platform/entry.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    const char* log = std::getenv("MIVO_TEST_BROWSER_LOG");
    if (log == nullptr || *log == '\0') return 0;
    std::string line;
    for (const auto& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    std::ofstream file(mivo::PathFromUtf8(log), std::ios::binary | std::ios::app);
    file << line << '\n';
    return file ? 0 : 1;
}
