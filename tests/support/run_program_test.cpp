/*
 * Checks RunProgram against a small child program: how a failure, a quiet run and a run past its
 * time limit are reported.
 */
#include <gtest/gtest.h>

#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::test {
namespace {

TEST(RunProgram, ReportsTheErrorAndItsTitleAndTheExitCode) {
    // The blank and the Chinese characters show whether quoting and encoding survive the trip.
    const auto run = RunProgram(TestProgram("mivo_test_child"), {"fail", "two words", "福州"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    // ASSERT stops the test here, before an empty list is indexed.
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_EQ(run.errorTexts[0], "fail|two words|福州.");
    EXPECT_EQ(run.errorTitles[0], "mivo_test_child");
}

TEST(RunProgram, CleanRunReportsNothing) {
    const auto run = RunProgram(TestProgram("mivo_test_child"), {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errorTexts.empty());
}

TEST(RunProgram, KillsARunThatOutlivesItsTimeout) {
    ProgramOptions options;
    options.timeout = std::chrono::milliseconds(700);
    const auto run = RunProgram(TestProgram("mivo_test_child"), {"sleep"}, options);
    EXPECT_TRUE(run.timedOut);
    // Far above 700 ms, so a slow machine does not fail the test.
    EXPECT_LT(run.elapsed, std::chrono::seconds(10));
}

}  // namespace
}  // namespace mivo::test
