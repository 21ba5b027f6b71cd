// Calls bounded in time: a call that hangs is given up on, and a worker whose call hangs answers
// nothing more, at once. A FIFO stands for a file server that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/bounded_call.hpp"
#include "tests/support/test_support.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mivo {
namespace {

using namespace std::chrono_literals;

// A FIFO opened for reading waits for a writer: the caller does not.
TEST(CallWithin, GivesUpOnACallThatHangs) {
    test::TempDir folder;
    const auto fifo = folder.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto opened = CallWithin(300ms, [fifo] { return std::ifstream(fifo).is_open(); });
    EXPECT_FALSE(opened.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(CallWithin(2s, [] { return 42; }), 42);
    // Lets the abandoned reader go.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
}

}  // namespace
}  // namespace mivo
#endif
