// A stand-in for a Windows console tool (icacls): appends one line to the file named by
// MIVO_TEST_TOOL_LOG with its arguments in UTF-8, separated by tabs, and exits with the code in
// MIVO_TEST_TOOL_EXIT (0 when unset). Does nothing but exit when the log is not set.
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/text.hpp"
#include "platform/win32_text.hpp"

int wmain(int argc, wchar_t** argv) {
    const char* log = std::getenv("MIVO_TEST_TOOL_LOG");
    if (log == nullptr || *log == '\0') return 0;
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i == 1 ? "" : "\t") + mivo::platform::Narrow(argv[i]);
    std::ofstream file(mivo::PathFromUtf8(log), std::ios::binary | std::ios::app);
    file << line << '\n';
    const char* exitCode = std::getenv("MIVO_TEST_TOOL_EXIT");
    return exitCode != nullptr ? std::atoi(exitCode) : 0;
}
