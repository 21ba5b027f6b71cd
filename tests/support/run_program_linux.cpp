/*
 * Starts a program with fork and execve, collects its standard error through a pipe and turns its
 * end into a ProgramRun. The parent alternates between short waits on the pipe and a look at
 * whether the child has ended, until it has or the time is up. Only then are the collected lines
 * sorted into titles, texts and advice.
 */
#include "tests/support/run_program.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/text.hpp"

extern char** environ;

namespace mivo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Each entry is split at its first "=", so "A=b=c" gives A the value "b=c". The map lets the
// options replace inherited values without leaving a name in twice.
std::vector<std::string> MergedEnvironment(const ProgramOptions& options) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) variables[name] = value;
    std::vector<std::string> merged;
    for (const auto& [name, value] : variables) merged.push_back(name + "=" + value);
    return merged;
}

// The pointers lead into the strings themselves, so texts must outlive them unchanged. The closing
// null is the end mark execve looks for.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The platform's error report is a line "<title>: <text>" on standard error.
void ParseErrorLines(ProgramRun& run) {
    std::istringstream lines(run.standardError);
    std::string line;
    while (std::getline(lines, line)) {
        // The first ": " splits the line, so "Title: a: b" has the text "a: b"; a line without one
        // is skipped.
        const auto separator = line.find(": ");
        if (separator == std::string::npos) continue;
        std::string text = line.substr(separator + 2);
        if (IsOperatorAdvice(text)) {
            // The title of an advice line is dropped, which keeps errorTitles and errorTexts
            // paired by index.
            run.errorAdvice.push_back(std::move(text));
            continue;
        }
        run.errorTitles.push_back(line.substr(0, separator));
        run.errorTexts.push_back(std::move(text));
    }
}

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const ProgramOptions& options) {
    std::vector<std::string> argv{PathToUtf8(program)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Built before the fork, so that the child has only system calls left to make.
    std::vector<std::string> environment = MergedEnvironment(options);
    std::vector<char*> argvPointers = PointersTo(argv);
    std::vector<char*> environmentPointers = PointersTo(environment);

    int errorPipe[2];
    // Close-on-exec drops the child's spare pipe ends at execve, while the copies dup2 makes stay
    // open. Otherwise the child would hold its own input pipe's write end and never see the input
    // end.
    if (pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int inputPipe[2] = {-1, -1};
    if (options.standardInput && pipe2(inputPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);  // its own group, so a time-out kills whatever it started too
        dup2(errorPipe[1], STDERR_FILENO);
        if (inputPipe[0] >= 0 && dup2(inputPipe[0], STDIN_FILENO) < 0) _exit(125);
        if (!options.standardOutput.empty()) {
            const int output =
                open(options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(125);
        }
        // Comes after the output file is opened, so a relative standardOutput counts from the
        // test's folder, but a relative program path from workingFolder.
        if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
        execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
        // Reached only when execve fails.
        _exit(127);
    }
    // While the parent held this end, reading the pipe could never reach its end.
    close(errorPipe[1]);
    if (options.standardInput) {
        close(inputPipe[0]);
        // A few bytes, which the pipe's buffer takes before the child reads them.
        const std::string& bytes = *options.standardInput;
        const bool written = bytes.empty() || write(inputPipe[1], bytes.data(), bytes.size()) ==
                                                  static_cast<ssize_t>(bytes.size());
        if (!written || !options.holdStandardInput) {
            close(inputPipe[1]);
            inputPipe[1] = -1;
        }
    }

    ProgramRun run;
    const auto deadline = started + options.timeout;
    bool pipeOpen = true;
    int status = 0;
    // The pipe is watched in short steps: a program that has ended is seen to have ended even
    // while a child it left behind still holds its standard error.
    const auto readError = [&](int waitMilliseconds) {
        pollfd watched{errorPipe[0], POLLIN, 0};
        // A wait without data returns false but leaves pipeOpen set; only a read that brings
        // nothing clears it.
        if (poll(&watched, 1, waitMilliseconds) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(errorPipe[0], buffer, sizeof buffer);
        if (got > 0) run.standardError.append(buffer, static_cast<std::size_t>(got));
        if (got <= 0) pipeOpen = false;
        return got > 0;
    };
    for (;;) {
        if (pipeOpen) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // With 3000 ms left this waits at most 50, with 20 left at most 20, and past the
            // deadline not at all.
            readError(static_cast<int>(std::clamp<long long>(left.count(), 0, 50)));
        } else {
            // The program can close its standard error and run on; the pause keeps the loop from
            // spinning.
            usleep(10000);
        }
        // Asked before the deadline, so a program that has just ended isn't reported as timed out.
        if (waitpid(child, &status, WNOHANG) == child) break;
        if (Clock::now() >= deadline) {
            run.timedOut = true;
            // The negative number addresses the whole process group the child made with setpgid.
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
    }
    // What the program wrote before it ended.
    while (pipeOpen && readError(0)) {
    }
    close(errorPipe[0]);
    if (inputPipe[1] >= 0) close(inputPipe[1]);
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    // An exit code of 3 stays 3; an end by SIGKILL, signal 9, becomes 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ParseErrorLines(run);
    return run;
}

ProgramRun RunProgramWithCommandLine(const std::filesystem::path& program, const std::string& tail,
                                     const ProgramOptions& options) {
    std::vector<std::string> arguments;
    // Quotes have no meaning here: the tail a "b c" becomes three arguments, two of them with a
    // stray quote.
    std::istringstream words(tail);
    std::string word;
    while (words >> word) arguments.push_back(word);
    return RunProgram(program, arguments, options);
}

std::uint64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts ru_maxrss in units of 1024 bytes.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace mivo::test
