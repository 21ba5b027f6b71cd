/*
 * Runs a program as a child process for a test and gathers how it went: exit code, elapsed time,
 * whether the time limit was hit, and the captions and texts of its message boxes. RunProgram
 * quotes its arguments and hands the joined tail to RunProgramWithCommandLine, which builds the
 * environment, sets up the standard handles, starts the child and polls it until it ends. Between
 * polls CloseErrorBox goes through the top-level windows and writes into the same ProgramRun that
 * is returned. A child that cannot be started is an exception; one that starts and then fails is
 * described in the result.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <algorithm>
#include <map>
#include <set>

#include <psapi.h>

#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"
#include "tests/support/run_program.hpp"

namespace mivo::test {
namespace {

using Clock = std::chrono::steady_clock;
using platform::Narrow;
using platform::Widen;

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument) {
    // An empty argument has to be quoted too, or it would vanish from the command line and shift
    // those after it.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote. One backslash and a quote become three
        // backslashes and the quote; before any other character the run is copied as it is.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // These stand before the closing quote, which an odd run would escape: a folder ending in one
    // backslash ends in two here.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The test's environment with the options' variables added; sorted, as Windows wants the block.
std::wstring EnvironmentBlock(const ProgramOptions& options) {
    // Names compare without regard to case, so an option "PATH" replaces an inherited "Path"
    // instead of adding a second entry.
    std::map<std::wstring, std::wstring, decltype([](const std::wstring& a, const std::wstring& b) {
                 return _wcsicmp(a.c_str(), b.c_str()) < 0;
             })>
        variables;
    LPWCH strings = GetEnvironmentStringsW();
    // The strings follow each other, each with its own zero, and an empty one ends the block.
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        const auto equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        if (equals != std::wstring::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(strings);
    // Applied after the inherited variables, so that the options win.
    for (const auto& [name, value] : options.environment) variables[Widen(name)] = Widen(value);
    std::wstring block;
    for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
    return block + L'\0';
}

// Handed to CloseErrorBox through the LPARAM of EnumWindows. The pointers refer to locals of
// RunProgramWithCommandLine, which outlive each enumeration.
struct BoxSearch {
    DWORD processId;
    std::set<HWND>* seen;
    ProgramRun* run;
};

// Finds the child's message boxes, records caption and text, and presses OK, as a user would.
BOOL CALLBACK CloseErrorBox(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // TRUE keeps the enumeration going, so one pass can deal with several boxes.
    if (owner != search.processId || wcscmp(className, L"#32770") != 0) return TRUE;
    // A box gets its caption and text while it is set up, and is shown only after that.
    if (search.seen->contains(window) || !IsWindowVisible(window) ||
        GetDlgItem(window, 0xFFFF) == nullptr) {
        return TRUE;
    }
    wchar_t caption[512] = {};
    wchar_t text[4096] = {};
    GetWindowTextW(window, caption, 512);
    GetDlgItemTextW(window, 0xFFFF, text, 4096);
    // OK is only posted below, so the box may still be open at the next poll; the set keeps it
    // from being recorded twice.
    search.seen->insert(window);
    search.run->errorTitles.push_back(Narrow(caption));
    std::string shown = Narrow(text);
    // With "A\nB", where A is operator advice, A goes to errorAdvice and B to errorTexts. Without
    // a line break, or when A is no advice, the text stays whole.
    const std::size_t lineEnd = shown.find('\n');
    if (lineEnd != std::string::npos && IsOperatorAdvice(shown.substr(0, lineEnd))) {
        search.run->errorAdvice.push_back(shown.substr(0, lineEnd));
        shown.erase(0, lineEnd + 1);
    }
    search.run->errorTexts.push_back(shown);
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

ProgramRun RunProgramWithCommandLine(const std::filesystem::path& program, const std::string& tail,
                                     const ProgramOptions& options) {
    // CreateProcessW gets no separate program name and takes it from here, so a path with blanks
    // must be quoted. The tail is added as given: its quoting is the caller's matter.
    std::wstring commandLine = QuoteArgument(program.wstring());
    if (!tail.empty()) commandLine += L" " + Widen(tail);
    std::wstring environment = EnvironmentBlock(options);
    const std::wstring folder = options.workingFolder.wstring();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Standard output into the file when one is asked for; the child inherits only that handle.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    mivo::platform::UniqueHandle output;
    if (!options.standardOutput.empty()) {
        output.reset(CreateFileW(options.standardOutput.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (output.get() == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot create " + Narrow(options.standardOutput.wstring()));
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.get();
    }
    // Standard input from a pipe when asked for: the child inherits its reading end.
    mivo::platform::UniqueHandle input;
    mivo::platform::UniqueHandle inputWriter;
    if (options.standardInput) {
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        if (!CreatePipe(&reader, &writer, &inheritable, 0)) {
            throw std::runtime_error("cannot create a pipe");
        }
        input.reset(reader);
        inputWriter.reset(writer);
        // The child must not inherit the writing end: holding a copy of it, it would never see the
        // end of its own input.
        SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
        // Written before the child exists, so the text has to fit in the pipe's buffer; nobody
        // reads it yet.
        DWORD written = 0;
        if (!options.standardInput->empty() &&
            !WriteFile(writer, options.standardInput->data(),
                       static_cast<DWORD>(options.standardInput->size()), &written, nullptr)) {
            throw std::runtime_error("cannot write to the pipe");
        }
        // Closed, the child reads the text and then end of file. Held, the pipe stays open until
        // this function returns, and a child that reads on has to wait.
        if (!options.holdStandardInput) inputWriter.reset();
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.get();
    }
    const bool inherit = output || input;
    PROCESS_INFORMATION process{};
    const auto started = Clock::now();
    // CreateProcessW may write into the command line, hence the modifiable buffer. The flag says
    // that the environment block is in wide characters.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        // Read first, since building the message could change the last error.
        const DWORD error = GetLastError();
        throw std::runtime_error("cannot start " + Narrow(program.wstring()) + ": error " +
                                 std::to_string(error));
    }
    CloseHandle(process.hThread);
    output.reset();
    input.reset();

    ProgramRun run;
    std::set<HWND> seen;
    BoxSearch search{process.dwProcessId, &seen, &run};
    const auto deadline = started + options.timeout;
    // The wait is also the polling interval: a child that ends is noticed at once, and otherwise
    // its boxes are looked for every 20 ms or so.
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        EnumWindows(CloseErrorBox, reinterpret_cast<LPARAM>(&search));
        if (Clock::now() >= deadline) {
            run.timedOut = true;
            // A process that does not end even then is a failure to report, not a test to hang.
            if (!TerminateProcess(process.hProcess, 1) ||
                WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
                run.standardError += "the timed-out process could not be ended (error " +
                                     std::to_string(GetLastError()) + ")";
            }
            break;
        }
    }
    // A process ended at the deadline gives 1, the code passed to TerminateProcess, so timedOut is
    // what tells it from a program that failed with 1.
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
    run.exitCode = static_cast<int>(exitCode);
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return run;
}

ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const ProgramOptions& options) {
    std::wstring tail;
    for (const auto& argument : arguments) {
        // A quoted argument is never empty, so this puts a blank between any two: a, an empty one
        // and "b c" give a "" "b c".
        if (!tail.empty()) tail += L' ';
        tail += QuoteArgument(Widen(argument));
    }
    return RunProgramWithCommandLine(program, Narrow(tail), options);
}

// Measures the test's own process, not a child. The peak never falls, so what a step cost shows
// only as growth between two readings.
std::uint64_t PeakResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakWorkingSetSize;
}

}  // namespace mivo::test
