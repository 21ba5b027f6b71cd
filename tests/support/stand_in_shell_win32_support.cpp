#include <stdexcept>

#include "tests/support/stand_in_shell.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::test {

StandInShell::StandInShell(const std::string& layout,
                           const std::vector<std::pair<int, int>>& positions, ShellStart start) {
    // The process id keeps test programs running side by side apart, the serial the objects within
    // one program.
    static int serial = 0;
    const std::wstring eventName = L"mivo-stand-in-ready-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(serial++);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    // The layout is widened character by character and left unquoted, so it has to be ASCII
    // without blanks.
    std::wstring commandLine = L"\"" + TestProgram("mivo_stand_in_shell").wstring() + L"\" " +
                               std::wstring(layout.begin(), layout.end()) + L" " + eventName;
    // A delay of zero adds no option, and the child then signals only after placing its items.
    if (start.viewAfterMilliseconds > 0)
        commandLine += L" --view-after=" + std::to_wstring(start.viewAfterMilliseconds);
    if (start.restAfterMilliseconds > 0)
        commandLine += L" --rest-after=" + std::to_wstring(start.restAfterMilliseconds);
    for (const auto& [x, y] : positions)
        commandLine += L" " + std::to_wstring(x) + L"," + std::to_wstring(y);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
        const DWORD error = GetLastError();
        CloseHandle(ready);
        throw std::runtime_error("cannot start the stand-in shell: error " + std::to_string(error));
    }
    // The process is waited for as well, so a child that ends early fails the start at once rather
    // than after 20 seconds.
    const HANDLE waitFor[] = {ready, process_.hProcess};
    const DWORD woken = WaitForMultipleObjects(2, waitFor, FALSE, 20000);
    CloseHandle(ready);
    if (woken != WAIT_OBJECT_0) throw std::runtime_error("the stand-in shell did not get ready");
}

StandInShell::~StandInShell() {
    TerminateProcess(process_.hProcess, 0);
    // TerminateProcess only begins the ending; after this wait the next test does not normally
    // find the old windows.
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

DWORD StandInShell::OwnHandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

int StandInShell::RemoteBlockCount() const {
    int blocks = 0;
    MEMORY_BASIC_INFORMATION region{};
    // Goes from region to region: one at 0x10000 of 0x1000 bytes leads to 0x11000. The query fails
    // beyond the last address of the process, which ends the loop.
    for (auto* address = static_cast<char*>(nullptr);
         VirtualQueryEx(process_.hProcess, address, &region, sizeof region) == sizeof region;
         address = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE && region.RegionSize == 4096 &&
            region.Protect == PAGE_READWRITE) {
            ++blocks;
        }
    }
    return blocks;
}

}  // namespace mivo::test
