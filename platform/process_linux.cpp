#include "platform/process.hpp"

#include <chrono>

#include <signal.h>
#include <sys/wait.h>

#include "platform/spawn_linux.hpp"

namespace mivo::platform {
namespace {

// The program is named by its path, as on Windows: no search of PATH and no shell.
SpawnOptions ProgramByPath(const std::filesystem::path& workingFolder) {
    SpawnOptions options;
    options.searchPath = false;
    options.workingFolder = workingFolder;
    return options;
}

}  // namespace

struct StartedProgram::Impl {
    pid_t child = 0;  // 0 once waited for, or when it never started
};

StartedProgram::StartedProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StartedProgram::StartedProgram(StartedProgram&&) noexcept = default;
StartedProgram& StartedProgram::operator=(StartedProgram&&) noexcept = default;

StartedProgram::~StartedProgram() {
    // A child that has already ended is reaped; one that still runs is left to end by itself
    // (it becomes init's child once this process is gone).
    if (impl_ && impl_->child != 0) waitpid(impl_->child, nullptr, WNOHANG);
}

bool StartedProgram::WaitFor(std::chrono::milliseconds limit) {
    if (WaitForChild(impl_->child, limit).outcome == SpawnResult::Outcome::TimedOut) return false;
    impl_->child = 0;
    return true;
}

bool StartedProgram::End() {
    if (impl_->child == 0) return false;
    if (WaitForChild(impl_->child, std::chrono::milliseconds(0)).outcome !=
        SpawnResult::Outcome::TimedOut) {
        impl_->child = 0;
        return false;
    }
    // Asked first; a child that does not end at once is killed. The child is not yet reaped, so
    // its process id names no other process.
    ::kill(impl_->child, SIGTERM);
    if (WaitForChild(impl_->child, std::chrono::seconds(2)).outcome ==
        SpawnResult::Outcome::TimedOut) {
        ::kill(impl_->child, SIGKILL);
        WaitForChild(impl_->child);
    }
    impl_->child = 0;
    return true;
}

void StartedProgram::Wait() {
    WaitForChild(impl_->child);
    impl_->child = 0;
}

StartedProgram StartProgram(std::string_view commandLine,
                            const std::filesystem::path& workingFolder) {
    auto impl = std::make_unique<StartedProgram::Impl>();
    impl->child = StartChild(SplitCommandLine(commandLine), ProgramByPath(workingFolder));
    return StartedProgram(std::move(impl));
}

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    RunChild(SplitCommandLine(commandLine), ProgramByPath(workingFolder));
}

}  // namespace mivo::platform
