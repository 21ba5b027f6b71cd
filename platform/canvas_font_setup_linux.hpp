#pragma once
// A speed device of the Linux canvas: reads the system's font configuration on a thread of its own
// while the background is drawn. The first text would otherwise wait for it (tens of milliseconds
// of parsing and font cache loading).

#include <thread>

namespace mivo::platform {

class FontSetup {
  public:
    // Starts the thread; without a thread to be had, the first text reads the configuration.
    FontSetup() noexcept;
    // Returns once the configuration is read (at once when no thread was started).
    void Await();

  private:
    std::jthread thread_;
};

}  // namespace mivo::platform
