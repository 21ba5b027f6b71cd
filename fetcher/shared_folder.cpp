#include "fetcher/shared_folder.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "common/bounded_call.hpp"
#include "common/text.hpp"
#include "fetcher/kept_forecast.hpp"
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

std::string WholeSeconds(std::chrono::milliseconds duration) {
    return std::to_string((duration.count() + 999) / 1000);
}

// The lock's age: its time of writing (as the file server stamped it) against this computer's
// clock.
std::optional<std::chrono::seconds> AgeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - written);
}

}  // namespace

SharedFolder::SharedFolder(std::filesystem::path folder, std::string station, std::string computer,
                           ShareLimits limits)
    : folder_(std::move(folder)),
      station_(std::move(station)),
      computer_(std::move(computer)),
      limits_(limits) {}

SharedFolder::~SharedFolder() {
    if (holdsLock_) ReleaseLock();
}

// Runs one access to the folder on the worker's thread, waiting for it at most accessLimit.
template <class Task>
auto SharedFolder::Access(std::string_view what, Task task) -> decltype(task()) {
    using Result = decltype(task());
    if (hung_) return Result{};
    std::optional<Result> result;
    try {
        result = worker_.Call(limits_.accessLimit, std::move(task));
    } catch (const std::system_error&) {
        // No thread to be had: the folder is left alone, as one that does not answer.
    }
    if (!result) {
        hung_ = true;
        NoteTrouble("the shared folder " + PathToUtf8(folder_) + " did not answer within " +
                    WholeSeconds(limits_.accessLimit) + " s (" + std::string(what) + ")");
        return Result{};
    }
    return std::move(*result);
}

void SharedFolder::NoteTrouble(std::string text) {
    if (trouble_.empty()) trouble_ = std::move(text);
}

std::filesystem::path SharedFolder::ForecastFile() const { return folder_ / (station_ + ".ini"); }
std::filesystem::path SharedFolder::LockFile() const { return folder_ / (station_ + ".lock"); }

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
    return true;
}

std::optional<std::string> SharedFolder::ReadForecast() {
    const auto file = ForecastFile();
    ReadOutcome read = Access("reading the forecast", [file] {
        ReadOutcome outcome;
        outcome.error = platform::ReadWholeFile(file, outcome.bytes);
        return outcome;
    });
    if (hung_) return std::nullopt;
    if (read.error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (read.error) {
        NoteTrouble("cannot read " + PathToUtf8(file) + ": " +
                    platform::SystemErrorText(read.error));
        return std::nullopt;
    }
    return std::move(read.bytes);
}

std::string SharedFolder::LockHolder() {
    const auto file = LockFile();
    const ReadOutcome read = Access("reading the lock", [file] {
        ReadOutcome outcome;
        outcome.error = platform::ReadWholeFile(file, outcome.bytes);
        return outcome;
    });
    const std::string holder = read.bytes.substr(0, read.bytes.find('\n'));
    return holder.empty() ? "an unknown computer" : holder;
}

bool SharedFolder::TryTakeLock() {
    const auto file = LockFile();
    const std::string content = computer_ + "\n" + platform::LocalIsoTime() + "\n";
    auto create = [file, content] { return platform::CreateNewFile(file, content); };
    std::error_code error = Access("taking the lock", create);
    if (error == std::errc::file_exists) {
        const auto age = Access("reading the lock's age", [file] { return AgeOf(file); });
        if (!age || *age < limits_.staleLock) return false;
        // Its computer died while fetching. Should two take it over at once, both fetch: a
        // request more, nothing worse, as the forecast is put in place whole.
        takenOverFrom_ = LockHolder();
        Access("removing a stale lock", [file] {
            std::error_code removed;
            std::filesystem::remove(file, removed);
            return removed;
        });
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

void SharedFolder::ReleaseLock() {
    holdsLock_ = false;
    const auto file = LockFile();
    Access("removing the lock", [file] {
        std::error_code removed;
        std::filesystem::remove(file, removed);
        return removed;
    });
}

std::optional<std::string> SharedFolder::FreshForecastOrTurnToFetch(std::string_view now) {
    if (!FolderIsThere()) return std::nullopt;
    const auto giveUp = Clock::now() + limits_.publishWait;
    std::string holder;
    for (;;) {
        auto published = ReadForecast();
        if (published && FetchedWithin(*published, now, limits_.freshFor)) return published;
        if (!trouble_.empty()) return std::nullopt;
        if (TryTakeLock()) {
            // Whoever held the lock may have published between the look and the lock.
            published = ReadForecast();
            if (!published || !FetchedWithin(*published, now, limits_.freshFor)) {
                return std::nullopt;
            }
            ReleaseLock();
            return published;
        }
        if (!trouble_.empty()) return std::nullopt;
        if (holder.empty()) holder = LockHolder();
        if (Clock::now() >= giveUp) {
            waitedInVainFor_ = holder;
            return std::nullopt;
        }
        std::this_thread::sleep_for(limits_.pollInterval);
    }
}

std::optional<std::string> SharedFolder::TodaysForecast(std::string_view now) {
    if (hung_) return std::nullopt;
    auto published = ReadForecast();
    if (published && FetchedToday(*published, now)) return published;
    return std::nullopt;
}

bool SharedFolder::Publish(std::string_view keptBytes) {
    const auto file = ForecastFile();
    const std::string bytes(keptBytes);
    const std::error_code error = Access("publishing the forecast", [file, bytes] {
        return platform::ReplaceWholeFile(file, bytes);
    });
    if (holdsLock_) ReleaseLock();
    if (error && !hung_) {
        NoteTrouble("cannot publish " + PathToUtf8(file) + ": " + platform::SystemErrorText(error));
    }
    return !error && !hung_;
}

void SharedFolder::AppendLogLine(std::string_view line) {
    if (hung_) return;
    platform::AppendSharedRunLogLine(folder_, computer_, line, limits_.accessLimit);
}

}  // namespace mivo::fetcher
