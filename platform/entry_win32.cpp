#include "platform/entry.hpp"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <shellapi.h>

#include "platform/abandonable_call.hpp"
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

// DLLs loaded from here on come from System32 alone, never from the program's own folder, where
// a customer may be able to add files (data\ is writable for the files the programs write there).
// SetDefaultDllDirectories came with Windows 8 and an update of Windows 7; without it the search
// stays as it was.
void LoadSystemDllsFromSystem32Only() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set = reinterpret_cast<SetDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    LoadSystemDllsFromSystem32Only();
    const int exitCode = MivoMain(CommandLineArguments());
    // The run's work and files are done. A thread left in a file server that stopped answering
    // may hold what the C runtime's end would touch (a static's destructor, an exit handler): the
    // process ends here then, without them, whatever the thread is doing.
    if (mivo::platform::CallLeftBehind()) {
        std::fflush(nullptr);
        ExitProcess(static_cast<UINT>(exitCode));
    }
    return exitCode;
}
