#pragma once
// A real X server for a test: Xvfb of a chosen size on a display number it picks itself, ended
// with the object.

#include <sys/types.h>

#include <string>

namespace mivo::test {

class VirtualDisplay {
  public:
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":<number>", empty when the server did not start.
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace mivo::test
