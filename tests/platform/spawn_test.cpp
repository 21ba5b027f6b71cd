// The Linux child-process starter every Linux backend uses: real children run through /bin/sh
// scripts the tests write, so each case shows what the child saw and how it ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

#include "common/text.hpp"
#include "platform/spawn_linux.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using namespace std::chrono_literals;
using Outcome = SpawnResult::Outcome;

// Writes an executable shell script.
std::filesystem::path WriteScript(const std::filesystem::path& path, const std::string& body) {
    // The script is started by its path, so the first line has to name the interpreter.
    test::WriteBytes(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// PATH with a folder of the test's own in front, for as long as the object lives.
class PathPrefix {
  public:
    // setenv changes the environment of the whole test process. The old entries stay behind the
    // new folder, so PATH "/usr/bin" becomes "<folder>:/usr/bin" and the scripts still find sleep
    // and touch.
    explicit PathPrefix(const std::filesystem::path& folder) {
        const char* path = std::getenv("PATH");
        // The value is copied before setenv, which may invalidate the pointer getenv returned. An
        // unset PATH is saved as empty text, as a string cannot be made from null.
        saved_ = path != nullptr ? path : "";
        ::setenv("PATH", (folder.string() + ":" + saved_).c_str(), 1);
    }
    ~PathPrefix() { ::setenv("PATH", saved_.c_str(), 1); }
    // A copy would put the old PATH back when it ended, while the first object still counts on its
    // folder.
    PathPrefix(const PathPrefix&) = delete;
    PathPrefix& operator=(const PathPrefix&) = delete;

  private:
    std::string saved_;
};

SpawnOptions Capturing() {
    SpawnOptions options;
    options.captureOutput = true;
    return options;
}

TEST(RunChild, ExitCodeArgumentsAndOutputWithoutAShell) {
    test::TempDir dir;
    // printf repeats its format for each argument, so a bar closes each one: "a b" split at the
    // blank would show as "a|b|". Exit code 3 differs from both success and the -1 of a child that
    // did not start.
    const auto script = WriteScript(dir / "echo-args", R"(printf '%s|' "$@"; exit 3)");
    // Quotes, blanks and a semicolon reach the child as they are: no shell splits or runs them.
    const SpawnResult result =
        RunChild({script.string(), "a b", "\"q\"", "; touch pwned", "$HOME"}, Capturing());
    EXPECT_EQ(result.outcome, Outcome::Exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.ExitedWithZero());
    EXPECT_EQ(result.output, "a b|\"q\"|; touch pwned|$HOME|");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(RunChild, WorkingFolderAndQuietStreams) {
    test::TempDir dir;
    // cat copies its input until the end, so an inherited input could hold the script up or add
    // text. The noise goes to the error stream and must be absent from the captured output.
    const auto script = WriteScript(dir / "where", "pwd; cat; echo noise >&2; exit 0");
    SpawnOptions options = Capturing();
    options.workingFolder = dir.Path();
    options.quiet = true;  // cat reads /dev/null and ends at once
    const SpawnResult result = RunChild({script.string()}, options);
    EXPECT_TRUE(result.ExitedWithZero());
    // The shell reports its folder with symbolic links resolved, so the expected path is resolved
    // as well.
    EXPECT_EQ(result.output, std::filesystem::canonical(dir.Path()).string() + "\n");
}

TEST(RunChild, ProgramNamesAreLookedUpOnPathUnlessTold) {
    test::TempDir dir;
    WriteScript(dir / "mivo-test-helper", "echo found");
    const PathPrefix path(dir.Path());
    EXPECT_EQ(RunChild({"mivo-test-helper"}, Capturing()).output, "found\n");

    SpawnOptions byPath = Capturing();
    // The helper's folder is still first on PATH and "/" holds no such file, so a start here could
    // only come from a PATH lookup.
    byPath.searchPath = false;
    byPath.workingFolder = "/";  // a bare name then means a file in the working folder
    EXPECT_EQ(RunChild({"mivo-test-helper"}, byPath).outcome, Outcome::NotStarted);
}

TEST(RunChild, WhatCannotStartSaysSo) {
    test::TempDir dir;
    test::WriteBytes(dir / "not-executable", "#!/bin/sh\nexit 0\n");
    SpawnOptions inMissingFolder;
    inMissingFolder.workingFolder = dir / "missing";
    // Each case fails for a reason of its own: no command at all, an empty name, a name not on
    // PATH, a file without the execute permission, and an existing program whose working folder is
    // missing.
    const struct {
        std::vector<std::string> command;
        SpawnOptions options;
    } cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"mivo-no-such-program-anywhere"}, {}},
        {{(dir / "not-executable").string()}, {}},
        {{"/bin/true"}, inMissingFolder},
    };
    for (const auto& c : cases) {
        const SpawnResult result = RunChild(c.command, c.options);
        EXPECT_EQ(result.outcome, Outcome::NotStarted) << (c.command.empty() ? "" : c.command[0]);
        // A real exit code lies between 0 and 255, so -1 cannot be mistaken for one.
        EXPECT_EQ(result.exitCode, -1);
    }
}

