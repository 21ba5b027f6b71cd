#pragma once
// The café's status page: with a shared folder (共享目录) set, every run of either program leaves
// this computer's latest state in "<folder>/状态/<computer>.ini", and rebuilds
// "<folder>/状态.html" from all of them, one row per computer, trouble first, for the operator to
// open on any machine.
//
// The folder is written by every computer and customers can write there too: the page builder
// reads only regular files of bounded size, never follows a link or waits on a FIFO, and shows
// every value as text.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo::platform {

// The most one record may hold, and the most the page builder reads of all records together.
inline constexpr std::size_t kStatusRecordLimit = 16 * 1024;
inline constexpr std::size_t kStatusRecordsLimit = 4 * 1024 * 1024;
// Records whose computer was last seen longer ago are left off the page (their files stay).
inline constexpr int kStatusPageDays = 30;

// The record keys each program writes in its own section ("mivodesk", "wmivo").
namespace status_key {
inline constexpr std::string_view Time = "time";        // the run's start, local ISO time
inline constexpr std::string_view Version = "version";  //
inline constexpr std::string_view Exit = "exit";        // the run's exit code
inline constexpr std::string_view Screen = "screen";    // "1920x1080", "3840x1080 (2 monitors)"
inline constexpr std::string_view Zone = "zone";  // the zone of 分区.ini, when the PC has one
inline constexpr std::string_view Background = "background";  // "desk/dawn.jpg"
inline constexpr std::string_view Wallpaper = "wallpaper";    // "applied through ...", ...
// "applied", "second try", "not applied", "saved only" (no desktop) or "not reached".
inline constexpr std::string_view WallpaperResult = "wallpaper_result";
inline constexpr std::string_view Forecast = "forecast";  // what the run made of the forecast
// "shown", "none" (a city is set but no forecast came) or "off" (no city).
inline constexpr std::string_view ForecastState = "forecast_state";
inline constexpr std::string_view Error = "error";         // the last error, its advice first
inline constexpr std::string_view LastGood = "last_good";  // the last run that ended well
}  // namespace status_key

inline constexpr std::string_view kComposerSection = "mivodesk";
inline constexpr std::string_view kFetcherSection = "wmivo";

using StatusFields = std::vector<std::pair<std::string, std::string>>;

// "<folder>/状态/<computer>.ini", the name made safe as for the shared run log.
std::filesystem::path StatusRecordIn(const std::filesystem::path& sharedFolder,
                                     std::string_view computer);
// "<folder>/状态.html".
std::filesystem::path StatusPageIn(const std::filesystem::path& sharedFolder);

// The record's text with the section's keys set to the fields (a key the fields leave out keeps
// its value: the last error stays until a later error replaces it); other sections as they were.
// Line breaks in values become blanks.
std::string RecordWithFields(std::string_view recordText, std::string_view section,
                             const StatusFields& fields);
// A key's value in a section of a record's text; nothing when it is missing.
std::optional<std::string> RecordValue(std::string_view recordText, std::string_view section,
                                       std::string_view key);

// One file of the records' folder as the page builder found it.
struct StatusRecordFile {
    std::string computer;             // the file's name without ".ini"
    std::optional<std::string> text;  // nothing: "record unreadable"
};

// Every "*.ini" of "<folder>/状态", sorted by name. A link, a FIFO, a folder, a file larger than
// kStatusRecordLimit or past kStatusRecordsLimit in all, and one that is not UTF-8 text are
// listed without text, never followed, waited on or read whole.
std::vector<StatusRecordFile> ReadStatusRecords(const std::filesystem::path& sharedFolder);

// The page (UTF-8 HTML, in Chinese, no script) for the records, as of now (local ISO time).
std::string StatusPageHtml(const std::vector<StatusRecordFile>& records, std::string_view now);

// What UpdateStatus did, for the run log.
struct StatusUpdate {
    bool recordWritten = false;
    bool pageWritten = false;
    std::string trouble;    // empty when both were written
    bool timedOut = false;  // the folder did not answer within the limit: leave it alone
};

// Sets the section's fields in this computer's record and rebuilds the page until it holds what
// the records' folder held when it was put in place (another computer's record that came
// meanwhile means one more round; a page another computer is writing at that moment means a
// short wait). Everything where the run can leave it (CallAbandonably), waited for at most limit:
// a file server that is gone or hangs costs the run that once. Never throws, never shows a box.
StatusUpdate UpdateStatus(const std::filesystem::path& sharedFolder, std::string_view computer,
                          std::string_view section, const StatusFields& fields,
                          std::string_view now, std::chrono::milliseconds limit) noexcept;

}  // namespace mivo::platform
