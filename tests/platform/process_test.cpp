#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/text.hpp"
#include "platform/process.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::test {
namespace {

using platform::RunAndWait;
using platform::SplitCommandLine;
using Words = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
    const struct {
        std::string line;
        Words words;
    } cases[] = {
        // The composer's own form: a quoted program path, one blank, the city unquoted.
        {R"("C:\mivo\data\wmivo.exe" 福州)", {R"(C:\mivo\data\wmivo.exe)", "福州"}},
        {R"("C:\mivo\data\wmivo.exe" 福 州)", {R"(C:\mivo\data\wmivo.exe)", "福", "州"}},
        {R"("C:\mivo\data\wmivo.exe" )", {R"(C:\mivo\data\wmivo.exe)"}},
        {R"("C:\My Files\a.exe")", {R"(C:\My Files\a.exe)"}},
        // The program's word ignores backslashes and ends at the closing quote.
        {R"("C:\dir\"x y)", {R"(C:\dir\)", "x", "y"}},
        {R"(prog.exe   a	b)", {"prog.exe", "a", "b"}},
        // Later words: quotes group, backslashes count only before a quote.
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a"b c"d)", {"p", "ab cd"}},
        {R"(p "" x)", {"p", "", "x"}},
        {R"(p a\\b \\)", {"p", R"(a\\b)", R"(\\)"}},
        {R"(p a\"b)", {"p", R"(a"b)"}},
        {R"(p a\\"b c")", {"p", R"(a\b c)"}},
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p "a""b")", {"p", R"(a"b)"}},
        {R"(p """a)", {"p", R"("a)"}},
        {"p \"unclosed quote", {"p", "unclosed quote"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
    }
}

class RunAndWaitTest : public ::testing::Test {
  protected:
    // The recording child's path, quoted the way the composer quotes the fetcher's.
    std::string QuotedChild() const {
        return "\"" + PathToUtf8(TestProgram("mivo_weather_child")) + "\"";
    }

    // What the child recorded: its folder, then its arguments.
    Words Recorded(const std::filesystem::path& folder) const {
        const auto record = folder / "recorded.txt";
        if (!std::filesystem::exists(record)) return {};
        Words lines;
        std::istringstream text(ReadBytes(record));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    TempDir temp_;
};

TEST_F(RunAndWaitTest, ChildGetsTheWordsOfTheCommandLineAndTheWorkingFolder) {
    const auto folder = temp_ / "工作 目录";
    std::filesystem::create_directories(folder);
    RunAndWait(QuotedChild() + " 福 州 \"a b\"", folder);
    const Words recorded = Recorded(folder);
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(PathFromUtf8(recorded[0]), std::filesystem::canonical(folder));
    EXPECT_EQ(Words(recorded.begin() + 1, recorded.end()), (Words{"福", "州", "a b"}));
}

// On Windows the child splits its command line itself (CommandLineToArgvW); on Linux it gets
// the words SplitCommandLine made. Either way the child must see what SplitCommandLine says.
TEST_F(RunAndWaitTest, ChildSeesTheWordsSplitCommandLineGives) {
    for (const std::string tail :
         {R"(a"b c"d)", R"("" x)", R"(a\\"b c" \ e\"f)", R"("a""b" """c)", "\t 福\t州 "}) {
        const std::string line = QuotedChild() + " " + tail;
        std::filesystem::remove(temp_ / "recorded.txt");
        RunAndWait(line, temp_.Path());
        const Words recorded = Recorded(temp_.Path());
        ASSERT_FALSE(recorded.empty()) << tail;
        const Words split = SplitCommandLine(line);
        EXPECT_EQ(Words(recorded.begin() + 1, recorded.end()),
                  Words(split.begin() + 1, split.end()))
            << tail;
    }
}

TEST_F(RunAndWaitTest, ReturnsOnlyOnceTheChildHasEnded) {
    RunAndWait(QuotedChild() + " slow", temp_.Path());
    EXPECT_EQ(Recorded(temp_.Path()).size(), 2u) << "the child had not finished";
}

TEST_F(RunAndWaitTest, ReturnsAtOnceWhenTheProgramCannotStart) {
    const auto started = std::chrono::steady_clock::now();
    RunAndWait("\"" + PathToUtf8(temp_ / "no such program.exe") + "\" 福州", temp_.Path());
    RunAndWait(QuotedChild() + " x", temp_ / "no such folder");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(Recorded(temp_.Path()).empty());
}

// A started program that still runs is ended, and is gone before End returns: this one would
// write its record after three seconds. One that has ended, or never started, is left as it is.
TEST_F(RunAndWaitTest, EndEndsAProgramThatStillRunsAndOnlyThat) {
    platform::StartedProgram running =
        platform::StartProgram(QuotedChild() + " hang", temp_.Path());
    // Until it has begun (Wine takes a while to start a program), so that it is seen ended mid-way.
    for (int wait = 0; wait < 600 && !std::filesystem::exists(temp_ / "started.txt"); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(std::filesystem::exists(temp_ / "started.txt"));
    const auto ending = std::chrono::steady_clock::now();
    EXPECT_TRUE(running.End());
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(3));
    EXPECT_FALSE(running.End()) << "ended twice";
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(Recorded(temp_.Path()).empty()) << "the program went on after End";

    const TempDir quick;
    platform::StartedProgram ended = platform::StartProgram(QuotedChild() + " x", quick.Path());
    ended.Wait();
    EXPECT_FALSE(ended.End());
    EXPECT_EQ(Recorded(quick.Path()).size(), 2u);
    const TempDir unwaited;
    platform::StartedProgram finishedUnwaited =
        platform::StartProgram(QuotedChild() + " y", unwaited.Path());
    for (int wait = 0; wait < 600 && Recorded(unwaited.Path()).size() < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(finishedUnwaited.End()) << "a program that had ended by itself";

    platform::StartedProgram neverStarted = platform::StartProgram(
        "\"" + PathToUtf8(temp_ / "no such program.exe") + "\"", temp_.Path());
    EXPECT_FALSE(neverStarted.End());
}

}  // namespace
}  // namespace mivo::test
