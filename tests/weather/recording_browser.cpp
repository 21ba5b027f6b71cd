// A stand-in for the web browser: appends one line with its arguments, joined by blanks, to the
// file named by MIVO_TEST_BROWSER_LOG, and does nothing when that is not set. Installed as
// "xdg-open" on Linux and as the http/https handler in the test's Wine prefix on Windows.
#include <cstdlib>

#include "common/text.hpp"
#include "platform/entry.hpp"
#include "platform/whole_file.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    const char* log = std::getenv("MIVO_TEST_BROWSER_LOG");
    if (log == nullptr || *log == '\0') return 0;
    std::string line;
    for (const auto& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    // In one locked append: browsers started together must not write over each other's line (under
    // Wine a plain append is two steps).
    return mivo::platform::AppendToDataFile(mivo::PathFromUtf8(log), line + '\n') ? 1 : 0;
}
