#pragma once
// The café's shared folder (共享目录): a folder on the café's file server that every computer
// reaches, where one computer publishes the forecast it fetched and the others take it, so that
// a whole café starting at once sends the site one request. The folder may be slow, missing,
// read-only or gone: every access is bounded in time, and once one fails or takes too long the
// folder is left alone for the rest of the run, which then goes on as without it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fetcher/kept_forecast.hpp"

namespace mivo::fetcher {

struct ShareLimits {
    // The longest one access to the folder may take. A network path that hangs costs the run
    // this once: after a time-out the folder is not touched again.
    std::chrono::milliseconds accessLimit{5000};
    // How long a computer waits for the forecast another one is fetching.
    std::chrono::milliseconds publishWait{20000};
    // A lock this old belongs to a computer that died while fetching.
    std::chrono::seconds staleLock{60};
    // A published forecast younger than this (and of today) is used without a request.
    std::chrono::seconds freshFor{1800};
    // Between two looks at the folder while another computer fetches.
    std::chrono::milliseconds pollInterval{200};
};

class SharedFolder {
  public:
    // wanted: the city and station the forecast is for; computer: this computer's name.
    SharedFolder(std::filesystem::path folder, ForecastWanted wanted, std::string computer,
                 ShareLimits limits = {});
    // Removes this computer's lock if it still holds it.
    ~SharedFolder();
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    // A published forecast fetched less than freshFor ago today, or nothing once this computer
    // is to fetch: it then holds the folder's lock for the station, unless another computer
    // holds it and published nothing within publishWait, or the folder failed. A published file
    // that CheckKeptForecast refuses counts as none (Refusal says why).
    std::optional<CheckedForecast> FreshForecastOrTurnToFetch(std::string_view now);

    // Looks for the folder and the forecast's name before a Publish that comes whatever the
    // folder holds; false when the folder is not there.
    bool ReadyToPublish() { return FolderIsThere(); }

    // A published forecast fetched less than freshFor ago today, without a lock or a wait.
    std::optional<CheckedForecast> FreshForecast(std::string_view now);

    // The published forecast when it was fetched today, whatever its age.
    std::optional<CheckedForecast> TodaysForecast(std::string_view now);

    // TodaysForecast for a run that only looks (a preview): the folder looked for and the
    // forecast's name chosen first, as every computer chooses it; no lock, nothing written.
    std::optional<CheckedForecast> LookForTodaysForecast(std::string_view now);

    // Puts the kept forecast (WithOrigin's bytes) in place for the others, whole or not at all,
    // and gives up the lock.
    bool Publish(std::string_view keptBytes);

    // Appends a line to this computer's log in the folder.
    void AppendLogLine(std::string_view line);

    // What went wrong with the folder, for the run log; empty while it serves. After a time-out
    // the folder is not touched again.
    const std::string& Trouble() const { return trouble_; }
    // Set when this computer waited for another's forecast in vain and fetches after all.
    const std::string& WaitedInVainFor() const { return waitedInVainFor_; }
    // What the run should tell the operator about the folder, though it served: a forecast that
    // went to another name.
    const std::string& Note() const { return note_; }
    // Why the published file was not taken as a forecast, if it was not.
    const std::string& Refusal() const { return refusal_; }
    // The computer whose lock was taken over as stale, if one was.
    const std::string& TakenOverFrom() const { return takenOverFrom_; }

  private:
    template <class Task>
    auto Access(std::string_view what, Task task) -> decltype(task());
    void NoteTrouble(std::string text);
    bool FolderIsThere();
    bool ChooseForecastName();
    std::optional<CheckedForecast> ReadForecast();
    bool TryTakeLock();
    std::string LockHolder();
    std::error_code WriteRefusal();
    void ReleaseLock();
    std::filesystem::path ForecastFile() const;
    std::filesystem::path LockFile() const;

    std::filesystem::path folder_;
    ForecastWanted wanted_;
    std::string computer_;
    ShareLimits limits_;
    bool holdsLock_ = false;
    bool hung_ = false;
    std::string trouble_;
    std::string refusal_;
    std::string note_;
    std::string forecastName_;  // empty: "<station>.ini"
    std::string takenOverFrom_;
    std::string waitedInVainFor_;
};

}  // namespace mivo::fetcher
