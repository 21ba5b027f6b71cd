#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/entry.hpp"
#include "platform/win32_text.hpp"

namespace {

// CommandLineToArgvW splits exactly as the C runtime does for wmain: blanks separate arguments,
// and a stretch in double quotes keeps its blanks and loses its quotes.
std::vector<std::string> CommandLineArguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (argv == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(mivo::platform::Narrow(argv[i]));
    LocalFree(argv);
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return MivoMain(CommandLineArguments()); }
