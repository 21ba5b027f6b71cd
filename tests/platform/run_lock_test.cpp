// One run at a time per folder: the lock file's lock, taken, waited for and let go.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/run_lock.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using namespace std::chrono_literals;

TEST(RunLock, OneHolderAtATimeAndTheNextOneWaitsForIt) {
    const test::TempDir dir;
    const auto file = dir / "mivodesk.lock";
    std::optional<RunLock> first = RunLock::Take(file, 0ms);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Held());
    // Held: a run with no patience gives up at once, one with some waits it out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunLock::Take(file, 0ms));
    EXPECT_FALSE(RunLock::Take(file, 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    std::thread letGo([&first] {
        std::this_thread::sleep_for(300ms);
        first.reset();
    });
    const std::optional<RunLock> second = RunLock::Take(file, 10s);
    letGo.join();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->Held());
}

// No lock file to be had (no folder for it): the run goes on without one, as it always did.
TEST(RunLock, WithoutALockFileTheRunGoesOnUnlocked) {
    const test::TempDir dir;
    const std::optional<RunLock> lock = RunLock::Take(dir / "missing" / "mivodesk.lock", 0ms);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->Held());
}

}  // namespace
}  // namespace mivo::platform
