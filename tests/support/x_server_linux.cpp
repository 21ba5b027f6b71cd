/*
 * Runs an X server as a child process, learns its display number through a pipe, and runs clients
 * against it. Start launches server and clients alike, and Wait collects their exit codes. A
 * server that does not start leaves the name empty instead of throwing, so callers check Name();
 * RunClient then returns false.
 */
#include "tests/support/x_server_linux.hpp"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mivo::test {
namespace {

// Starts the command with its output discarded; the child keeps keepOpen, every other
// descriptor the test holds is closed on exec.
pid_t Start(const std::vector<std::string>& command, int keepOpen,
            const std::string& display = "") {
    const pid_t pid = ::fork();
    // The parent leaves here, also with -1 when fork failed; the rest runs in the child.
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // Cleared in the child alone, so the parent's descriptor stays close-on-exec for later
    // children.
    if (keepOpen >= 0) ::fcntl(keepOpen, F_SETFD, 0);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, which RunClient takes as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

XServer::XServer(std::vector<std::string> command) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // Goes right behind the program name, so the command must not be empty: descriptor 6 gives
    // "Xvfb -displayfd 6 -screen ...".
    command.insert(command.begin() + 1, {"-displayfd", std::to_string(ends[1])});
    // The parent's writing end is closed right after this, or the read below would never see the
    // end of the pipe when the server fails.
    pid_ = Start(command, ends[1]);
    ::close(ends[1]);
    // The server writes its display number once it accepts connections; the pipe closes without
    // one when it could not start.
    std::string number;
    char c = 0;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    if (!number.empty()) name_ = ":" + number;
}

XServer::~XServer() {
    // Without a server pid_ is -1, and kill would then signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    Wait(pid_);
}

bool XServer::RunClient(const std::vector<std::string>& command) const {
    if (name_.empty()) return false;
    const pid_t pid = Start(command, -1, name_);
    // The check comes first because waiting for -1 would collect any child, the server included.
    return pid > 0 && Wait(pid) == 0;
}

std::vector<std::string> XvfbCommand(int width, int height) {
    return {"Xvfb",      "-screen",
            "0",         std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten", "tcp"};
}

std::vector<std::string> XvncCommand(int width, int height) {
    return {"Xvnc",
            "-geometry",
            std::to_string(width) + "x" + std::to_string(height),
            "-SecurityTypes",
            "None",
            "-localhost",
            "-rfbport",
            "-1",
            "-nolisten",
            "tcp"};
}

}  // namespace mivo::test
