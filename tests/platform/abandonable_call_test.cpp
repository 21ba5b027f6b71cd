// A call made where the run can leave it. A FIFO stands for a file server that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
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

}  // namespace
}  // namespace mivo::platform
