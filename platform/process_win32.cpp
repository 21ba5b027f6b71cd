#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

// The exit code of a program that End ended, and how long End waits for it to be gone.
constexpr UINT kEndedExitCode = 1;
constexpr DWORD kEndWait = 5000;

// The variable that tells a started program which of its handles leads back to its starter: an
// event it sets to announce the result. Handles are inherited under the same value.
constexpr const wchar_t* kResultChannel = L"MIVO_RESULT_CHANNEL";

DWORD Milliseconds(std::chrono::milliseconds limit) {
    return static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1));
}

// The way back to this program's starter, taken before anything of the program runs: the variable
// goes from the environment and the handle is no longer inherited, so no program this one starts
// can announce in its name. Null when there is none (not started by StartProgram).
HANDLE TakeChannelToStarter() {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(kResultChannel, value, 32);
    if (length == 0 || length >= 32) return nullptr;
    SetEnvironmentVariableW(kResultChannel, nullptr);
    wchar_t* end = nullptr;
    const unsigned long long number = std::wcstoull(value, &end, 10);
    if (end == value || *end != L'\0' || number == 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) return nullptr;
    return handle;
}

HANDLE channelToStarter = TakeChannelToStarter();

// This process's environment with the channel's variable set to the event's handle, as
// CreateProcessW takes it (entries ending in NUL, one more NUL at the end).
std::wstring EnvironmentWithChannel(HANDLE event) {
    const std::wstring own = std::wstring(kResultChannel) + L"=";
    std::wstring block;
    if (LPWCH strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            if (_wcsnicmp(entry, own.c_str(), own.size()) != 0) {
                block.append(entry);
                block.push_back(L'\0');
            }
        }
        FreeEnvironmentStringsW(strings);
    }
    block += own + std::to_wstring(reinterpret_cast<std::uintptr_t>(event));
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

}  // namespace

struct StartedProgram::Impl {
    UniqueHandle process;  // empty when the program did not start
    UniqueHandle result;   // the event the program sets to announce its result
};

StartedProgram::StartedProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StartedProgram::StartedProgram(StartedProgram&&) noexcept = default;
StartedProgram& StartedProgram::operator=(StartedProgram&&) noexcept = default;
// Closing the handle does not end the process.
StartedProgram::~StartedProgram() = default;

void StartedProgram::Wait() {
    if (!impl_->process) return;
    WaitForSingleObject(impl_->process.get(), INFINITE);
    impl_->process.reset();
}

bool StartedProgram::WaitFor(std::chrono::milliseconds limit) {
    if (!impl_->process) return true;
    if (WaitForSingleObject(impl_->process.get(), Milliseconds(limit)) == WAIT_TIMEOUT) {
        return false;
    }
    impl_->process.reset();
    return true;
}

bool StartedProgram::WaitForResult(std::chrono::milliseconds limit) {
    if (!impl_->process) return true;
    if (!impl_->result) return WaitFor(limit);
    const HANDLE either[] = {impl_->process.get(), impl_->result.get()};
    const DWORD woken = WaitForMultipleObjects(2, either, FALSE, Milliseconds(limit));
    if (woken == WAIT_TIMEOUT) return false;
    if (woken == WAIT_OBJECT_0) impl_->process.reset();
    return true;
}

bool StartedProgram::End() {
    if (!impl_->process) return false;
    const bool running = WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT;
    if (running && TerminateProcess(impl_->process.get(), kEndedExitCode)) {
        WaitForSingleObject(impl_->process.get(), kEndWait);
    }
    impl_->process.reset();
    return running;
}

StartedProgram StartProgram(std::string_view commandLine,
                            const std::filesystem::path& workingFolder) {
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = Widen(commandLine);
    const std::wstring folder = workingFolder.wstring();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    auto impl = std::make_unique<StartedProgram::Impl>();
    // Open to inheritance for this call alone, so that programs started later don't get it.
    impl->result.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::wstring environment;
    if (impl->result &&
        SetHandleInformation(impl->result.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        environment = EnvironmentWithChannel(impl->result.get());
    } else {
        impl->result.reset();
    }
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT,
                       environment.empty() ? nullptr : environment.data(),
                       folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        impl->process.reset(started.hProcess);
        const UniqueHandle thread(started.hThread);
    }
    if (impl->result) SetHandleInformation(impl->result.get(), HANDLE_FLAG_INHERIT, 0);
    return StartedProgram(std::move(impl));
}

void AnnounceResultToStarter() {
    if (channelToStarter == nullptr) return;
    // Not closed: what a variable set by hand names need not be this code's to close, and the
    // process ends soon.
    SetEvent(channelToStarter);
    channelToStarter = nullptr;
}

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    StartProgram(commandLine, workingFolder).Wait();
}

}  // namespace mivo::platform
