#include "fetcher/shared_folder.hpp"

#include <charconv>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "fetcher/kept_forecast.hpp"
#include "platform/abandonable_call.hpp"
#include "platform/clock.hpp"
#include "platform/folder_listing.hpp"
#include "platform/run_log.hpp"
#include "platform/whole_file.hpp"

namespace mivo::fetcher {
namespace {

using Clock = std::chrono::steady_clock;

struct ReadOutcome {
    std::error_code error;
    std::string bytes;
};

// A lock holds a computer name and a time.
constexpr std::size_t kLockFileLimit = 512;

// Rounds up, so that a limit below one second is not shown as 0: 1500 ms gives (1500 + 999) / 1000
// = 2, and 5000 ms gives 5.
std::string WholeSeconds(std::chrono::milliseconds duration) {
    return std::to_string((duration.count() + 999) / 1000);
}

// What stands in the lock's place, looked at without following a link: a lock file and its age
// (its time of writing as the file server stamped it, against this computer's clock), or what
// keeps it from being one.
struct LockLook {
    std::error_code error;
    bool regularFile = false;
    std::chrono::seconds age{0};
};

LockLook LookAtLock(const std::filesystem::path& file) {
    LockLook look;
    const auto status = std::filesystem::symlink_status(file, look.error);
    if (look.error) return look;
    look.regularFile = status.type() == std::filesystem::file_type::regular;
    if (!look.regularFile) return look;
    const auto written = std::filesystem::last_write_time(file, look.error);
    if (look.error) return look;
    look.age = std::chrono::duration_cast<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - written);
    return look;
}

// An access's result as bytes, and back: numbers as text and a blank, texts after their length.
using platform::AnswerReader;
using platform::AnswerWriter;

// An error's category as a number: the system's, the generic one, or a refusal of the reader.
enum class ErrorKind { None, Generic, System, Refusal };

void Put(AnswerWriter& out, const std::error_code& error) {
    ErrorKind kind = ErrorKind::Generic;
    if (!error) {
        kind = ErrorKind::None;
    } else if (error.category() == std::system_category()) {
        kind = ErrorKind::System;
    } else if (error.category() ==
               make_error_code(platform::FileRefusal::NotARegularFile).category()) {
        kind = ErrorKind::Refusal;
    }
    out.Number(static_cast<long long>(kind));
    out.Number(error.value());
}

bool Take(AnswerReader& in, std::error_code& error) {
    long long kind = 0;
    long long value = 0;
    if (!in.Number(kind) || !in.Number(value)) return false;
    const int code = static_cast<int>(value);
    switch (static_cast<ErrorKind>(kind)) {
        case ErrorKind::None:
            error = {};
            return true;
        case ErrorKind::Generic:
            error = std::error_code(code, std::generic_category());
            return true;
        case ErrorKind::System:
            error = std::error_code(code, std::system_category());
            return true;
        case ErrorKind::Refusal:
            error = make_error_code(static_cast<platform::FileRefusal>(code));
            return true;
    }
    return false;
}

void Put(AnswerWriter& out, const ReadOutcome& read) {
    Put(out, read.error);
    out.Text(read.bytes);
}

bool Take(AnswerReader& in, ReadOutcome& read) {
    return Take(in, read.error) && in.Text(read.bytes);
}

void Put(AnswerWriter& out, const LockLook& look) {
    Put(out, look.error);
    out.Number(look.regularFile ? 1 : 0);
    out.Number(look.age.count());
}

bool Take(AnswerReader& in, LockLook& look) {
    long long regular = 0;
    long long age = 0;
    if (!Take(in, look.error) || !in.Number(regular) || !in.Number(age)) return false;
    look.regularFile = regular != 0;
    look.age = std::chrono::seconds(age);
    return true;
}

using NameChoice = std::pair<std::string, std::vector<std::string>>;

void Put(AnswerWriter& out, const NameChoice& choice) {
    out.Text(choice.first);
    out.Number(static_cast<long long>(choice.second.size()));
    for (const std::string& name : choice.second) out.Text(name);
}

bool Take(AnswerReader& in, NameChoice& choice) {
    long long count = 0;
    if (!in.Text(choice.first) || !in.Number(count) || count < 0 || count > 16) return false;
    choice.second.resize(static_cast<std::size_t>(count));
    for (std::string& name : choice.second) {
        if (!in.Text(name)) return false;
    }
    return true;
}

}  // namespace

