#include "fetcher/main.hpp"

#include <cstdlib>

#include "common/error.hpp"
#include "common/text.hpp"
#include "fetcher/city_table.hpp"
#include "fetcher/kept_forecast.hpp"
#include "fetcher/scraper.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/ansi_text.hpp"
#include "platform/clock.hpp"
#include "platform/file_names.hpp"
#include "platform/folder_listing.hpp"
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

}  // namespace mivo::fetcher
