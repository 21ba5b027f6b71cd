#include "platform/spawn_linux.hpp"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux_fd.hpp"

extern char** environ;

namespace mivo::platform {
namespace {

using Clock = std::chrono::steady_clock;
// The moment the child is killed; kNoDeadline: never.
using Deadline = Clock::time_point;
constexpr Deadline kNoDeadline = Deadline::max();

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

// Owns the spawn's attributes for the duration of one start.
class SpawnAttributes {
  public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// posix_spawn does not write to the argument strings; its prototype predates const.
std::vector<char*> ArgumentVector(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// This process's environment with the entries given ("NAME=value") in place of any of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> environment;
    if (entries.empty()) return environment;
    const auto replaced = [&](std::string_view entry) {
        for (const auto& given : entries) {
            const std::size_t name = given.find('=') + 1;
            if (entry.substr(0, name) == std::string_view(given).substr(0, name)) return true;
        }
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!replaced(*entry)) environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), entries.begin(), entries.end());
    return environment;
}

// Milliseconds until the deadline, for poll(): -1 for none.
int MillisecondsLeft(const Deadline& deadline) {
    if (deadline == kNoDeadline) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Reads the pipe until the child closes it. False when the deadline came first.
bool CollectOutput(int pipe, std::string& output, const Deadline& deadline) {
    char buffer[4096];
    for (;;) {
        pollfd ready{pipe, POLLIN, 0};
        const int count = ::poll(&ready, 1, MillisecondsLeft(deadline));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return true;  // nothing more to read; the wait decides
        if (count == 0) return false;
        const ssize_t read = ::read(pipe, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return true;
        output.append(buffer, static_cast<std::size_t>(read));
    }
}

// Waits for the child to end. False when the deadline came first.
bool WaitForExit(pid_t child, int& status, const Deadline& deadline) {
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, deadline == kNoDeadline ? 0 : WNOHANG);
        if (ended == child) return true;
        if (ended == -1 && errno != EINTR) return true;  // not ours to wait for any more
        if (ended == 0) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// In the go-between after fork: only calls that are safe there. True when the program has not
// ended within the settle time.
bool StillRunningAfter(pid_t program, std::chrono::milliseconds settle) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long end = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + settle.count();
    for (;;) {
        int status = 0;
        if (::waitpid(program, &status, WNOHANG) == program) return false;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * 1000LL + now.tv_nsec / 1000000 >= end) return true;
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void KillGroupAndReap(pid_t child) {
    ::kill(-child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
}

}  // namespace

namespace {

// Starts the child as the options say, with outputPipe (when not -1) as its standard output.
// 0 when it did not start.
pid_t Spawn(const std::vector<std::string>& command, const SpawnOptions& options, int outputPipe) {
    if (command.empty() || command.front().empty()) return 0;
    SpawnFileActions actions;
    if (outputPipe != -1)
        posix_spawn_file_actions_adddup2(actions.get(), outputPipe, STDOUT_FILENO);
    if (options.quiet) {
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (!options.workingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(actions.get(), options.workingFolder.c_str()) != 0) {
        return 0;
    }
    if (options.handedDescriptor != -1) {
        posix_spawn_file_actions_adddup2(actions.get(), options.handedDescriptor,
                                         kHandedDescriptor);
    }
    SpawnAttributes attributes;
    if (options.timeLimit) {
        // A group of its own, so that what it starts in turn ends with it at the time limit.
        posix_spawnattr_setpgroup(attributes.get(), 0);
        posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    }

    const std::vector<char*> argv = ArgumentVector(command);
    const std::vector<std::string> given = EnvironmentWith(options.environment);
    std::vector<char*> environment = ArgumentVector(given);
    char** childEnvironment = options.environment.empty() ? environ : environment.data();
    pid_t child = 0;
    const int spawned = options.searchPath
                            ? posix_spawnp(&child, argv[0], actions.get(), attributes.get(),
                                           argv.data(), childEnvironment)
                            : posix_spawn(&child, argv[0], actions.get(), attributes.get(),
                                          argv.data(), childEnvironment);
    return spawned == 0 ? child : 0;
}

void SetOutcome(int status, SpawnResult& result) {
    if (WIFEXITED(status)) {
        result.outcome = SpawnResult::Outcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.outcome = SpawnResult::Outcome::Killed;
    }
}

}  // namespace

SpawnResult RunChild(const std::vector<std::string>& command, const SpawnOptions& options) {
    SpawnResult result;
    UniqueFd readEnd;
    UniqueFd writeEnd;
    if (options.captureOutput) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return result;
        readEnd = UniqueFd(ends[0]);
        writeEnd = UniqueFd(ends[1]);
    }
    const pid_t child = Spawn(command, options, options.captureOutput ? writeEnd.get() : -1);
    writeEnd.Close();
    if (child == 0) return result;

    const Deadline deadline = options.timeLimit ? Clock::now() + *options.timeLimit : kNoDeadline;
    int status = 0;
    const bool inTime =
        (!options.captureOutput || CollectOutput(readEnd.get(), result.output, deadline)) &&
        WaitForExit(child, status, deadline);
    if (!inTime) {
        KillGroupAndReap(child);
        result.outcome = SpawnResult::Outcome::TimedOut;
        return result;
    }
    SetOutcome(status, result);
    return result;
}

pid_t StartChild(const std::vector<std::string>& command, const SpawnOptions& options) {
    return Spawn(command, options, -1);
}

SpawnResult WaitForChild(pid_t child, std::optional<std::chrono::milliseconds> limit) {
    SpawnResult result;
    int status = 0;
    if (child == 0) return result;
    if (!WaitForExit(child, status, limit ? Clock::now() + *limit : kNoDeadline)) {
        result.outcome = SpawnResult::Outcome::TimedOut;
        return result;
    }
    SetOutcome(status, result);
    return result;
}

bool StartDetached(const std::vector<std::string>& command, std::chrono::milliseconds settle) {
    if (command.empty() || command.front().empty()) return false;
    const std::vector<char*> argv = ArgumentVector(command);
    // A go-between child starts the program and ends at once (or once it has watched the program
    // for the settle time); we reap it, and the program, now nobody's child but init's, runs on
    // after we are gone without leaving a zombie behind.
    const pid_t between = ::fork();
    if (between == -1) return false;
    if (between == 0) {
        const pid_t program = ::fork();
        if (program == 0) {
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(program != -1 && StillRunningAfter(program, settle) ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(between, &status, 0) == -1 && errno == EINTR) {
    }
    return settle.count() == 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

bool IsOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || program.empty()) return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty()) continue;
        if (::access((folder + "/" + std::string(program)).c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace mivo::platform
