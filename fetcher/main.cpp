#include "fetcher/main.hpp"

#include <atomic>
#include <cstdlib>

#include "common/about.hpp"
#include "common/error.hpp"
#include "common/text.hpp"
#include "common/urls.hpp"
#include "fetcher/weather_file.hpp"
#include "fetcher/city_table.hpp"
#include "fetcher/scraper.hpp"
#include "fetcher/settings_file.hpp"
#include "platform/ansi_text.hpp"
#include "platform/clock.hpp"
#include "platform/file_names.hpp"
#include "platform/program.hpp"
#include "platform/run_lock.hpp"
#include "platform/run_log.hpp"
#include "platform/status_page.hpp"
#include "platform/files.hpp"
#include "platform/whole_file.hpp"
#include "fetcher/kept_forecast.hpp"
#include "platform/computer_name.hpp"

namespace mivo::fetcher {
namespace {

platform::HttpGetRequest ForecastRequest() {
    platform::HttpGetRequest request;
    request.headers = {
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
        {"Accept-Encoding", "identity"},
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
    };
    // Reading stops where the line store would refuse the page anyway.
    request.maxBodyBytes = PageLines::kCapacity;
    return request;
}

}  // namespace

TFrmMain::TFrmMain(FetcherSettings settings)
    : settings_(std::move(settings)),
      idhtpClient(ForecastRequest()),
      tmr1([this] { tmr1Timer(); }) {}

void TFrmMain::FormCreate(const std::vector<std::string>& arguments) {
    // The whole run is bounded, not only the download: whatever the network or the files in the
    // folder do, the composer that waits for this run is not held.
    tmr1.Arm(settings_.watchdogInterval);
    edtCityName = arguments.empty() ? std::string() : arguments.front();
    if (edtCityName.empty()) {
        Terminate();
        return;
    }
    btn1Click();
}

void TFrmMain::btn1Click() { FetchForecast(); }

void TFrmMain::FetchForecast() {
    station_ = FindStation(edtCityName);
    if (station_.code.empty()) {
        edtJsonURL = kUnknownCityText;
        Terminate();
        return;
    }
    edtJsonURL = MakeForecastURL(station_.code, settings_.forecastBaseURL);
    startedAt_ = platform::LocalIsoTime();
    if (UseSharedForecast()) return;
    std::string page;
    try {
        page = DownloadPage();
    } catch (const MivoError& error) {
        if (UseForecastOfToday(error.what())) return;
        throw;
    }
    mmow.SetText(page);
    const ForecastValues values = ScrapeLines(mmow, station_.cityName);
    const bool holdsAForecast = HoldsAForecast(values);
    if (!holdsAForecast && UseForecastOfToday("the page held no forecast")) return;
    WriteWeatherFile(values);
    if (holdsAForecast) KeepForecast();
    NoteShareTrouble();
    Terminate();
}

// With a shared folder: another computer's fresh forecast, or this one's turn to fetch for all.
bool TFrmMain::UseSharedForecast() {
    if (settings_.sharedFolder.empty()) return false;
    share_.emplace(settings_.sharedFolder, station_.code, settings_.computerName,
                   settings_.shareLimits);
    const auto published = share_->FreshForecastOrTurnToFetch(startedAt_);
    if (!share_->TakenOverFrom().empty()) {
        notes_.push_back("took over the shared folder's lock of " + share_->TakenOverFrom());
    }
    if (!share_->WaitedInVainFor().empty()) {
        notes_.push_back("no forecast from " + share_->WaitedInVainFor() + " within " +
                         std::to_string(settings_.shareLimits.publishWait.count() / 1000) +
                         " s: fetched it here");
    }
    if (!published) return false;
    const auto origin = OriginOf(*published);
    UseKeptForecast(*published);
    notes_.push_back("the shared forecast of " + origin->fetchedBy + " fetched at " +
                     origin->fetchedAt + ", no request");
    Terminate();
    return true;
}

// The site failed: a forecast fetched earlier today (shared, else this computer's own) stands in
// for it. One of an earlier day never does: its 今天 would name the wrong day.
bool TFrmMain::UseForecastOfToday(const std::string& siteFailure) {
    std::optional<std::string> kept = share_ ? share_->TodaysForecast(startedAt_) : std::nullopt;
    if (!kept) {
        std::string own;
        const auto file = platform::DataFile(settings_.weatherFolder, kLastGoodWeatherFileName);
        if (!platform::ReadWholeFile(file, own, platform::FilePlace::DataFolder) &&
            FetchedToday(own, startedAt_)) {
            kept = std::move(own);
        }
    }
    NoteShareTrouble();
    if (!kept) return false;
    const auto origin = OriginOf(*kept);
    UseKeptForecast(*kept);
    notes_.push_back("the site failed (" + siteFailure + "): used the forecast of " +
                     origin->fetchedBy + " fetched at " + origin->fetchedAt);
    Terminate();
    return true;
}

void TFrmMain::UseKeptForecast(const std::string& keptBytes) {
    const auto file = platform::DataFile(settings_.weatherFolder, kWeatherFileName);
    if (const std::error_code error = platform::ReplaceWholeFile(file, keptBytes)) {
        throw MivoError("Unable to write to " + PathToUtf8(std::filesystem::absolute(file)),
                        platform::SystemErrorText(error));
    }
}

void TFrmMain::WriteWeatherFile(const ForecastValues& values) {
    WeatherFileWriter writer(platform::DataFile(settings_.weatherFolder, kWeatherFileName));
    WriteForecast(values, platform::LocalDateTimeText(), writer);
}

// Keeps the forecast just written as this computer's last good one and publishes it. With a
// shared folder every computer's weather file is the published bytes, this one's as well.
void TFrmMain::KeepForecast() {
    const auto weatherFile = platform::DataFile(settings_.weatherFolder, kWeatherFileName);
    std::string written;
    if (platform::ReadWholeFile(weatherFile, written, platform::FilePlace::DataFolder)) return;
    const std::string kept = WithOrigin(written, {startedAt_, settings_.computerName});
    // Only a help for a later failure: a disk that refuses it costs nothing now.
    static_cast<void>(platform::ReplaceWholeFile(
        platform::DataFile(settings_.weatherFolder, kLastGoodWeatherFileName), kept));
    if (share_ && share_->Publish(kept)) {
        UseKeptForecast(kept);
        notes_.push_back("published to the shared folder");
    }
}

void TFrmMain::NoteShareTrouble() {
    if (!share_ || share_->Trouble().empty() || shareTroubleNoted_) return;
    shareTroubleNoted_ = true;
    notes_.push_back(share_->Trouble() + ": went on without it");
}

std::string TFrmMain::DownloadPage() {
    idhtpClient.url = edtJsonURL;
    // The site sends a code it does not know to its error page, which holds no forecast (and
    // may even answer 200): that is the answer, whatever the page then says.
    const auto refuseTheErrorPage = [this](const std::string& from, const std::string& to) {
        if (platform::SameHost(from, to) && platform::AddressPath(to) == kUnknownStationPagePath) {
            throw MivoError("the site does not know station " + station_.code);
        }
    };
    // The site moves its pages to https on the same host; anything else stays an error.
    platform::HttpGetResult response =
        platform::HttpGetFollowingRedirects(idhtpClient, kRedirectsFollowed, refuseTheErrorPage);

    httpStatus_ = response.status;
    answeredBy_ = response.url;
    bytesRead_ = response.body.size();
    if (response.bodyTooLong) throw MivoError(std::string(PageLines::kCapacityExceededMessage));
    if (PageIsInGbk(response.contentType, response.body)) {
        return PageText(platform::DecodeGb18030Text(response.body));
    }
    return PageText(std::move(response.body));
}

void TFrmMain::tmr1Timer() {
    if (onWatchdog_) onWatchdog_();
    std::_Exit(kWatchdogExitCode);
}

std::string ChooseForecastBaseURL(std::string_view fromVariable, std::string_view fromSetting) {
    if (!fromVariable.empty()) return std::string(fromVariable);
    // An address copied from a browser's address bar ends in "/"; the page path brings its own.
    while (fromSetting.ends_with('/')) fromSetting.remove_suffix(1);
    if (!fromSetting.empty()) return std::string(fromSetting);
    return std::string(ForecastBaseURL);
}

FetcherSettings DefaultFetcherSettings(std::chrono::milliseconds watchdogInterval) {
    FetcherSettings settings;
    const char* variable = std::getenv(kBaseURLVariable);
    settings.weatherFolder = platform::ProgramFolder();
    settings.forecastBaseURL = ChooseForecastBaseURL(
        variable != nullptr ? variable : "", ReadSetting(settings.weatherFolder, kBaseURLSetting));
    settings.watchdogInterval = watchdogInterval;
    settings.sharedFolder =
        platform::SharedFolderIn(platform::SettingsFileIn(settings.weatherFolder));
    settings.computerName = platform::ComputerName().value_or("");
    return settings;
}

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
    const bool showErrors =
        platform::ErrorPromptsWanted(platform::SettingsFileIn(settings.weatherFolder));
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
    writeLine(outcome, exitCode);
    TellWhyNothingWasDone(*FrmMain);
    return exitCode;
}

}  // namespace mivo::fetcher
