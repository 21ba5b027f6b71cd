#pragma once
// A real X server for a test (Xvfb, Xvnc), on a display number it picks itself; ended with the
// test.

#include <string>
#include <vector>

#include <sys/types.h>

namespace mivo::test {

class XServer {
  public:
    // The server's command without a display number: -displayfd is added.
    explicit XServer(std::vector<std::string> command);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N" once the server accepts connections; empty when it did not start.
    const std::string& Name() const { return name_; }

    // Runs an X client (xrandr, ...) on this display; true when it ends with exit code 0.
    bool RunClient(const std::vector<std::string>& command) const;

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// Xvfb with one screen of this size.
std::vector<std::string> XvfbCommand(int width, int height);

// Xvnc with a screen of this size, which takes RandR monitors set up by xrandr --setmonitor;
// no listening socket but its own local one.
std::vector<std::string> XvncCommand(int width, int height);

}  // namespace mivo::test
