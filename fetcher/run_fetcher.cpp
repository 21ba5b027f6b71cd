#include "fetcher/run_fetcher.hpp"

#include <optional>
#include <string>

#include "common/about.hpp"
#include "common/text.hpp"
#include "fetcher/city_table.hpp"
#include "fetcher/main.hpp"
#include "fetcher/shared_folder.hpp"
#include "platform/ansi_text.hpp"
#include "platform/clock.hpp"
#include "platform/file_names.hpp"
#include "platform/http.hpp"
#include "platform/program.hpp"
#include "platform/run_lock.hpp"
#include "platform/run_log.hpp"
#include "platform/settings_keys.hpp"
#include "platform/status_page.hpp"

namespace mivo::fetcher {
namespace {

std::string JoinedNamesakes(const StationMatch& station, std::string_view separator) {
    std::string joined;
    for (const std::string& namesake : station.namesakes) {
        joined += (joined.empty() ? "" : std::string(separator)) + namesake;
    }
    return joined;
}

// The stations a name could stand for, when it did not say which.
std::string NamesakesText(const StationMatch& station) {
    const std::string which =
        station.chosenProvince.empty()
            ? "stations named " + station.namesakesName + " lie in several provinces: "
            : "no station " + station.namesakesName + " in " + station.chosenProvince +
                  "; stations named " + station.namesakesName + ": ";
    return which + JoinedNamesakes(station, ", ") + "; write one of them as the city";
}

// The city and where its forecast was looked for: the parts of the log line that are known
// before the download starts.
// The watchdog's line leaves the proxy out: finding it may be what holds the run (a
// configuration script on a network that does not answer).
void AddRequest(platform::RunLogLine& log, const TFrmMain& form, bool withProxy) {
    if (form.CityNameText().empty()) {
        log.Add("no city");
        return;
    }
    log.Add("city " + form.CityNameText());
    const StationMatch& station = form.Station();
    if (form.ForecastAddress() == kUnknownCityText) {
        if (!station.namesakes.empty()) {
            log.Add(NamesakesText(station));
            return;
        }
        log.Add("not in the station list");
        if (!station.similar.empty()) {
            std::string similar = "stations beginning with " + station.similarBeginning + ":";
            for (std::size_t i = 0; i < station.similar.size(); ++i) {
                similar += (i == 0 ? " " : ", ") + station.similar[i];
            }
            log.Add(similar);
        }
    } else if (!form.ForecastAddress().empty()) {
        // Which of the namesakes it was, and for a name found only without its blanks or its 市,
        // 县 or 区, the station it stood for.
        log.Add("station " + StationWithProvince(station.station, station.code));
        log.Add(form.ForecastAddress());
        const std::string proxy = withProxy ? platform::ProxyFor(form.ForecastAddress()) : "";
        if (!proxy.empty()) log.Add("through the proxy " + proxy);
    }
}

// Someone who starts wmivo by hand sees why a run that ended at once did nothing.
void TellWhyNothingWasDone(const TFrmMain& form) {
    if (form.CityNameText().empty()) {
        platform::TellTheConsole(
            "wmivo: 没有城市，什么也没做：用法 wmivo 城市名，例如 wmivo 福州。 "
            "No city: nothing done (usage: wmivo <city>).\n");
        return;
    }
    if (form.ForecastAddress() != kUnknownCityText) return;
    const StationMatch& station = form.Station();
    if (!station.namesakes.empty()) {
        platform::TellTheConsole("wmivo: “" + form.CityNameText() + "”说不清是哪一个站点：" +
                                 JoinedNamesakes(station, "、") +
                                 "，什么也没做：请在 mivo.ini 里把 城市 写成其中一个，例如 城市=" +
                                 station.namesakes.back() + "。 \"" + form.CityNameText() +
                                 "\": " + NamesakesText(station) + ": nothing done.\n");
        return;
    }
    std::string similar;
    for (const std::string& station : form.Station().similar) {
        similar += (similar.empty() ? "" : ", ") + station;
    }
    platform::TellTheConsole("wmivo: 站点表里没有“" + form.CityNameText() + "”，什么也没做" +
                             (similar.empty() ? std::string() : "；开头相同的站点：" + similar) +
                             "。 \"" + form.CityNameText() +
                             "\" is not in the station list: nothing done.\n");
}

// With a shared folder, the operator finds every computer's runs in one place: through the run's
// own access to it when it has one (which stays away from a folder that hung), else directly.
platform::RunLogOnce::LineWriter SharedLogOf(const FetcherSettings& settings,
                                             std::optional<TFrmMain>& form) {
    auto direct = platform::RunLogOnce::SharedFolderLog(
        settings.sharedFolder, settings.computerName, settings.shareLimits.accessLimit);
    if (!direct) return {};
    return [&form, direct = std::move(direct)](const std::string& line) {
        if (SharedFolder* share = form ? form->Share() : nullptr) {
            share->AppendLogLine(line);
            return;
        }
        direct(line);
    };
}

// This computer's record in the café's shared folder (the fetcher's part), and the page rebuilt
// from all records; not after a shared folder that failed this run.
void LeaveStatus(const FetcherSettings& settings, TFrmMain& form, const std::string& startedAt,
                 const std::string& outcome, int exitCode) {
    using namespace platform;
    if (settings.sharedFolder.empty()) return;
    if (const SharedFolder* share = form.Share(); share && !share->Trouble().empty()) return;
    std::string forecast;
    for (const std::string& note : form.Notes()) forecast += (forecast.empty() ? "" : "; ") + note;
    if (forecast.empty()) forecast = exitCode == 0 ? "fetched here" : "none";
    StatusFields fields{{std::string(status_key::Time), startedAt},
                        {std::string(status_key::Version), std::string(Version())},
                        {std::string(status_key::Exit), std::to_string(exitCode)},
                        {std::string(status_key::Forecast), forecast}};
    if (exitCode != 0) fields.emplace_back(status_key::Error, startedAt + " " + outcome);
    if (exitCode == 0) fields.emplace_back(status_key::LastGood, LocalIsoTime());
    UpdateStatus(settings.sharedFolder, settings.computerName, kFetcherSection, fields,
                 LocalIsoTime(), settings.shareLimits.accessLimit);
}

}  // namespace

int RunFetcher(const std::vector<std::string>& arguments, const FetcherSettings& settings) {
    // A folder too deep for its files would lose the settings (no quiet mode to be read: the box
    // is shown) and the log: the run stops before it touches them.
    if (const int exitCode = platform::RunAndReportErrors(
            [&] { platform::RequireShortEnoughDataFolder(settings.weatherFolder); })) {
        return exitCode;
    }
    const std::string startedAt = platform::LocalIsoTime();
    const platform::RunLogLine started("wmivo");
    std::optional<TFrmMain> FrmMain;
    platform::RunLogOnce runLog(platform::RunLogIn(settings.weatherFolder),
                                SharedLogOf(settings, FrmMain));
    // One fetch at a time in this folder: a second one waits for the first to end.
    const auto lock = platform::RunLock::Take(
        platform::DataFile(settings.weatherFolder, "wmivo.lock"), settings.lockPatience);
    if (!lock) {
        runLog.Write(
            [&] {
                platform::RunLogLine line = started;
                line.Add("another wmivo was under way in this folder for " +
                         std::to_string(settings.lockPatience.count() / 1000) +
                         " s: this run ends");
                return line.Text(0);
            },
            platform::RunLogOnce::Reach::LogOnly);
        return 0;
    }
    const bool showErrors = settings.errorPrompts.value_or(
        platform::ErrorPromptsWanted(platform::SettingsFileIn(settings.weatherFolder)));
    FrmMain.emplace(settings);
    // The city and the address are set before the watchdog is armed and not changed after.
    auto writeLine = [&](const std::string& outcome, int exitCode) {
        // The watchdog's thread leaves the form's other fields, and the shared folder, to the run
        // it ends.
        const bool byWatchdog = exitCode == kWatchdogExitCode;
        const bool written = runLog.Write(
            [&] {
                platform::RunLogLine line = started;
                AddRequest(line, *FrmMain, !byWatchdog);
                for (const std::string& note : settings.cafeNotes) line.Add(note);
                if (!outcome.empty()) line.Add(outcome);
                if (!byWatchdog) {
                    for (const std::string& note : FrmMain->Notes()) line.Add(note);
                }
                return line.Text(exitCode);
            },
            byWatchdog ? platform::RunLogOnce::Reach::LogOnly
                       : platform::RunLogOnce::Reach::LogAndSharedFolder);
        if (written && !byWatchdog) LeaveStatus(settings, *FrmMain, startedAt, outcome, exitCode);
    };
    FrmMain->OnWatchdog([&] { writeLine("ended by the watchdog", kWatchdogExitCode); });
    const int exitCode = platform::RunAndReportErrors(
        [&] { FrmMain->FormCreate(arguments); }, showErrors,
        [&](const std::string& error) { writeLine("failed: " + error, 1); });
    FrmMain->StopWatchdog();
    std::string outcome;
    if (FrmMain->HttpStatus() != 0) {
        outcome = "HTTP " + std::to_string(FrmMain->HttpStatus()) + ", " +
                  std::to_string(FrmMain->BytesRead()) + " bytes";
        if (FrmMain->AnsweredBy() != FrmMain->ForecastAddress()) {
            outcome += " from " + FrmMain->AnsweredBy();
        }
    }
    // Publishing for the café: done only when the forecast is in the shared folder.
    const bool notPublished = settings.publishForCafe && exitCode == 0 && !FrmMain->Published();
    if (notPublished) {
        const SharedFolder* share = FrmMain->Share();
        outcome += std::string(outcome.empty() ? "" : ", ") + "not published" +
                   (share != nullptr && !share->Trouble().empty() ? ": " + share->Trouble() : "");
    }
    writeLine(outcome, notPublished ? 1 : exitCode);
    TellWhyNothingWasDone(*FrmMain);
    if (notPublished) {
        platform::TellTheConsole(
            "wmivo --publish: 预报没有放进共享目录，见 mivo.log。 The forecast "
            "was not published to the shared folder: see mivo.log.\n");
        return 1;
    }
    return exitCode;
}

int PublishForCafe(FetcherSettings settings) {
    const auto settingsFile = platform::SettingsFileIn(settings.weatherFolder);
    const std::string city = settings.city;
    if (settings.sharedFolder.empty() || city.empty()) {
        platform::TellTheConsole(
            "wmivo --publish: " + PathToUtf8(settingsFile) +
            " 里要有 城市 和 共享目录。 The settings file must name the city (城市) and the shared "
            "folder (共享目录).\n");
        return 1;
    }
    settings.publishForCafe = true;
    // The café's own address only: a variable of the environment never makes the café's
    // forecast.
    if (settings.addressFromVariable) {
        settings.addressFromVariable = false;
        settings.forecastBaseURL = ChooseForecastBaseURL("", settings.weatherSite);
    }
    return RunFetcher({city}, settings);
}

}  // namespace mivo::fetcher
