#pragma once
// Child processes: the composer starts the weather fetcher with a Windows command line and waits
// for its result, which the fetcher announces once its files are in place.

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
// running. WaitForResult returns true as soon as the program has announced its result
// (AnnounceResultToStarter) or has ended, false once the limit has passed first: a program whose
// work is done may still be unable to end (a thread of it held by a file server that stopped
// answering), and its starter need not wait for that. End ends a program that still runs and
// returns once it has ended (or, for one that cannot end, after a short wait): true when it was
// still running, false when it had ended (or never started). Letting go of a program does not end
// it: the composer's fetcher ends by itself within its own bound.
class StartedProgram {
  public:
    StartedProgram(StartedProgram&&) noexcept;
    StartedProgram& operator=(StartedProgram&&) noexcept;
    ~StartedProgram();

    void Wait();
    bool WaitFor(std::chrono::milliseconds limit);
    bool WaitForResult(std::chrono::milliseconds limit);
    bool End();

    struct Impl;

  private:
    friend StartedProgram StartProgram(std::string_view, const std::filesystem::path&);
    explicit StartedProgram(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Starts the program as RunAndWait does, and returns without waiting for it. The program is
// handed a way to announce its result (see AnnounceResultToStarter).
StartedProgram StartProgram(std::string_view commandLine,
                            const std::filesystem::path& workingFolder);

// In a program that StartProgram started: tells the starter that the run's result is in place
// (its files written, its locks let go), so that its WaitForResult returns whether or not this
// process can end soon. Only the first call counts; nothing happens in a program started any
// other way. The way back is kept from the programs this one starts in turn.
void AnnounceResultToStarter();

// The words of a Windows command line, split the way CommandLineToArgvW splits it: the first word
// (the program) ends at the next blank or, when it starts with a double quote, at the next double
// quote; after it, blanks and tabs separate words, double quotes group blanks into a word and are
// dropped, and backslashes are literal except before a double quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace mivo::platform
