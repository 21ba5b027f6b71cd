#pragma once
// Starting child programs on Linux: an argument vector, never a shell. Only the Linux backends
// include this header.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace mivo::platform {

struct SpawnOptions {
    // A program name without a "/" is looked up on PATH; off, it is taken as a path.
    bool searchPath = true;
    // The child's current folder; empty: this process's.
    std::filesystem::path workingFolder;
    // The child's standard output is collected into SpawnResult::output instead of shared.
    bool captureOutput = false;
    // The child reads nothing (standard input is /dev/null) and its standard error is dropped.
    bool quiet = false;
    // After this the child, and whatever it started in its process group, is killed.
    std::optional<std::chrono::milliseconds> timeLimit;
    // A descriptor of this process that the child gets as kHandedDescriptor; -1: none.
    int handedDescriptor = -1;
    // "NAME=value" entries put into the child's environment, over any of the same name.
    std::vector<std::string> environment;
};

// The number a descriptor handed to a child (SpawnOptions::handedDescriptor) has there.
inline constexpr int kHandedDescriptor = 3;

struct SpawnResult {
    enum class Outcome {
        NotStarted,  // no such program, not executable, or the working folder is missing
        Exited,      // exitCode holds its exit code
        Killed,      // ended by a signal it did not ask for
        TimedOut,    // killed at the time limit
    };
    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    std::string output;  // with captureOutput: what it wrote to standard output

    bool ExitedWithZero() const { return outcome == Outcome::Exited && exitCode == 0; }
};

// Runs command[0] with the arguments command[1...] and this process's environment, and waits for
// it to end (or for the time limit).
SpawnResult RunChild(const std::vector<std::string>& command, const SpawnOptions& options = {});

// Starts command[0] as RunChild does and returns at once, without capturing its output or
// limiting its time: its process id for WaitForChild, 0 when it did not start.
pid_t StartChild(const std::vector<std::string>& command, const SpawnOptions& options = {});

// Waits for a child that StartChild started, and says how it ended. With a limit, a child still
// running when it has passed is left running: Outcome::TimedOut.
SpawnResult WaitForChild(pid_t child, std::optional<std::chrono::milliseconds> limit = {});

// Starts command[0] (looked up on PATH) and returns at once. The child is nobody's child but
// init's, so it runs on after we are gone and never stays behind as a zombie. False when no
// go-between process could be started; whether the program itself started is not known. With a
// settle time the go-between watches the program that long and it returns then: false also when
// the program has ended (or never started) by then, for a program that stays running as its job.
bool StartDetached(const std::vector<std::string>& command,
                   std::chrono::milliseconds settle = std::chrono::milliseconds(0));

// True when a folder of PATH holds an executable file of that name.
bool IsOnPath(std::string_view program);

}  // namespace mivo::platform