SharedFolder::SharedFolder(std::filesystem::path folder, ForecastWanted wanted,
                           std::string computer, ShareLimits limits)
    : folder_(std::move(folder)),
      wanted_(std::move(wanted)),
      computer_(std::move(computer)),
      limits_(limits) {}

SharedFolder::~SharedFolder() {
    // Covers a run that took the lock but never reached Publish; the others would otherwise have
    // to wait until the lock is stale.
    if (holdsLock_) ReleaseLock();
}

// Runs one access to the folder where the run can leave it (platform/abandonable_call.hpp),
// waiting for it at most accessLimit; its result comes back as bytes.
template <class Task>
auto SharedFolder::Access(std::string_view what, Task task) -> decltype(task()) {
    using Result = decltype(task());
    if (hung_) return Result{};
    // The task is copied: on Windows it may outlive this call on a thread left behind.
    const auto answer = platform::CallAbandonably(limits_.accessLimit, [task] {
        AnswerWriter writer;
        Put(writer, task());
        return std::move(writer.bytes);
    });
    Result result{};
    AnswerReader reader{answer ? std::string_view(*answer) : std::string_view()};
    if (!answer || !Take(reader, result)) {
        hung_ = true;
        NoteTrouble("the shared folder " + PathToUtf8(folder_) + " did not answer within " +
                    WholeSeconds(limits_.accessLimit) + " s (" + std::string(what) + ")");
        return Result{};
    }
    return result;
}

void SharedFolder::NoteTrouble(std::string text) {
    if (trouble_.empty()) trouble_ = std::move(text);
}

std::filesystem::path SharedFolder::ForecastFile() const {
    return folder_ / (forecastName_.empty() ? wanted_.station + ".ini" : forecastName_);
}
std::filesystem::path SharedFolder::LockFile() const {
    return folder_ / (wanted_.station + ".lock");
}

bool SharedFolder::FolderIsThere() {
    const auto folder = folder_;
    const auto error = Access("looking for it", [folder] {
        std::error_code status;
        const bool there = std::filesystem::is_directory(folder, status);
        return status  ? status
               : there ? std::error_code()
                       : std::make_error_code(std::errc::not_a_directory);
    });
    if (hung_) return false;
    if (error) {
        NoteTrouble("the shared folder " + PathToUtf8(folder_) +
                    " is not there: " + platform::SystemErrorText(error));
        return false;
    }
    return ChooseForecastName();
}

// The forecast's name: "<station>.ini", unless a folder stands under it or under its temporary
// name, which no computer's replacement can ever put a file over; then the next of
// "<station>-2.ini" and "<station>-3.ini" that is free. Every computer chooses by the same rule,
// so all find the one the others publish.
bool SharedFolder::ChooseForecastName() {
    const auto folder = folder_;
    const std::string station = wanted_.station;
    const auto chosen = Access("choosing the forecast's name", [folder, station] {
        const auto isFolder = [](const std::filesystem::path& path) {
            std::error_code error;
            return std::filesystem::symlink_status(path, error).type() ==
                   std::filesystem::file_type::directory;
        };
        std::vector<std::string> blocked;
        for (int number = 1; number <= 3; ++number) {
            const std::string name =
                station + (number == 1 ? "" : "-" + std::to_string(number)) + ".ini";
            for (const std::string& candidate : {name, name + ".tmp"}) {
                if (isFolder(folder / candidate)) blocked.push_back(candidate);
            }
            if (blocked.empty() || !blocked.back().starts_with(name)) {
                return std::make_pair(name, blocked);
            }
        }
        return std::make_pair(std::string(), blocked);
    });
    if (hung_) return false;
    if (chosen.second.empty()) return true;
    std::string folders;
    for (const std::string& name : chosen.second) folders += (folders.empty() ? "" : ", ") + name;
    if (chosen.first.empty()) {
        NoteTrouble("folders stand where the forecast would go (" + folders + ")");
        return false;
    }
    forecastName_ = chosen.first;
    note_ = "a folder stands where the forecast would go (" + folders + "), so it goes to " +
            forecastName_ + "; remove it";
    return true;
}

