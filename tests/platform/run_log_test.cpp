#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <vector>

#include "common/about.hpp"
#include "common/text.hpp"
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

// Parts may come from files customers wrote: each stays one line of bounded length, without the
// control characters (a NUL included) a forged file may hold.
TEST(RunLog, APartIsCutAndHoldsNoControlCharacters) {
    RunLogLine line("wmivo");
    line.Add(std::string("holder PC\0\x1b[2J\x7f", 15));
    line.Add(std::string(300 * 1024, 'n'));
    line.Add(std::string(kRunLogPartLimit - 1, 'a') + "中");  // cut before the character
    const std::string text = line.Text(0);
    EXPECT_NE(text.find(": holder PC  [2J ;"), std::string::npos) << text.substr(0, 80);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find(" " + std::string(kRunLogPartLimit, 'n') + "...;"), std::string::npos);
    EXPECT_NE(text.find(" " + std::string(kRunLogPartLimit - 1, 'a') + "...;"), std::string::npos);
    EXPECT_LT(text.size(), 3 * kRunLogPartLimit + 200);
}

#ifndef _WIN32
// The first computer makes the logs folder; every other one, under another user, must be able
// to write there. A link in the folder's place is not written through.
TEST(RunLog, TheSharedLogsFolderIsOpenToEveryComputerAndNeverALink) {
    test::TempDir share;
    const mode_t before = ::umask(022);
    EXPECT_TRUE(AppendSharedRunLogLine(share.Path(), "PC-01", "a line", std::chrono::seconds(5)));
    ::umask(before);
    const auto perms = std::filesystem::status(share / "logs").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::all);
    EXPECT_NE(perms & std::filesystem::perms::sticky_bit, std::filesystem::perms::none);
    EXPECT_EQ(test::ReadBytes(share / "logs" / "PC-01.log"), "a line\n");

    test::TempDir elsewhere;
    test::TempDir linked;
    std::filesystem::create_directory_symlink(elsewhere.Path(), linked / "logs");
    EXPECT_FALSE(AppendSharedRunLogLine(linked.Path(), "PC-01", "a line", std::chrono::seconds(5)));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}
#endif

TEST(RunLog, SharedLogNamesKeepEveryCharacterAFileNameMayHold) {
    const struct {
        std::string computer;
        const char* name;
    } cases[] = {
        {"PC-07", "PC-07.log"},
        {"网吧07", "网吧07.log"},
        {"酒店07", "酒店07.log"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.log"},
        {std::string("x\0y\n", 4), "x_y_.log"},
        {"pc.", "pc_.log"},
        {"CON", "_CON.log"},
        {"com1.x", "_com1.x.log"},
        {"", "_.log"},
        {std::string(300 * 1024, 'z'), nullptr},
    };
    for (const auto& c : cases) {
        const auto path = SharedRunLogIn("share", c.computer);
        EXPECT_EQ(path.parent_path(), std::filesystem::path("share") / "logs");
        const std::string name = PathToUtf8(path.filename());
        if (c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        } else {
            EXPECT_EQ(name, std::string(kSharedLogNameLimit, 'z') + ".log");
        }
    }
}

}  // namespace
}  // namespace mivo::platform
