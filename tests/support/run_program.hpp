#pragma once
// Runs one of the project's programs as a real child process, the way a user or the composer
// would, and reports how it ended. On Windows an error box the program shows is found, read and
// closed with OK, so the run goes on as if a user had pressed it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivo::test {

struct ProgramOptions {
    std::filesystem::path workingFolder;  // empty: the test's own
    // Added to (or replacing in) the test's own environment.
    std::vector<std::pair<std::string, std::string>> environment;
    std::chrono::milliseconds timeout{60000};  // the run is killed after this
    // When set, the program's standard output goes to this file.
    std::filesystem::path standardOutput;
    // When set, the program's standard input is a pipe that holds these bytes. The pipe then ends,
    // unless holdStandardInput keeps it open for the whole run, as a console that nobody types in.
    // Windows: a standard handle that is not set this way or above is none at all.
    std::optional<std::string> standardInput;
    bool holdStandardInput = false;
};

struct ProgramRun {
    int exitCode = -1;
    bool timedOut = false;
    // The errors the program reported, in order. Windows: the texts and captions of the message
    // boxes it showed (error or information). Linux: the lines "<title>: <text>" it wrote to
    // standard error.
    // A box's first line, when it is the operator's advice (a sentence that ends with "。"), goes
    // to errorAdvice, and the rest to errorTexts. Linux: an advice line among the lines.
    std::vector<std::string> errorTexts;
    std::vector<std::string> errorTitles;
    std::vector<std::string> errorAdvice;
    std::string standardError;
    std::chrono::milliseconds elapsed{0};
};

// Whether a line of an error is the operator's advice: a Chinese sentence ending with "。".
inline bool IsOperatorAdvice(const std::string& line) { return line.ends_with("。"); }

// The arguments are passed as separate arguments: quoted for Windows' rules on Windows.
ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const ProgramOptions& options = {});

// Windows only: runs the program with a raw command line (after the program's quoted path),
// to test how the program splits it. On Linux the line is split by blanks.
ProgramRun RunProgramWithCommandLine(const std::filesystem::path& program, const std::string& tail,
                                     const ProgramOptions& options = {});

// The most memory this test process has held resident so far, in bytes.
std::uint64_t PeakResidentBytes();

}  // namespace mivo::test
