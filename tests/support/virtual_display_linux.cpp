/*
 * Starts Xvfb as a child process and blocks until it reports its display number through a pipe or
 * closes that pipe. The destructor asks it to end and waits for it.
 */
#include "tests/support/virtual_display_linux.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mivo::test {

VirtualDisplay::VirtualDisplay(int width, int height) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    // The child inherits the writing end under the same number, so the number can be passed as
    // text.
    const std::string fd = std::to_string(ends[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ends[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    // Xvfb writes its display number once it accepts connections.
    char buffer[32] = {};
    std::size_t length = 0;
    // Reads up to the line break, so "99" becomes ":99". A pipe that closes without a byte leaves
    // the name empty.
    while (length < sizeof buffer - 1) {
        const ssize_t got = ::read(ends[0], buffer + length, 1);
        if (got <= 0 || buffer[length] == '\n') break;
        ++length;
    }
    ::close(ends[0]);
    if (length > 0) name_ = ":" + std::string(buffer, length);
}

VirtualDisplay::~VirtualDisplay() {
    // kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

}  // namespace mivo::test
