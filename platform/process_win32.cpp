#include <windows.h>

#include "platform/process.hpp"
#include "platform/win32_handle.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {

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
    // No limit of our own: the fetcher ends itself within its watchdog's bound.
    WaitForSingleObject(impl_->process.get(), INFINITE);
    impl_->process.reset();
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
