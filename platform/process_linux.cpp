#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.hpp"

extern char** environ;

namespace mivo::platform {
namespace {

// Owns the spawn's file actions for the duration of one start.
class SpawnFileActions {
  public:
    SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// The child's process id, or 0 when it could not be started.
pid_t Spawn(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words.front().empty()) return 0;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnFileActions actions;
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()) != 0) {
        return 0;
    }
    // The program is named by its path, as on Windows: no search of PATH and no shell.
    pid_t child = 0;
    if (posix_spawn(&child, argv.front(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return 0;
    }
    return child;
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

void StartedProgram::Wait() {
    if (impl_->child == 0) return;
    int status = 0;
    while (waitpid(impl_->child, &status, 0) == -1 && errno == EINTR) {
    }
    impl_->child = 0;
}

StartedProgram StartProgram(std::string_view commandLine,
                            const std::filesystem::path& workingFolder) {
    auto impl = std::make_unique<StartedProgram::Impl>();
    impl->child = Spawn(commandLine, workingFolder);
    return StartedProgram(std::move(impl));
}

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    StartProgram(commandLine, workingFolder).Wait();
}

}  // namespace mivo::platform
