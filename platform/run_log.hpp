#pragma once
// What a run leaves for the café operator: one line in data/mivo.log, and whether its errors are
// shown at all ("错误提示" in the settings file).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mivo::platform {

// Past this size the log (mivo.log) becomes mivo.log.1 (one generation) and a new one starts.
inline constexpr std::uintmax_t kRunLogLimit = 256 * 1024;

// Appends the line and a line break to the log (UTF-8), first moving a log that has reached
// kRunLogLimit to "<log>.1". A log that can't be written is left alone: false, and no error.
bool AppendRunLogLine(const std::filesystem::path& logFile, std::string_view line) noexcept;

// The longest part of a log line, in bytes; a longer one is cut and ends in "...".
inline constexpr std::size_t kRunLogPartLimit = 2048;
// The longest computer name in a shared log's file name, in bytes.
inline constexpr std::size_t kSharedLogNameLimit = 63;

// This computer's log in the shared folder: "<folder>/logs/<computer>.log", the name as it is but
// for the characters no file name may hold (< > : " / \\ | ? * and control characters), trailing
// dots and blanks, each as "_", cut to kSharedLogNameLimit bytes; "_" before a device name.
std::filesystem::path SharedRunLogIn(const std::filesystem::path& sharedFolder,
                                     std::string_view computer);

// AppendRunLogLine to this computer's log in the shared folder (its logs folder made when
// missing), waiting at most limit: a file server that is gone must not hold the run. False when
// it was not written in time.
bool AppendSharedRunLogLine(const std::filesystem::path& sharedFolder, std::string_view computer,
                            std::string_view line, std::chrono::milliseconds limit) noexcept;

// The shared folder the settings file names ("共享目录", a folder on the café's file server); empty
// when none. With one set, every run's line also goes to "<folder>/logs/<computer>.log" there.
std::filesystem::path SharedFolderIn(const std::filesystem::path& settingsFile);

// Whether errors are shown in a box: false exactly when the settings file's "错误提示" in [mivo]
// is a number that is 0; a missing file or key, an empty value, words and every other number
// keep the boxes.
bool ErrorPromptsWanted(const std::filesystem::path& settingsFile);

// One run's log line, gathered while the run goes on:
// "2026-12-15T10:21:07 mivodesk 1.0.0: <part>; <part>; 0.84 s; exit 0".
class RunLogLine {
  public:
    explicit RunLogLine(std::string_view program);
    void Add(std::string_view part);
    // The line with the time taken since the start and the exit code.
    std::string Text(int exitCode) const;

  private:
    std::string head_;
    std::string parts_;
    std::chrono::steady_clock::time_point started_;
};

// Where a run's line goes, written once whoever ends the run: the watchdog, an error (before its
// box, which stays until someone closes it) or the normal end. The first Write wins, from any
// thread; later ones do nothing. The line goes to data/mivo.log and then, unless the call says
// otherwise, to the café's shared folder through the writer given (none when it is empty).
class RunLogOnce {
  public:
    using LineWriter = std::function<void(const std::string& line)>;

    RunLogOnce(std::filesystem::path logFile, LineWriter toSharedFolder);

    // AppendSharedRunLogLine to sharedFolder's log, or no writer when no folder is set.
    static LineWriter SharedFolderLog(std::filesystem::path sharedFolder, std::string computer,
                                      std::chrono::milliseconds limit);

    enum class Reach { LogAndSharedFolder, LogOnly };
    // makeLine runs only in the call that writes, so it may read what the run left behind.
    // True when this call wrote the line.
    bool Write(const std::function<std::string()>& makeLine,
               Reach reach = Reach::LogAndSharedFolder);

  private:
    std::filesystem::path logFile_;
    LineWriter toSharedFolder_;
    std::atomic<bool> written_ = false;
};

}  // namespace mivo::platform
