#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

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

}  // namespace

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words.front().empty()) return;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnFileActions actions;
    if (!workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()) != 0) {
        return;
    }
    // The program is named by its path, as on Windows: no search of PATH and no shell.
    pid_t child = 0;
    if (posix_spawn(&child, argv.front(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return;
    }
    int status = 0;
    while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
}

}  // namespace mivo::platform
