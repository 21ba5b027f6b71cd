// A call made where the run can leave it. A FIFO stands for a file server that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
#include <sys/stat.h>
#endif

#include "platform/abandonable_call.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using namespace std::chrono_literals;

// The answer of a call made where the run can leave it; nothing for one that throws, and (Linux,
// where a child process makes it) nothing at the limit for one that hangs, at once.
TEST(CallAbandonably, AnswersAndLeavesACallThatHangs) {
    EXPECT_EQ(CallAbandonably(5s, [] { return std::string("42\0x", 4); }), std::string("42\0x", 4));
    EXPECT_FALSE(CallAbandonably(5s, []() -> std::string { throw 1; }));
#ifndef _WIN32
    test::TempDir folder;
    const auto fifo = folder.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CallAbandonably(
        300ms, [fifo] { return std::string(std::ifstream(fifo).is_open() ? "opened" : "not"); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
#endif
}

#ifdef _WIN32
// Windows: the calls run on one thread. A call left at its limit keeps it: later calls give
// nothing at once, and CallLeftBehind says so until it has come back; then the thread serves
// again. Its synchronous I/O is cancelled at the limit, so a read the system can end (a pipe's)
// comes back at once instead of when its writer writes.
TEST(CallAbandonably, ACallLeftAtItsLimitKeepsTheThreadUntilItComesBack) {
    const auto comeBack = [] {
        for (int look = 0; look < 100 && CallLeftBehind(); ++look) {
            std::this_thread::sleep_for(20ms);
        }
        return !CallLeftBehind();
    };
    EXPECT_FALSE(CallAbandonably(200ms, [] {
        Sleep(1500);
        return std::string("late");
    }));
    EXPECT_TRUE(CallLeftBehind());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CallAbandonably(5s, [] { return std::string("while it is away"); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
    EXPECT_TRUE(comeBack());
    EXPECT_EQ(CallAbandonably(5s, [] { return std::string("again"); }), "again");

    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
    EXPECT_FALSE(CallAbandonably(200ms, [reading] {
        char byte = 0;
        DWORD count = 0;
        const bool read = ReadFile(reading, &byte, 1, &count, nullptr) != FALSE;
        return std::string(read ? "read" : "cancelled");
    }));
    const auto cancelled = std::chrono::steady_clock::now();
    const bool cameBack = comeBack();
    std::cout << "a pipe's read cancelled at the limit came back: "
              << (cameBack
                      ? "yes, after " +
                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - cancelled)
                                               .count()) +
                            " ms"
                      : std::string("no"))
              << "\n";
    EXPECT_TRUE(cameBack);
    // A read that did not come back ends with its writer.
    CloseHandle(writing);
    EXPECT_TRUE(comeBack());
    CloseHandle(reading);
}
#endif

}  // namespace
}  // namespace mivo::platform
