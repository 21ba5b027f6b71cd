#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

// The exit code of a program that End ended, and how long End waits for it to be gone.
constexpr UINT kEndedExitCode = 1;
constexpr DWORD kEndWait = 5000;

}  // namespace

struct StartedProgram::Impl {
    UniqueHandle process;  // empty when the program did not start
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
    const auto milliseconds =
        static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(limit.count(), INFINITE - 1));
    if (WaitForSingleObject(impl_->process.get(), milliseconds) == WAIT_TIMEOUT) return false;
    impl_->process.reset();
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
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        impl->process.reset(started.hProcess);
        const UniqueHandle thread(started.hThread);
    }
    return StartedProgram(std::move(impl));
}

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    StartProgram(commandLine, workingFolder).Wait();
}

}  // namespace mivo::platform
