/*
 * Calls onFire_ on its own thread unless Disarm comes before the deadline. Disarm joins that
 * thread, so it waits for a running onFire_ and must not be called from inside it.
 */
#include "fetcher/watchdog.hpp"

namespace mivo::fetcher {

Watchdog::Watchdog(std::function<void()> onFire) : onFire_(std::move(onFire)) {}

Watchdog::~Watchdog() { Disarm(); }

void Watchdog::Arm(std::chrono::milliseconds interval) {
    Disarm();
    const auto deadline = std::chrono::steady_clock::now() + interval;
    {
        const std::lock_guard lock(mutex_);
        disarmed_ = false;
    }
    thread_ = std::thread([this, deadline] { Wait(deadline); });
}

void Watchdog::Disarm() {
    {
        const std::lock_guard lock(mutex_);
        disarmed_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Watchdog::Wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wake-ups and also catches a Disarm that came before this wait
    // began.
    if (changed_.wait_until(lock, deadline, [this] { return disarmed_; })) return;
    lock.unlock();
    onFire_();
}

}  // namespace mivo::fetcher
