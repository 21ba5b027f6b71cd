#include "platform/abandonable_call.hpp"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux_fd.hpp"

namespace mivo::platform {
namespace {

constexpr int kAnswerFd = 3;

// In the child: nothing of the parent's files stays open but the answer's pipe (a run lock held
// through an inherited descriptor would outlive the run), and nothing reaches the parent's
// standard streams, which a waiting parent of its own may read to their end.
[[noreturn]] void AnswerInChild(int answer, const std::function<std::string()>& task) {
    const int moved = ::fcntl(answer, F_DUPFD, 10);
    const int nothing = ::open("/dev/null", O_RDWR);
    if (moved < 0 || nothing < 0) ::_exit(1);
    for (int fd = 0; fd < 3; ++fd) ::dup2(nothing, fd);
    ::dup2(moved, kAnswerFd);
    ::close_range(kAnswerFd + 1, ~0U, 0);
    std::string bytes;
    try {
        bytes = task();
    } catch (...) {
        ::_exit(1);
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::write(kAnswerFd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) ::_exit(1);
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Not exit(): the parent's handlers and buffers are the parent's.
    ::_exit(0);
}

}  // namespace

std::optional<std::string> CallAbandonably(std::chrono::milliseconds limit,
                                           const std::function<std::string()>& task) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) AnswerInChild(writing.get(), task);
    writing.Close();

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{reading.get(), POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) {
            // The child is stuck where no signal reaches it, or merely slow: it is killed, and
            // left. Its end is nobody's wait.
            ::kill(child, SIGKILL);
            return std::nullopt;
        }
        const ssize_t count = ::read(reading.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ::kill(child, SIGKILL);
            return std::nullopt;
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    // The answer is complete once the child has closed its end; it has ended then, or ends at
    // once. Only an answer of a child that exited with 0 counts.
    int status = 0;
    pid_t ended = 0;
    for (int look = 0; look < 200 && ended == 0; ++look) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) ::usleep(1000);
    }
    if (ended != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (ended == 0) ::kill(child, SIGKILL);
        return std::nullopt;
    }
    return bytes;
}

bool CallLeftBehind() { return false; }

}  // namespace mivo::platform
