#include "fetcher/main.hpp"

#include <cstdlib>

#include "common/error.hpp"
#include "common/ini_number.hpp"
#include "common/text.hpp"
#include "fetcher/city_table.hpp"
#include "fetcher/data_host.hpp"
#include "fetcher/kept_forecast.hpp"
#include "fetcher/scraper.hpp"
#include "fetcher/site_data.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/ansi_text.hpp"
#include "platform/clock.hpp"
#include "platform/file_names.hpp"
#include "platform/folder_listing.hpp"
#include "platform/process.hpp"
#include "platform/whole_file.hpp"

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

std::string CityOfArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {};
    // "城市=朝阳 （辽宁）" reaches the program as two words; the province belongs to the city.
    if (arguments.size() > 1 && (arguments[1].starts_with("（") || arguments[1].starts_with('('))) {
        return arguments[0] + " " + arguments[1];
    }
    return arguments[0];
}

TFrmMain::TFrmMain(FetcherSettings settings)
    : settings_(std::move(settings)),
      idhtpClient(ForecastRequest()),
      tmr1([this] { tmr1Timer(); }) {}

void TFrmMain::FormCreate(const std::vector<std::string>& arguments) {
    // The whole run is bounded, not only the download: whatever the network or the files in the
    // folder do, the composer that waits for this run is not held.
    tmr1.Arm(settings_.watchdogInterval);
    edtCityName = CityOfArguments(arguments);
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
    ForecastValues values = ScrapeLines(mmow, station_.cityName);
    const bool holdsAForecast = HoldsAForecast(values) || UseIndexForecast(values);
    if (!holdsAForecast && UseForecastOfToday("the page held no forecast")) return;
    WriteWeatherFile(values);
    // The warnings before the forecast is kept: the café's other computers take them with it.
    WriteWarnings();
    if (holdsAForecast) KeepForecast();
    NoteShareTrouble();
    Terminate();
}

// With a shared folder: another computer's fresh forecast, or this one's turn to fetch for all.
bool TFrmMain::UseSharedForecast() {
    if (settings_.sharedFolder.empty()) return false;
    share_.emplace(settings_.sharedFolder, Wanted(), settings_.computerName, settings_.shareLimits);
    if (settings_.publishForCafe) {
        share_->ReadyToPublish();
        return false;
    }
    // An address a customer can set in the environment is this computer's business alone: the
    // café's forecast is taken, but nothing from that address is published, and no lock held.
    const auto published = settings_.addressFromVariable
                               ? share_->FreshForecast(startedAt_)
                               : share_->FreshForecastOrTurnToFetch(startedAt_);
    NoteShareRefusal();
    if (!share_->Note().empty()) notes_.push_back(share_->Note());
    if (!share_->TakenOverFrom().empty()) {
        notes_.push_back("took over the shared folder's lock of " + share_->TakenOverFrom());
    }
    if (!share_->WaitedInVainFor().empty()) {
        notes_.push_back("no forecast from " + share_->WaitedInVainFor() + " within " +
                         std::to_string(settings_.shareLimits.publishWait.count() / 1000) +
                         " s: fetched it here");
    }
    if (!published) return false;
    WriteWeatherFile(published->values);
    // Warnings published with the forecast are as fresh as it; a forecast published without them
    // (by a computer without "天气预警", or an older one) leaves them to this run.
    const bool sharedWarnings = settings_.warnings && published->warnings.has_value();
    if (sharedWarnings) {
        WriteSharedWarnings(*published->warnings);
    } else {
        WriteWarnings();
    }
    notes_.push_back(
        "the shared forecast of " + published->origin.fetchedBy + " fetched at " +
        published->origin.fetchedAt +
        (settings_.warnings && !sharedWarnings ? ", no forecast request" : ", no request"));
    Terminate();
    return true;
}

// The site failed: a forecast fetched earlier today (shared, else this computer's own) stands in
// for it, only when it is this station's and city's. One of an earlier day never does: its 今天
// would name the wrong day.
bool TFrmMain::UseForecastOfToday(const std::string& siteFailure) {
    std::optional<CheckedForecast> kept =
        share_ ? share_->TodaysForecast(startedAt_) : std::nullopt;
    if (share_) NoteShareRefusal();
    if (!kept) kept = OwnForecastOfToday();
    NoteShareTrouble();
    if (!kept) return false;
    WriteWeatherFile(kept->values);
    notes_.push_back("the site failed (" + siteFailure + "): used the forecast of " +
                     kept->origin.fetchedBy + " fetched at " + kept->origin.fetchedAt);
    WriteWarnings();
    Terminate();
    return true;
}

