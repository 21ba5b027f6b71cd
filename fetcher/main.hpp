#pragma once
// The fetcher's main form: a city name in, the weather file beside the program out. It is never
// shown; its fields hold the run's working state and its handlers carry the run. The program
// around it (the lock, the run log, the console) is fetcher/run_fetcher.hpp, its settings
// fetcher/fetcher_settings.hpp.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetcher/city_table.hpp"
#include "fetcher/fetcher_settings.hpp"
#include "fetcher/page_lines.hpp"
#include "fetcher/scraper.hpp"
#include "fetcher/shared_folder.hpp"
#include "fetcher/watchdog.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/http.hpp"

namespace mivo::fetcher {

// The exit code of a run that the watchdog ended.
inline constexpr int kWatchdogExitCode = 2;
// edtJsonURL's text when the city is not in the table.
inline constexpr std::string_view kUnknownCityText = "(未知城市)";
// Redirects on the same host followed before the answer counts as an error.
inline constexpr int kRedirectsFollowed = 3;
// Where the weather website sends the page of a station code it does not know, on its own host.
inline constexpr std::string_view kUnknownStationPagePath = "/other/weather_error_404.html";

class TFrmMain {
  public:
    explicit TFrmMain(FetcherSettings settings);

    // The run: takes the city from the first argument and fetches its forecast. Errors leave
    // as MivoError.
    void FormCreate(const std::vector<std::string>& arguments);
    void btn1Click();
    void FetchForecast();
    // The watchdog's handler. The download may hold the only other thread for good, so the
    // process ends here and now, after onWatchdog; a run ended during the download has written no
    // weather file.
    [[noreturn]] void tmr1Timer();
    // Runs on the watchdog's thread just before it ends the process.
    void OnWatchdog(std::function<void()> handler) { onWatchdog_ = std::move(handler); }
    // Disarms the watchdog; it has fired or will not fire once this returns.
    void StopWatchdog() { tmr1.Disarm(); }

    const std::string& CityNameText() const { return edtCityName; }
    const std::string& ForecastAddress() const { return edtJsonURL; }
    // The station the city was matched to, or the stations it resembles.
    const StationMatch& Station() const { return station_; }
    bool TerminationRequested() const { return terminationRequested_; }
    // The answer's status and the body's length, once the download has succeeded.
    int HttpStatus() const { return httpStatus_; }
    std::size_t BytesRead() const { return bytesRead_; }
    // The address that gave the page: the forecast address, or where it was redirected to.
    const std::string& AnsweredBy() const { return answeredBy_; }
    // What the run did with kept forecasts and the shared folder, for the run log.
    const std::vector<std::string>& Notes() const { return notes_; }
    // Whether the run published its forecast to the shared folder.
    bool Published() const { return published_; }
    // The shared folder, while the run uses it and after.
    SharedFolder* Share() { return share_ ? &*share_ : nullptr; }

  private:
    void Terminate() { terminationRequested_ = true; }
    std::string DownloadPage();
    bool UseSharedForecast();
    bool UseForecastOfToday(const std::string& siteFailure);
    std::optional<CheckedForecast> OwnForecastOfToday();
    ForecastWanted Wanted() const;
    void NoteShareRefusal();
    void WriteWeatherFile(const ForecastValues& values);
    void WriteWarnings();
    bool UseIndexForecast(ForecastValues& values);
    KnownWarnings FetchStationWarnings();
    void KeepForecast();
    void NoteShareTrouble();

    FetcherSettings settings_;
    std::string edtCityName;
    std::string edtJsonURL;
    StationMatch station_;
    platform::HttpGetRequest idhtpClient;
    PageLines mmow;
    bool terminationRequested_ = false;
    int httpStatus_ = 0;
    std::size_t bytesRead_ = 0;
    std::string answeredBy_;
    std::string startedAt_;  // local ISO time, for the kept forecasts' age
    std::optional<SharedFolder> share_;
    std::vector<std::string> notes_;
    bool shareTroubleNoted_ = false;
    bool shareRefusalNoted_ = false;
    bool published_ = false;
    std::function<void()> onWatchdog_;
    Watchdog tmr1;  // last: it stops before the fields its handler might use go away
};

// The city of the program's arguments: the first, and the second too when it is a province in
// brackets ("朝阳" "（辽宁）"), since a city written with a blank before its province reaches the
// program as two words. Empty without arguments.
std::string CityOfArguments(const std::vector<std::string>& arguments);

}  // namespace mivo::fetcher
