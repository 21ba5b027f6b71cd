#include "platform/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux_fd.hpp"
#include "platform/spawn_linux.hpp"

namespace mivo::platform {
namespace {

// The variable that tells a started program which of its descriptors leads back to its starter:
// a socket whose one byte announces the result (a socket, not a pipe: a starter gone by then
// costs the program no SIGPIPE).
constexpr const char* kResultChannel = "MIVO_RESULT_CHANNEL";

// The way back to this program's starter, taken before anything of the program runs: the variable
// goes from the environment and the descriptor is closed at every exec, so no program this one
// starts can announce in its name. -1 when there is none (not started by StartProgram).
int TakeChannelToStarter() {
    const char* value = std::getenv(kResultChannel);
    if (value == nullptr) return -1;
    const bool ours = std::string(value) == std::to_string(kHandedDescriptor);
    ::unsetenv(kResultChannel);
    struct stat status {};
    if (!ours || ::fstat(kHandedDescriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) return -1;
    ::fcntl(kHandedDescriptor, F_SETFD, FD_CLOEXEC);
    return kHandedDescriptor;
}

int channelToStarter = TakeChannelToStarter();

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
    UniqueFd result;  // the announcement's socket; closed once the child has closed its end
    bool announced = false;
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

bool StartedProgram::WaitForResult(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (impl_->child == 0 || impl_->announced) return true;
        if (WaitForChild(impl_->child, std::chrono::milliseconds(0)).outcome !=
            SpawnResult::Outcome::TimedOut) {
            impl_->child = 0;
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // The socket is watched in short steps, so that a child that ends without a word is seen
        // as well.
        const int step = static_cast<int>(std::min<long long>(left.count(), 20));
        if (!impl_->result) {
            ::poll(nullptr, 0, step);
            continue;
        }
        pollfd ready{impl_->result.get(), POLLIN, 0};
        if (::poll(&ready, 1, step) <= 0) continue;
        char announced = 0;
        const ssize_t count = ::read(impl_->result.get(), &announced, 1);
        if (count == 1) {
            impl_->announced = true;
            return true;
        }
        if (count < 0 && errno == EINTR) continue;
        impl_->result.Close();  // closed without a word: its end is waited for
    }
}

void StartedProgram::Wait() {
    WaitForChild(impl_->child);
    impl_->child = 0;
}

StartedProgram StartProgram(std::string_view commandLine,
                            const std::filesystem::path& workingFolder) {
    auto impl = std::make_unique<StartedProgram::Impl>();
    SpawnOptions options = ProgramByPath(workingFolder);
    int ends[2];
    UniqueFd handed;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        impl->result = UniqueFd(ends[0]);
        // Above the numbers the child's own descriptors take, so that its copy is a move.
        handed = UniqueFd(::fcntl(ends[1], F_DUPFD_CLOEXEC, 10));
        ::close(ends[1]);
        if (handed) {
            options.handedDescriptor = handed.get();
            options.environment = {std::string(kResultChannel) + "=" +
                                   std::to_string(kHandedDescriptor)};
        } else {
            impl->result.Close();
        }
    }
    impl->child = StartChild(SplitCommandLine(commandLine), options);
    return StartedProgram(std::move(impl));
}

void AnnounceResultToStarter() {
    if (channelToStarter == -1) return;
    const char announced = '1';
    while (::send(channelToStarter, &announced, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    ::close(channelToStarter);
    channelToStarter = -1;
}

void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder) {
    RunChild(SplitCommandLine(commandLine), ProgramByPath(workingFolder));
}

}  // namespace mivo::platform
