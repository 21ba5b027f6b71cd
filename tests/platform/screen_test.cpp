// The screen size the wallpaper is made for: Wine's null display on Windows; on Linux a real
// X server (Xvfb) of a chosen size, and the headless size without any display.
#include <gtest/gtest.h>

#include "platform/screen.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#endif

namespace mivo::platform {
namespace {

#ifdef _WIN32

TEST(Screen, WinesNullDisplayIs1024By768) {
    const ScreenSize size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
}

#else

// An Xvfb server of the given size on a display number it picks itself; ended with the test.
class VirtualDisplay {
  public:
    VirtualDisplay(int width, int height) {
        int ends[2];
        if (::pipe(ends) != 0) return;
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
        while (length < sizeof buffer - 1) {
            const ssize_t got = ::read(ends[0], buffer + length, 1);
            if (got <= 0 || buffer[length] == '\n') break;
            ++length;
        }
        ::close(ends[0]);
        if (length > 0) name_ = ":" + std::string(buffer, length);
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(Screen, SizeOfTheXDisplay) {
    VirtualDisplay display(1280, 720);
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    const ScreenSize size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1280);
    EXPECT_EQ(size.height, 720);
}

TEST(Screen, HeadlessWithoutADisplay) {
    ::setenv("DISPLAY", ":4711", 1);  // no server there
    ScreenSize size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1920);
    EXPECT_EQ(size.height, 1080);
    ::unsetenv("DISPLAY");
    size = PrimaryScreenSize();
    EXPECT_EQ(size.width, 1920);
    EXPECT_EQ(size.height, 1080);
}

#endif

}  // namespace
}  // namespace mivo::platform
