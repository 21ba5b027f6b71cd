#include "fetcher/main.hpp"

#include <cstdlib>

#include "common/error.hpp"
#include "common/text.hpp"
#include "common/urls.hpp"
#include "fetcher/weather_file.hpp"
#include "fetcher/UnitChinaWeather.hpp"
#include "fetcher/scraper.hpp"
#include "platform/clock.hpp"
#include "platform/program.hpp"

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
    request.maxBodyBytes = LineStore::kCapacity;
    return request;
}

}  // namespace

TFrmMain::TFrmMain(FetcherSettings settings)
    : settings_(std::move(settings)),
      idhtpClient(ForecastRequest()),
      tmr1([this] { tmr1Timer(); }) {}

void TFrmMain::FormCreate(const std::vector<std::string>& arguments) {
    edtCityName = arguments.empty() ? std::string() : arguments.front();
    if (edtCityName.empty()) {
        Terminate();
        return;
    }
    btn1Click();
}

void TFrmMain::btn1Click() { FetchForecast(); }

void TFrmMain::FetchForecast() {
    edtJsonURL = CityToForecastURL(edtCityName, settings_.forecastBaseURL);
    if (edtJsonURL.empty()) {
        edtJsonURL = kUnknownCityText;
        Terminate();
        return;
    }
    tmr1.Arm(settings_.watchdogInterval);
    const std::string page = DownloadPage();

    mmow.SetText(page);
    WeatherFileWriter writer(settings_.weatherFolder / PathFromUtf8(kWeatherFileName));
    ScrapeForecast(mmow, edtCityName, platform::LocalDateTimeText(), writer);
    Terminate();
}

std::string TFrmMain::DownloadPage() {
    idhtpClient.url = edtJsonURL;
    platform::HttpGetResult response = platform::HttpGet(idhtpClient);
    if (response.bodyTooLong) throw MivoError(std::string(LineStore::kCapacityExceededMessage));
    return PageText(std::move(response.body));
}

void TFrmMain::tmr1Timer() { std::_Exit(kWatchdogExitCode); }

FetcherSettings DefaultFetcherSettings(std::chrono::milliseconds watchdogInterval) {
    FetcherSettings settings;
    const char* configured = std::getenv(kBaseURLVariable);
    settings.forecastBaseURL =
        configured != nullptr && *configured != '\0' ? configured : ForecastBaseURL;
    settings.weatherFolder = platform::ProgramFolder();
    settings.watchdogInterval = watchdogInterval;
    return settings;
}

int RunFetcher(const std::vector<std::string>& arguments, const FetcherSettings& settings) {
    TFrmMain FrmMain(settings);
    return platform::RunAndReportErrors([&] { FrmMain.FormCreate(arguments); });
}

}  // namespace mivo::fetcher
