#include <windows.h>

#include "platform/process.hpp"
#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = Widen(commandLine);
    const std::wstring folder = workingFolder.wstring();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        return;
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    // No limit of our own: the fetcher ends itself within its watchdog's bound.
    WaitForSingleObject(process.get(), INFINITE);
}

}  // namespace mivo::platform