// This computer's last good forecast, when it was fetched today for this station and city.
std::optional<CheckedForecast> TFrmMain::OwnForecastOfToday() {
    const auto file = platform::DataFile(settings_.weatherFolder, kLastGoodWeatherFileName);
    std::string own;
    const std::error_code error =
        platform::ReadWholeFile(file, own, platform::FilePlace::DataFolder, kKeptForecastLimit);
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (error) {
        notes_.push_back("cannot read " + PathToUtf8(file.filename()) + ": " +
                         platform::SystemErrorText(error));
        return std::nullopt;
    }
    KeptForecastCheck check = CheckKeptForecast(own, Wanted());
    if (!check.forecast) {
        notes_.push_back(PathToUtf8(file.filename()) + " was not used (" + check.refusal + ")");
        return std::nullopt;
    }
    if (!AgeToday(check.forecast->origin.fetchedAt, startedAt_)) return std::nullopt;
    return std::move(check.forecast);
}

ForecastWanted TFrmMain::Wanted() const { return {station_.cityName, station_.code}; }

void TFrmMain::WriteWeatherFile(const ForecastValues& values) {
    WeatherFileWriter writer(platform::DataFile(settings_.weatherFolder, kWeatherFileName));
    WriteForecast(values, platform::LocalDateTimeText(), writer);
}

// A page that no longer shows the forecast (its layout changed, or it answers without one): the
// data host's index of the station gives the same keys. The page stays the first source.
bool TFrmMain::UseIndexForecast(ForecastValues& values) {
    const DataHostRequest request{DataHostURL(settings_.forecastBaseURL, IndexPath(station_.code)),
                                  edtJsonURL};
    std::string failure;
    auto fromIndex = FetchIndexForecast(request, station_.cityName, startedAt_, failure);
    if (!fromIndex) {
        notes_.push_back("the page held no forecast, nor did " + request.url + ": " + failure);
        return false;
    }
    values = std::move(*fromIndex);
    notes_.push_back("the page held no forecast: the forecast came from " + request.url);
    return true;
}

// The station's warnings in force, or nothing when they cannot be had: never an empty list for a
// fetch that failed.
KnownWarnings TFrmMain::FetchStationWarnings() {
    const DataHostRequest request{
        DataHostURL(settings_.forecastBaseURL, WarningsPath(station_.code)), edtJsonURL};
    std::string failure;
    KnownWarnings warnings =
        FetchWarnings(request, station_.code, platform::LocalIsoTime(), failure);
    if (warnings) {
        notes_.push_back("warnings: " + std::to_string(warnings->size()) + " in force");
    } else {
        notes_.push_back("warnings unknown: " + failure + " from " + request.url);
    }
    return warnings;
}

// With "天气预警" the warnings' section follows the forecast in the weather file. A forecast kept
// to stand in for a failing site is the forecast alone: the warnings are asked for again.
void TFrmMain::WriteWarnings() {
    if (!settings_.warnings) return;
    WeatherFileWriter writer(platform::DataFile(settings_.weatherFolder, kWeatherFileName));
    writer.WriteWarnings(FetchStationWarnings());
    writer.Save();
}

// The warnings another computer published with its forecast, those still in force now.
void TFrmMain::WriteSharedWarnings(const KnownWarnings& shared) {
    KnownWarnings warnings = shared;
    if (warnings) {
        warnings = WarningsInForce(std::move(*warnings), platform::LocalIsoTime());
        notes_.push_back("warnings: " + std::to_string(warnings->size()) + " in force, shared");
    } else {
        notes_.push_back("warnings unknown, shared");
    }
    WeatherFileWriter writer(platform::DataFile(settings_.weatherFolder, kWeatherFileName));
    writer.WriteWarnings(warnings);
    writer.Save();
}

// Keeps the forecast just written as this computer's last good one and publishes it.
void TFrmMain::KeepForecast() {
    const auto weatherFile = platform::DataFile(settings_.weatherFolder, kWeatherFileName);
    std::string written;
    if (platform::ReadWholeFile(weatherFile, written, platform::FilePlace::DataFolder)) return;
    const std::string kept =
        WithOrigin(written, {startedAt_, settings_.computerName, station_.code});
    // Only a help for a later failure: a disk that refuses it costs nothing now.
    static_cast<void>(platform::ReplaceWholeFile(
        platform::DataFile(settings_.weatherFolder, kLastGoodWeatherFileName), kept));
    if (!share_) return;
    if (settings_.addressFromVariable) {
        notes_.push_back(std::string(kBaseURLVariable) +
                         " chose the address: not published to the shared folder");
    } else if (share_->Publish(kept)) {
        published_ = true;
        notes_.push_back("published to the shared folder");
    }
}

void TFrmMain::NoteShareRefusal() {
    if (share_->Refusal().empty() || shareRefusalNoted_) return;
    shareRefusalNoted_ = true;
    notes_.push_back(share_->Refusal());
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
    platform::HttpGetResult response;
    try {
        response = platform::HttpGetFollowingRedirects(idhtpClient, kRedirectsFollowed,
                                                       refuseTheErrorPage);
    } catch (const MivoError& error) {
        if (!error.Detail().empty()) throw;
        // The operator's advice names the site that failed: the one 天气网址 set, if any.
        throw MivoError(error.what(), "address: " + edtJsonURL);
    }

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
    // What was written is all there will be: the composer need not wait for this process to end.
    platform::AnnounceResultToStarter();
    std::_Exit(kWatchdogExitCode);
}

}  // namespace mivo::fetcher
