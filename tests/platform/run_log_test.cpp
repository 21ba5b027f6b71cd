/*
 * Checks the run log from raw file to finished line: appending with a move of the full file,
 * letting one line per run through, and building that line's text. The cases work in temporary
 * folders and compare the bytes on disk, so line ends count too. A separate table checks which ini
 * values turn error prompts off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/about.hpp"
#include "platform/run_log.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

TEST(RunLog, AppendsLinesAndMovesAFullLogToOneOlderGeneration) {
    test::TempDir dir;
    const auto log = dir / "mivo.log";
    const auto older = dir / "mivo.log.1";
    EXPECT_TRUE(AppendRunLogLine(log, "first"));
    EXPECT_TRUE(AppendRunLogLine(log, "second"));
    EXPECT_EQ(test::ReadBytes(log), "first\nsecond\n");

    // Just below the limit the log grows past it; once it has reached it, it moves.
    const std::string nearlyFull(kRunLogLimit - 1, 'x');
    // The size is tested before the append: a log of kRunLogLimit - 1 bytes still takes the 6
    // bytes of "third\n", which leaves it at kRunLogLimit + 5 and makes the next call move it.
    test::WriteBytes(log, nearlyFull);
    test::WriteBytes(older, "an older generation");
    EXPECT_TRUE(AppendRunLogLine(log, "third"));
    EXPECT_EQ(test::ReadBytes(log), nearlyFull + "third\n");
    EXPECT_EQ(test::ReadBytes(older), "an older generation");

    // The move replaces the older generation already there, so that text is lost.
    EXPECT_TRUE(AppendRunLogLine(log, "fourth"));
    EXPECT_EQ(test::ReadBytes(log), "fourth\n");
    EXPECT_EQ(test::ReadBytes(older), nearlyFull + "third\n");
}

TEST(RunLog, ALogThatCannotBeWrittenIsNoError) {
    test::TempDir dir;
    // A folder where the log should be: nothing can open it as a file.
    std::filesystem::create_directory(dir / "mivo.log");
    EXPECT_FALSE(AppendRunLogLine(dir / "mivo.log", "a line"));
    // A missing folder is not created for the log.
    EXPECT_FALSE(AppendRunLogLine(dir / "no folder" / "mivo.log", "a line"));
}

TEST(RunLog, OnlyTheFirstWriteOfARunIsWrittenAndTheLogOnlyOneSkipsTheSharedFolder) {
    test::TempDir dir;
    std::vector<std::string> shared;
    int linesMade = 0;
    // Write takes a callable, not a string, so linesMade, shared by reference, tells how many
    // lines were really built.
    auto line = [&linesMade](std::string text) {
        return [&linesMade, text] {
            ++linesMade;
            return text;
        };
    };

    RunLogOnce once(dir / "mivo.log",
                    [&shared](const std::string& text) { shared.push_back(text); });
    EXPECT_TRUE(once.Write(line("the error")));
    // The end of the run after its error, and a watchdog: neither line is even made.
    EXPECT_FALSE(once.Write(line("the end")));
    EXPECT_FALSE(once.Write(line("the watchdog"), RunLogOnce::Reach::LogOnly));
    EXPECT_EQ(test::ReadBytes(dir / "mivo.log"), "the error\n");
    EXPECT_EQ(shared, std::vector<std::string>{"the error"});
    EXPECT_EQ(linesMade, 1);

    RunLogOnce watchdogFirst(dir / "other.log",
                             [&shared](const std::string& text) { shared.push_back(text); });
    // As the first write of its own object a LogOnly line does reach the file, while shared keeps
    // the single entry from before.
    EXPECT_TRUE(watchdogFirst.Write(line("the watchdog"), RunLogOnce::Reach::LogOnly));
    EXPECT_EQ(test::ReadBytes(dir / "other.log"), "the watchdog\n");
    EXPECT_EQ(shared.size(), 1u);

    // Without a shared folder there is no writer to call.
    EXPECT_FALSE(RunLogOnce::SharedFolderLog({}, "PC01", std::chrono::milliseconds(10)));
    RunLogOnce local(dir / "local.log", RunLogOnce::SharedFolderLog({}, "PC01", {}));
    EXPECT_TRUE(local.Write(line("alone")));
    EXPECT_EQ(test::ReadBytes(dir / "local.log"), "alone\n");
}

TEST(RunLog, ErrorPromptsAreOffOnlyForZero) {
    const struct {
        const char* settings;
        bool wanted;
    } cases[] = {
        {nullptr, true},  // no settings file
        {"[mivo]\r\n城市=福州\r\n", true},
        {"[mivo]\r\n错误提示=\r\n", true},
        {"[mivo]\r\n错误提示=1\r\n", true},
        {"[mivo]\r\n错误提示=-1\r\n", true},
        {"[mivo]\r\n错误提示=no\r\n", true},
        {"[other]\r\n错误提示=0\r\n", true},
        {"[mivo]\r\n错误提示=0\r\n", false},
        {"[mivo]\r\n错误提示=0x0\r\n", false},
    };
    // Zero may also be spelled 0x0; an empty value, -1, a word or a zero in another section leaves
    // the prompts on.
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto settings = dir / "mivo.ini";
        if (c.settings != nullptr) test::WriteUtf16Text(settings, c.settings);
        EXPECT_EQ(ErrorPromptsWanted(settings), c.wanted) << (c.settings ? c.settings : "none");
    }
}

TEST(RunLog, LineHoldsTimeProgramVersionPartsTimeTakenAndExitCode) {
    RunLogLine line("mivodesk");
    line.Add("screen 1920x1080");
    line.Add("error: two\r\nlines");
    // The time stamp fills characters 0 to 18, so substr(19) starts at the blank before the
    // program name. The \r and the \n in the error become one blank each, which keeps the entry on
    // one line.
    const std::string text = line.Text(1);
    // 2026-12-15T10:21:07
    ASSERT_GT(text.size(), 20u);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(text[13], ':');
    EXPECT_TRUE(text.substr(19).starts_with(" mivodesk " + std::string(Version()) +
                                            ": screen 1920x1080; error: two  lines; "))
        << text;
    EXPECT_TRUE(text.ends_with(" s; exit 1")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace mivo::platform