std::optional<CheckedForecast> SharedFolder::ReadForecast() {
    const auto file = ForecastFile();
    // Customers may write the folder: a link is not followed, and a file too large for a
    // forecast is not read.
    ReadOutcome read = Access("reading the forecast", [file] {
        ReadOutcome outcome;
        outcome.error = platform::ReadWholeFile(
            file, outcome.bytes, platform::FilePlace::DataFolder, kKeptForecastLimit);
        return outcome;
    });
    if (hung_) return std::nullopt;
    if (read.error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (read.error) {
        NoteTrouble("cannot read " + PathToUtf8(file) + ": " +
                    platform::SystemErrorText(read.error));
        return std::nullopt;
    }
    KeptForecastCheck check = CheckKeptForecast(read.bytes, wanted_);
    if (!check.forecast && refusal_.empty()) {
        refusal_ = "the shared folder's " + PathToUtf8(file.filename()) +
                   " is no forecast of this computer's (" + check.refusal + ")";
    }
    return std::move(check.forecast);
}

std::string SharedFolder::LockHolder() {
    const auto file = LockFile();
    // Only the computer's name goes to the logs, which every customer may read: nothing else of
    // the file, and nothing from a link in its place.
    const ReadOutcome read = Access("reading the lock", [file] {
        ReadOutcome outcome;
        outcome.error = platform::ReadWholeFile(file, outcome.bytes,
                                                platform::FilePlace::DataFolder, kLockFileLimit);
        return outcome;
    });
    if (read.error) return "an unknown computer";
    return ComputerNameIn(read.bytes).value_or("an unknown computer");
}

bool SharedFolder::TryTakeLock() {
    const auto file = LockFile();
    const std::string content = computer_ + "\n" + platform::LocalIsoTime() + "\n";
    auto create = [file, content] { return platform::CreateNewFile(file, content); };
    std::error_code error = Access("taking the lock", create);
    if (error == std::errc::file_exists) {
        const LockLook look = Access("looking at the lock", [file] { return LookAtLock(file); });
        if (hung_) return false;
        // A lock that no computer of the café made, or that none could ever take over, would
        // hold every computer at every logon: sharing is left for this run at once.
        if (look.error == std::errc::no_such_file_or_directory) return false;  // just given up
        if (look.error) {
            NoteTrouble("cannot look at the lock " + PathToUtf8(file) + ": " +
                        platform::SystemErrorText(look.error));
            return false;
        }
        if (!look.regularFile) {
            NoteTrouble("the lock " + PathToUtf8(file) + " is not a regular file");
            return false;
        }
        if (look.age < -limits_.staleLock) {
            NoteTrouble("the lock " + PathToUtf8(file) + " is dated ahead of now");
            return false;
        }
        if (look.age < limits_.staleLock) return false;
        // Its computer died while fetching. Should two take it over at once, both fetch: a
        // request more, nothing worse, as the forecast is put in place whole.
        const std::string holder = LockHolder();
        const std::error_code removal = Access("removing a stale lock", [file] {
            std::error_code removed;
            std::filesystem::remove(file, removed);
            return removed;
        });
        if (hung_) return false;
        if (removal) {
            NoteTrouble("cannot remove the stale lock of " + holder + " " + PathToUtf8(file) +
                        ": " + platform::SystemErrorText(removal));
            return false;
        }
        takenOverFrom_ = holder;
        error = Access("taking the lock", create);
        if (error == std::errc::file_exists) return false;
    }
    if (hung_) return false;
    if (error) {
        NoteTrouble("cannot write in the shared folder " + PathToUtf8(folder_) + ": " +
                    platform::SystemErrorText(error));
        return false;
    }
    holdsLock_ = true;
    return true;
}

// Whether this computer may write in the folder at all, tried with a file of its own made and
// removed at once. While a lock stands, making the lock answers only that it exists, even on a
// folder where nothing may be written (the name is looked up before the rights).
std::error_code SharedFolder::WriteRefusal() {
    std::random_device random;
    const auto probe = folder_ / (wanted_.station + ".lock." + std::to_string(random()) + ".tmp");
    return Access("trying to write", [probe] {
        const std::error_code made = platform::CreateNewFile(probe, "");
        if (!made) {
            std::error_code ignored;
            std::filesystem::remove(probe, ignored);
        }
        return made;
    });
}

void SharedFolder::ReleaseLock() {
    // Cleared first, so that the destructor does not try again after a removal that failed or
    // timed out.
    holdsLock_ = false;
    const auto file = LockFile();
    Access("removing the lock", [file] {
        std::error_code removed;
        std::filesystem::remove(file, removed);
        return removed;
    });
}

namespace {

bool FreshEnough(const std::optional<CheckedForecast>& forecast, std::string_view now,
                 std::chrono::seconds limit) {
    if (!forecast) return false;
    const auto age = AgeToday(forecast->origin.fetchedAt, now);
    return age && *age < limit;
}

}  // namespace

std::optional<CheckedForecast> SharedFolder::FreshForecastOrTurnToFetch(std::string_view now) {
    if (!FolderIsThere()) return std::nullopt;
    const auto giveUp = Clock::now() + limits_.publishWait;
    std::string holder;
    for (;;) {
        auto published = ReadForecast();
        if (FreshEnough(published, now, limits_.freshFor)) return published;
        if (!trouble_.empty()) return std::nullopt;
        if (TryTakeLock()) {
            // Whoever held the lock may have published between the look and the lock.
            published = ReadForecast();
            if (!FreshEnough(published, now, limits_.freshFor)) return std::nullopt;
            ReleaseLock();
            return published;
        }
        if (!trouble_.empty()) return std::nullopt;
        if (holder.empty()) {
            // A computer that may only read the folder (the café's own task publishes) would
            // wait for a forecast it can neither make nor need to wait for: it fetches now.
            const std::error_code refusal = WriteRefusal();
            if (hung_) return std::nullopt;
            if (refusal && refusal != std::errc::file_exists) {
                NoteTrouble("cannot write in the shared folder " + PathToUtf8(folder_) + ": " +
                            platform::SystemErrorText(refusal));
                return std::nullopt;
            }
            holder = LockHolder();
        }
        if (Clock::now() >= giveUp) {
            waitedInVainFor_ = holder;
            return std::nullopt;
        }
        std::this_thread::sleep_for(limits_.pollInterval);
    }
}

std::optional<CheckedForecast> SharedFolder::FreshForecast(std::string_view now) {
    if (!FolderIsThere()) return std::nullopt;
    auto published = ReadForecast();
    if (FreshEnough(published, now, limits_.freshFor)) return published;
    return std::nullopt;
}

std::optional<CheckedForecast> SharedFolder::TodaysForecast(std::string_view now) {
    if (hung_) return std::nullopt;
    auto published = ReadForecast();
    if (published && AgeToday(published->origin.fetchedAt, now)) return published;
    return std::nullopt;
}

std::optional<CheckedForecast> SharedFolder::LookForTodaysForecast(std::string_view now) {
    if (!FolderIsThere()) return std::nullopt;
    return TodaysForecast(now);
}

bool SharedFolder::Publish(std::string_view keptBytes) {
    const auto file = ForecastFile();
    const std::string bytes(keptBytes);
    const std::error_code error = Access("publishing the forecast", [file, bytes] {
        return platform::ReplaceWholeFile(file, bytes);
    });
    // Released only after the file is replaced, so that whoever takes the lock next finds the
    // forecast on its second look. A failed publishing releases it too, which lets another
    // computer fetch.
    if (holdsLock_) ReleaseLock();
    if (error && !hung_) {
        NoteTrouble("cannot publish " + PathToUtf8(file) + ": " + platform::SystemErrorText(error));
    }
    return !error && !hung_;
}

void SharedFolder::AppendLogLine(std::string_view line) {
    // This call goes past Access, so hung_ is tested here, and a failure to write the line is not
    // noted in trouble_.
    if (hung_) return;
    platform::AppendSharedRunLogLine(folder_, computer_, line, limits_.accessLimit);
}

}  // namespace mivo::fetcher
