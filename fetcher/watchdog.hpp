#pragma once
// A deadline kept on a thread of its own, so that it fires even while the thread that armed it is
// blocked in a download that never finishes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mivo::fetcher {

class Watchdog {
  public:
    // onFire runs on the watchdog's thread when the deadline passes before Disarm.
    explicit Watchdog(std::function<void()> onFire);
    ~Watchdog();  // disarms
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts counting interval from now; arming again restarts the count.
    void Arm(std::chrono::milliseconds interval);
    void Disarm();

  private:
    void Wait(std::chrono::steady_clock::time_point deadline);

    std::function<void()> onFire_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool disarmed_ = false;
    std::thread thread_;
};

}  // namespace mivo::fetcher
