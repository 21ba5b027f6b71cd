/*
 * Checks the watchdog with real sleeps: its callback runs while the arming thread is blocked, and
 * disarming or destroying it cancels the deadline. The counter is atomic because the callback can
 * run on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fetcher/watchdog.hpp"

namespace mivo::fetcher {
namespace {

using namespace std::chrono_literals;

TEST(Watchdog, FiresOnceTheIntervalHasPassedWhileTheArmingThreadIsBusy) {
    std::atomic<int> fired{0};
    Watchdog watchdog([&] { ++fired; });
    const auto start = std::chrono::steady_clock::now();
    watchdog.Arm(100ms);
    std::this_thread::sleep_for(400ms);  // the blocked download
    EXPECT_EQ(fired, 1);
    watchdog.Disarm();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST(Watchdog, DisarmedOrDestroyedBeforeTheDeadlineItNeverFires) {
    std::atomic<int> fired{0};
    {
        Watchdog watchdog([&] { ++fired; });
        watchdog.Arm(200ms);
        watchdog.Disarm();
        // Still armed when the scope ends, so the destructor has to cancel this one.
        watchdog.Arm(200ms);
    }
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace mivo::fetcher
