#pragma once
// Child processes: the composer starts the weather fetcher with a Windows command line and waits
// for it to end.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::platform {

// Starts the program that the command line names, with the working folder as its current
// directory and this process's environment, and returns once it has ended. When the program
// cannot be started it returns at once; how the program ended is not reported.
// Windows passes the command line as it is. Linux splits it by SplitCommandLine and starts the
// first word as the program, without a shell, so both targets hand the child the same arguments.
void RunAndWait(std::string_view commandLine, const std::filesystem::path& workingFolder);

// A program started by StartProgram. Wait returns once it has ended (at once when it never
// started); WaitFor returns then too, or false once the limit has passed with the program still
// running. End ends a program that still runs and returns once it has ended: true when it was
// still running, false when it had ended (or never started). Letting go of an unwaited program
// does not end it: the composer's fetcher ends by itself within its own bound.
class StartedProgram {
  public:
    StartedProgram(StartedProgram&&) noexcept;
    StartedProgram& operator=(StartedProgram&&) noexcept;
    ~StartedProgram();

    void Wait();
    bool WaitFor(std::chrono::milliseconds limit);
    bool End();

    struct Impl;

  private:
    friend StartedProgram StartProgram(std::string_view, const std::filesystem::path&);
    explicit StartedProgram(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Starts the program as RunAndWait does, and returns without waiting for it.
StartedProgram StartProgram(std::string_view commandLine,
                            const std::filesystem::path& workingFolder);

// The words of a Windows command line, split the way CommandLineToArgvW splits it: the first word
// (the program) ends at the next blank or, when it starts with a double quote, at the next double
// quote; after it, blanks and tabs separate words, double quotes group blanks into a word and are
// dropped, and backslashes are literal except before a double quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace mivo::platform
