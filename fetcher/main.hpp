#pragma once
// The fetcher's main form: a city name in, the weather file beside the program out. It is never
// shown; its fields hold the run's working state and its handlers carry the run.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetcher/city_table.hpp"
#include "fetcher/page_lines.hpp"
#include "fetcher/scraper.hpp"
#include "fetcher/shared_folder.hpp"
#include "fetcher/watchdog.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/http.hpp"

namespace mivo::fetcher {

// How long a run may take from its start.
inline constexpr std::chrono::milliseconds kWatchdogInterval = kFetcherRunLimit;
// The exit code of a run that the watchdog ended.
inline constexpr int kWatchdogExitCode = 2;
// edtJsonURL's text when the city is not in the table.
inline constexpr std::string_view kUnknownCityText = "(未知城市)";
// Set to use another host (a mirror, a proxy, a test server) instead of the weather website; wins
// over the settings file's key.
inline constexpr const char* kBaseURLVariable = "MIVO_FORECAST_BASE_URL";
// The key of mivo.ini that names the weather website's address, when the operator sets it.
inline constexpr std::string_view kBaseURLSetting = "天气网址";
// Redirects on the same host followed before the answer counts as an error.
inline constexpr int kRedirectsFollowed = 3;
// Where the weather website sends the page of a station code it does not know, on its own host.
inline constexpr std::string_view kUnknownStationPagePath = "/other/weather_error_404.html";

struct FetcherSettings {
    std::string forecastBaseURL;          // scheme and host, no trailing slash
    std::filesystem::path weatherFolder;  // where mivoweather.ini is written
    std::chrono::milliseconds watchdogInterval = kWatchdogInterval;
    // How long a run waits for another run in the same folder to end before it gives up.
    std::chrono::milliseconds lockPatience{30000};
    // The café's shared folder ("共享目录"); empty when the café shares none.
    std::filesystem::path sharedFolder{};
    ShareLimits shareLimits{};
    std::string computerName{};  // who fetched, in the kept forecasts and the shared logs
    // "天气预警": the station's official warnings are fetched with the forecast.
    bool warnings = false;
};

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
    // The shared folder, while the run uses it and after.
    SharedFolder* Share() { return share_ ? &*share_ : nullptr; }

  private:
    void Terminate() { terminationRequested_ = true; }
    std::string DownloadPage();
    bool UseSharedForecast();
    bool UseForecastOfToday(const std::string& siteFailure);
    void UseKeptForecast(const std::string& keptBytes);
    void WriteWeatherFile(const ForecastValues& values,
                          const std::optional<KnownWarnings>& warnings);
    bool UseIndexForecast(ForecastValues& values);
    KnownWarnings FetchStationWarnings();
    void RenewKeptWarnings();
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
    std::function<void()> onWatchdog_;
    Watchdog tmr1;  // last: it stops before the fields its handler might use go away
};

// The address the forecast pages are fetched from: the variable's value when it is set, else the
// setting's (a trailing "/" left off), else the weather website's.
std::string ChooseForecastBaseURL(std::string_view fromVariable, std::string_view fromSetting);

// The settings of a real run: the address chosen from MIVO_FORECAST_BASE_URL and the "天气网址" of
// the mivo.ini beside the program, the weather file beside the program.
FetcherSettings DefaultFetcherSettings(
    std::chrono::milliseconds watchdogInterval = kWatchdogInterval);

// The whole program: runs the form and reports an error the platform's way, or only in the log
// when "错误提示" is 0 in the mivo.ini beside the weather file; adds the run's line to the
// mivo.log there. One run at a time per folder: a run waits up to the settings' lockPatience for
// another to end, then ends itself. Returns 0 after a complete run or one that ended at once for
// want of a known city or for another run, 1 after an error.
int RunFetcher(const std::vector<std::string>& arguments, const FetcherSettings& settings);

}  // namespace mivo::fetcher