TEST(RunChild, ASignalIsNoExit) {
    test::TempDir dir;
    // $$ is the process id of the script's own shell, so the script ends itself by the signal and
    // has no exit code to report.
    const auto script = WriteScript(dir / "killed", "kill -TERM $$");
    EXPECT_EQ(RunChild({script.string()}).outcome, Outcome::Killed);
}

// The limit holds whether the child keeps its output open or not, and it ends what the child
// started too: the grandchild's "late" never arrives.
TEST(RunChild, TimeLimitKillsTheChildAndWhatItStarted) {
    test::TempDir dir;
    const auto marker = dir / "late";
    // The background part inherits the script's output, so killing the script alone would leave
    // that output open. The last sleep of 30 s is far beyond the 5 s bound below, so a return in
    // time means the script was stopped and did not finish.
    const auto script = WriteScript(
        dir / "slow", "(sleep 2; touch '" + marker.string() + "') & echo started; sleep 30");
    for (const bool capture : {true, false}) {
        SpawnOptions options;
        options.captureOutput = capture;
        options.timeLimit = 300ms;
        const auto start = std::chrono::steady_clock::now();
        const SpawnResult result = RunChild({script.string()}, options);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, Outcome::TimedOut) << capture;
        EXPECT_GE(elapsed, 300ms) << capture;
        EXPECT_LT(elapsed, 5s) << capture;
        if (capture) {
            // What the child wrote before it was killed is still handed over.
            EXPECT_EQ(result.output, "started\n");
        }
    }
    // The second round's grandchild would create the marker 2 s after its start. At least 300 ms
    // of that have passed when RunChild returns, so 2.5 s more reaches 2.8 s, past the moment for
    // both rounds.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunChild, ChildWithinItsTimeLimitEndsNormally) {
    SpawnOptions options = Capturing();
    options.timeLimit = 10s;
    const SpawnResult result = RunChild({"/bin/sh", "-c", "echo quick; exit 4"}, options);
    EXPECT_EQ(result.outcome, Outcome::Exited);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.output, "quick\n");
}

TEST(StartDetached, ReturnsAtOnceAndTheProgramRunsOn) {
    test::TempDir dir;
    const auto marker = dir / "ran";
    const auto script =
        WriteScript(dir / "detached", "sleep 1; printf '%s' \"$1\" > '" + marker.string() + "'");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StartDetached({script.string(), "福州 a b"}));
    // The script sleeps for 1 s first, so a return within 900 ms cannot have waited for its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    // The wait ends as soon as the marker appears and gives up after 100 rounds of 100 ms, about
    // 10 s.
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    // The shell's redirection creates the file before printf fills it, so a marker that exists may
    // still be empty for a moment.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(test::ReadBytes(marker), "福州 a b");
}

TEST(StartDetached, WithASettleTimeTellsAProgramThatEndedAtOnce) {
    test::TempDir dir;
    // exec turns the shell itself into sleep, so the started process is the one that lives for 2
    // s, well past the settle time of 300 ms.
    const auto stays = WriteScript(dir / "stays", "exec sleep 2");
    const auto ends = WriteScript(dir / "ends", "exit 0");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StartDetached({stays.string()}, 300ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    // Exit code 0 does not help: ending within the settle time is what counts as a failed start.
    EXPECT_FALSE(StartDetached({ends.string()}, 300ms));
    EXPECT_FALSE(StartDetached({(dir / "missing").string()}, 300ms));
}

TEST(IsOnPath, FindsExecutableFilesOnly) {
    test::TempDir dir;
    WriteScript(dir / "helper", "exit 0");
    test::WriteBytes(dir / "not-executable", "text");
    const PathPrefix path(dir.Path());
    EXPECT_TRUE(IsOnPath("helper"));
    EXPECT_FALSE(IsOnPath("not-executable"));
    EXPECT_FALSE(IsOnPath("no-such-helper-anywhere"));
    // Joined to a PATH folder, an empty name would mean the folder itself, which is no program.
    EXPECT_FALSE(IsOnPath(""));
}

}  // namespace
}  // namespace mivo::platform
