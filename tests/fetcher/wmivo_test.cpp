// wmivo end to end: the real program, run as a child process, against a real HTTP server on
// 127.0.0.1. Each run uses its own copy of the program, since the weather file goes beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/about.hpp"
#include "common/app.hpp"
#include "common/operator_advice.hpp"
#include "common/text.hpp"
#include "common/urls.hpp"
#include "fetcher/main.hpp"
#include "fetcher/page_lines.hpp"
#include "platform/file_names.hpp"
#include "tests/fetcher/installed_wmivo.hpp"
#include "tests/support/forecast_server.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::fetcher {
namespace {

using namespace std::chrono_literals;
using test::ForecastServer;
using test::ServerAnswer;

// A file of the data folder as the operator's advice writes it on this system.
std::string DataPath(const std::string& name) {
    return "data" + std::string(1, kSystemPathSeparator) + name;
}

const std::string kFuzhouRequestLine = "GET /weather/101230101.shtml HTTP/1.1";

std::vector<std::string> FileLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the file does not end with CR LF";
    return lines;
}

// The 17 key lines after "[mivo]"; the time of writing only checked for being there.
std::vector<std::string> ExpectedKeyLines(const std::vector<std::string>& forecast) {
    std::vector<std::string> lines = {"[mivo]", "更新时间=", "感谢=感谢你使用mivo天气预报插件",
                                      "ver=1.0", "获取最新版=" + LatestVersionNote()};
    lines.insert(lines.end(), forecast.begin(), forecast.end());
    return lines;
}

void ExpectWeatherFile(const std::optional<std::string>& file,
                       const std::vector<std::string>& forecast) {
    ASSERT_TRUE(file.has_value()) << "no weather file";
    std::vector<std::string> lines = FileLines(*file);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_GT(lines[1].size(), std::string("更新时间=").size()) << lines[1];
    lines[1] = lines[1].substr(0, std::string("更新时间=").size());
    EXPECT_EQ(lines, ExpectedKeyLines(forecast));
}

const std::vector<std::string> kFuzhouForecast = {
    "今天=15日（今天）", "城市=福州",         "今天情况=多云", "今天度数=8°C~18°C",
    "今天风力=3-4级",    "明天=16日（明天）", "明天情况=小雨", "明天度数=11°C~17°C",
    "明天风力=微风",     "后天=17日（后天）", "后天情况=晴",   "后天度数=9°C~20°C",
    "后天风力=4-5级",
};

// The forecast list of tests/fetcher/fixtures/list_layout*.html: the evening's today without its
// high, "<" written raw and escaped.
const std::vector<std::string> kListForecast = {
    "今天=30日（今天）", "城市=福州",         "今天情况=阴转多云",   "今天度数=9°C",
    "今天风力=<3级",     "明天=31日（明天）", "明天情况=小雨转中雨", "明天度数=11°C~16°C",
    "明天风力=<3级",     "后天=1日（后天）",  "后天情况=晴",         "后天度数=9°C~20°C",
    "后天风力=3-4级",
};

std::map<std::string, std::string> Headers(const std::vector<std::string>& head) {
    std::map<std::string, std::string> headers;
    for (std::size_t i = 1; i < head.size(); ++i) {
        const std::size_t colon = head[i].find(':');
        const std::string value = head[i].substr(colon + 1);
        headers[head[i].substr(0, colon)] = value.substr(value.find_first_not_of(' '));
    }
    return headers;
}

TEST(Wmivo, FetchesTheCitysPageAndWritesTheWeatherFileBesideItself) {
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, server.BaseURL());

    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(run.errorTexts.empty()) << run.standardError;
    ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);
    EXPECT_TRUE(wmivo.WorkingFolderIsEmpty());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], kFuzhouRequestLine);
    std::map<std::string, std::string> headers = Headers(requests[0]);
#ifdef _WIN32
    // WinHTTP always asks to keep the connection open; that is part of HTTP/1.1 anyway.
    EXPECT_EQ(headers["Connection"], "Keep-Alive");
    headers.erase("Connection");
#endif
    const std::map<std::string, std::string> expected = {
        {"Host", "127.0.0.1:" + std::to_string(server.Port())},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
        {"Accept-Encoding", "identity"},
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
    };
    EXPECT_EQ(headers, expected);
}

#ifdef _WIN32
// Customers may add files to data\, where wmivo.exe lives: a DLL of a system library's name put
// there is not loaded (this one would make the start fail), the one in System32 is.
TEST(Wmivo, ADllPutBesideItIsNotLoaded) {
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    test::WriteBytes(wmivo.Folder() / "winhttp.dll", "not a library");
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);
}
#endif

TEST(Wmivo, ReadsTheForecastListOfAPageWithoutMarkers) {
    for (const char* fixture : {"fixtures/list_layout.html", "fixtures/list_layout_compact.html"}) {
        ServerAnswer answer;
        answer.body = test::ReadBytes(test::TestDataFile(fixture));
        const ForecastServer server(answer);
        const Installed wmivo(WmivoProgram());
        const auto run = wmivo.Run({"福州"}, server.BaseURL());

        EXPECT_EQ(run.exitCode, 0) << fixture << run.standardError;
        EXPECT_TRUE(run.errorTexts.empty()) << fixture << run.standardError;
        SCOPED_TRACE(fixture);
        ExpectWeatherFile(wmivo.WeatherFile(), kListForecast);
    }
}

TEST(Wmivo, TheSettingsFileBesideItNamesTheAddressAndTheVariableWins) {
    const ForecastServer server(FuzhouPage());
    const auto settingsWithAddress = [](const std::string& address) {
        return "[mivo]\r\n城市=福州\r\n天气网址=" + address + "\r\n";
    };
    {
        // No variable: the setting's address, as copied from a browser with its trailing "/".
        const Installed wmivo(WmivoProgram());
        test::WriteUtf16Text(wmivo.Folder() / PathFromUtf8("mivo.ini"),
                             settingsWithAddress(server.BaseURL() + "/"));
        const auto run = wmivo.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);
    }
    {
        // The variable wins over a setting that leads nowhere.
        const Installed wmivo(WmivoProgram());
        test::WriteUtf16Text(
            wmivo.Folder() / PathFromUtf8("mivo.ini"),
            settingsWithAddress("http://127.0.0.1:" + std::to_string(ClosedPort())));
        const auto run = wmivo.Run({"福州"}, server.BaseURL());
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_TRUE(wmivo.WeatherFile().has_value());
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0][0], kFuzhouRequestLine);
    EXPECT_EQ(requests[1][0], kFuzhouRequestLine);
}

TEST(ChooseForecastBaseURL, TheVariableThenTheSettingThenTheWeatherWebsite) {
    const struct {
        const char* variable;
        const char* setting;
        std::string chosen;
    } cases[] = {
        {"http://127.0.0.1:8080", "https://mirror.example", "http://127.0.0.1:8080"},
        {"", "https://mirror.example", "https://mirror.example"},
        {"", "https://mirror.example//", "https://mirror.example"},
        {"", "", std::string(ForecastBaseURL)},
        {"", "/", std::string(ForecastBaseURL)},
        // Without its scheme: http, on both platforms.
        {"", "www.weather.com.cn", "http://www.weather.com.cn"},
        {"", "127.0.0.1:8080/", "http://127.0.0.1:8080"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseForecastBaseURL(c.variable, c.setting), c.chosen)
            << c.variable << " | " << c.setting;
    }
}

// https with the system's checks: a server whose certificate (made for 127.0.0.1 but signed by
// nobody the system trusts) is refused before any request goes out: libcurl breaks off the
// handshake, WinHTTP closes the connection after it.
TEST(Wmivo, AnHttpsServerTheSystemDoesNotTrustIsRefused) {
    ServerAnswer answer = FuzhouPage();
    answer.tls = true;
    const ForecastServer server(answer);
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, server.BaseURL());

    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
#ifndef _WIN32
    EXPECT_NE(run.errorTexts[0].find("certificate"), std::string::npos) << run.errorTexts[0];
#endif
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
    EXPECT_NE(server.TlsConnectionsWithoutRequest(), "")
        << "the fetcher never reached the TLS server: " << run.errorTexts[0];
    EXPECT_TRUE(server.Requests().empty());
}

// Nothing listens at the address the café set: the advice names that site, not the weather
// website's.
TEST(Wmivo, ASiteThatCannotBeReachedIsNamedInTheAdvice) {
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, "http://127.0.0.1:1");
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(
        run.errorAdvice,
        std::vector<std::string>{"连不上天气网站 http://127.0.0.1:1：请检查网线、防火墙和代理，"
                                 "在浏览器里打开 http://127.0.0.1:1 试试。"})
        << run.standardError;
}

TEST(Wmivo, AnswersOtherThan2xxAreReportedAndWriteNoFile) {
    const std::string answeredBadly = "天气网站回答了错误，没有给出预报：请稍后再试，或检查 " +
                                      DataPath("mivo.ini") + " 里的 天气网址。";
    const struct {
        const char* status;
        std::vector<std::string> headers;
        const char* more;  // a redirect says where it points
        std::string advice;
    } cases[] = {
        {"404 Not Found", {}, "", answeredBadly},
        {"500 Internal Server Error", {}, "", answeredBadly},
        {"302 Found",
         {"Location: http://localhost:1/weather/101010100.shtml"},
         " (Location: http://localhost:1/weather/101010100.shtml)",
         "天气网站把网页转到了别的网址，mivo 不跟过去：请按括号里的 Location 检查 " +
             DataPath("mivo.ini") + " 里的 天气网址。"},
    };
    for (const auto& c : cases) {
        ServerAnswer answer = FuzhouPage();
        answer.status = c.status;
        answer.headers = c.headers;
        const ForecastServer server(answer);
        const Installed wmivo(WmivoProgram());
        // The real five-minute watchdog: the run must end because the error was reported.
        const auto run = wmivo.Run({"福州"}, server.BaseURL());

        EXPECT_FALSE(run.timedOut) << c.status;
        EXPECT_NE(run.exitCode, 0) << c.status;
        EXPECT_EQ(run.errorTexts, std::vector<std::string>{ErrorBoxText(std::string("HTTP/1.1 ") +
                                                                        c.status + c.more)})
            << run.standardError;
        EXPECT_EQ(run.errorTitles, std::vector<std::string>{"wmivo"});
        // The operator reads what to do first, in Chinese.
        EXPECT_EQ(run.errorAdvice, std::vector<std::string>{c.advice});
        EXPECT_FALSE(wmivo.WeatherFile().has_value()) << c.status;
        EXPECT_EQ(server.Requests().size(), 1u) << "a redirect to another host is not followed";
    }
}

TEST(Wmivo, UnreachableServerIsReportedAndWritesNoFile) {
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, "http://127.0.0.1:" + std::to_string(ClosedPort()));
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_FALSE(run.errorTexts[0].empty());
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
}

// A page in GBK, as the header or the page's own <meta> tag says, is read as GBK.
TEST(Wmivo, APageInGbkIsReadAsGbk) {
    for (const bool inHeader : {false, true}) {
        SCOPED_TRACE(inHeader ? "charset in the header" : "charset in a meta tag");
        ServerAnswer answer;
        answer.body = test::ReadBytes(test::TestDataFile("fixtures/fuzhou_gbk.html"));
        answer.headers = {inHeader ? "Content-Type: text/html; charset=GBK" : "Content-Type:"};
        const ForecastServer server(answer);
        const Installed wmivo(WmivoProgram());
        const auto run = wmivo.Run({"福州"}, server.BaseURL());
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);
    }
}

TEST(Wmivo, InvalidUtf8BodyIsAnEmptyPage) {
    ServerAnswer answer = FuzhouPage();
    answer.body += "\xFF";  // one byte that is never UTF-8 makes the whole page empty text
    const ForecastServer server(answer);
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, server.BaseURL());

    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    ExpectWeatherFile(wmivo.WeatherFile(),
                      {"今天=", "城市=福州", "今天情况=", "今天度数=°C~°C",
                       "今天风力=", "明天=", "明天情况=", "明天度数=°C~°C",
                       "明天风力=", "后天=", "后天情况=", "后天度数=°C~°C", "后天风力="});
}

TEST(Wmivo, APageBeyondTheLineStoresCapacityIsRefused) {
    ServerAnswer answer;
    answer.body = std::string(PageLines::kCapacity + 1, 'a');
    const ForecastServer server(answer);
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, server.BaseURL());

    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.errorTexts, std::vector<std::string>{"Text exceeds memo capacity."})
        << run.standardError;
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
}

// It says in one line why, to whoever started it by hand.
TEST(Wmivo, WithoutAKnownCityItEndsAtOnceWithoutARequest) {
    const struct {
        std::vector<std::string> arguments;
        const char* said;
    } cases[] = {
        {{}, "wmivo: 没有城市，什么也没做"},
        {{""}, "wmivo: 没有城市，什么也没做"},
        {{"福洲市"}, "wmivo: 站点表里没有“福洲市”，什么也没做；开头相同的站点："},
        {{"Fuzhou", "福州"}, "wmivo: 站点表里没有“Fuzhou”，什么也没做。 \"Fuzhou\" is not"},
        // Found only without its 市, in two provinces: the operator is told to choose.
        {{"朝阳市"},
         "wmivo: “朝阳市”说不清是哪一个站点：朝阳（北京）、朝阳（辽宁），什么也没做：请在 "
         "mivo.ini 里把 城市 写成其中一个，例如 城市=朝阳（辽宁）。 \"朝阳市\": stations named "
         "朝阳 "
         "lie in several provinces: 朝阳（北京）, 朝阳（辽宁）; write one of them as the city: "
         "nothing done.\n"},
    };
    const ForecastServer server(FuzhouPage());
    for (const auto& c : cases) {
        const Installed wmivo(WmivoProgram());
        const test::TempDir output;
        const auto run = wmivo.RunWithOutput(c.arguments, server.BaseURL(), output.Path() / "out");
        const std::string what = testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << what;
        EXPECT_TRUE(run.errorTexts.empty()) << what << run.standardError;
        EXPECT_FALSE(wmivo.WeatherFile().has_value()) << what;
        const std::string said = test::ReadBytes(output.Path() / "out");
        EXPECT_TRUE(said.starts_with(c.said)) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Wmivo, OnlyTheFirstArgumentIsTheCityAndItKeepsItsBlanks) {
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
#ifdef _WIN32
    // Windows' rules: a quoted stretch keeps its blanks and loses its quotes.
    EXPECT_EQ(wmivo.RunWithCommandLine("\"福 州\" 福州", server.BaseURL()).exitCode, 0);
    EXPECT_TRUE(server.Requests().empty()) << "\"福 州\" is not in the table";
    EXPECT_EQ(wmivo.RunWithCommandLine("\"福州\" 北京", server.BaseURL()).exitCode, 0);
#else
    EXPECT_EQ(wmivo.Run({"福 州", "福州"}, server.BaseURL()).exitCode, 0);
    EXPECT_TRUE(server.Requests().empty()) << "\"福 州\" is not in the table";
    EXPECT_EQ(wmivo.Run({"福州", "北京"}, server.BaseURL()).exitCode, 0);
#endif
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], kFuzhouRequestLine);
    EXPECT_TRUE(wmivo.WeatherFile().has_value());
}

TEST(CityOfArguments, TheFirstArgumentAndAProvinceInBracketsAfterIt) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(CityOfArguments({}), "");
    EXPECT_EQ(CityOfArguments(Words{"福州"}), "福州");
    EXPECT_EQ(CityOfArguments(Words{"福州", "北京"}), "福州");
    EXPECT_EQ(CityOfArguments(Words{"朝阳", "（辽宁）", "x"}), "朝阳 （辽宁）");
    EXPECT_EQ(CityOfArguments(Words{"朝阳", "(辽宁)"}), "朝阳 (辽宁)");
    EXPECT_EQ(CityOfArguments(Words{"朝阳", "辽宁）"}), "朝阳");
}

TEST(Wmivo, AWeatherFileThatCannotBeWrittenIsReported) {
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    // Something in the file's way that even root cannot write through or replace.
    std::filesystem::create_directories(wmivo.Folder() / "mivoweather.ini" / "inside");
    const auto run = wmivo.Run({"福州"}, server.BaseURL());

    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_TRUE(run.errorTexts[0].starts_with("Unable to write to ")) << run.errorTexts[0];
    EXPECT_TRUE(run.errorTexts[0].ends_with("mivoweather.ini.")) << run.errorTexts[0];
    // The log says why, in the system's words.
    const auto lines = wmivo.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::size_t reason = lines[0].find("mivoweather.ini. (");
    ASSERT_NE(reason, std::string::npos) << lines[0];
    EXPECT_NE(lines[0][reason + std::string("mivoweather.ini. (").size()], ')') << lines[0];
}

// The main form in this process: its fields show how the run went.
TEST(TFrmMain, FieldsAfterARun) {
    const ForecastServer server(FuzhouPage());
    const struct {
        std::vector<std::string> arguments;
        std::string jsonURL;
        bool writesFile;
    } cases[] = {
        {{}, "", false},
        {{"福洲"}, "(未知城市)", false},
        {{"福州"}, server.BaseURL() + "/weather/101230101.shtml", true},
        {{"福州市"}, server.BaseURL() + "/weather/101230101.shtml", true},
    };
    for (const auto& c : cases) {
        test::TempDir folder;
        TFrmMain form({.forecastBaseURL = server.BaseURL(),
                       .weatherFolder = folder.Path(),
                       .watchdogInterval = 60000ms});
        form.FormCreate(c.arguments);
        const std::string what = testing::PrintToString(c.arguments);
        EXPECT_EQ(form.CityNameText(), c.arguments.empty() ? "" : c.arguments[0]) << what;
        EXPECT_EQ(form.ForecastAddress(), c.jsonURL) << what;
        EXPECT_TRUE(form.TerminationRequested()) << what;
        EXPECT_EQ(std::filesystem::exists(folder / "mivoweather.ini"), c.writesFile) << what;
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The watchdog of this copy fires 2 s after the download starts; starting the program (under Wine
// a second or two on a busy machine) comes on top.
constexpr auto kShortDeadline = 2000ms;
constexpr auto kMargin = 6000ms;

TEST(Wmivo, TheWatchdogEndsADownloadThatNeverFinishes) {
    for (const char* mode : {"hang", "trickle"}) {
        ServerAnswer answer = FuzhouPage();
        answer.mode = mode;
        const ForecastServer server(answer);
        const Installed wmivo(ShortWatchdogProgram());
        const auto run = wmivo.Run({"福州"}, server.BaseURL());

        EXPECT_FALSE(run.timedOut) << mode;
        EXPECT_GE(run.elapsed, kShortDeadline) << mode;
        EXPECT_LT(run.elapsed, kShortDeadline + kMargin) << mode;
        EXPECT_EQ(run.exitCode, kWatchdogExitCode) << mode;
        EXPECT_TRUE(run.errorTexts.empty()) << mode << run.standardError;
        EXPECT_FALSE(wmivo.WeatherFile().has_value()) << mode;
        EXPECT_EQ(server.Requests().size(), 1u) << mode;
    }
}

TEST(Wmivo, ACompleteRunDoesNotWaitForTheWatchdog) {
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(ShortWatchdogProgram());
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(run.exitCode, 0) << "the run must end by itself, not by its watchdog";
    ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Wmivo, ErrorPromptsOffLogTheFailureAndShowNoBox) {
    ServerAnswer answer = FuzhouPage();
    answer.status = "404 Not Found";
    const ForecastServer server(answer);
    const Installed wmivo(WmivoProgram());
    test::WriteUtf16Text(wmivo.Folder() / "mivo.ini", "[mivo]\r\n城市=福州\r\n错误提示=0\r\n");
    const auto run = wmivo.Run({"福州"}, server.BaseURL());

    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
    const auto lines = wmivo.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Holds(lines[0], " wmivo " + std::string(Version()) +
                                    ": city 福州; station 福州（福建）; " + server.BaseURL() +
                                    "/weather/101230101.shtml; failed: 天气网站回答了错误，没有给出"
                                    "预报：请稍后再试，或检查 " +
                                    DataPath("mivo.ini") +
                                    " 里的 天气网址。 HTTP/1.1 404 Not Found. (address: " +
                                    server.BaseURL() + "/weather/101230101.shtml);"))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("; exit 1")) << lines[0];
}

TEST(Wmivo, EveryRunAddsOneLineToTheLog) {
    const std::string page = FuzhouPage().body;
    ServerAnswer hanging = FuzhouPage();
    hanging.mode = "hang";
    const ForecastServer server(FuzhouPage());
    const ForecastServer stalled(hanging);
    const Installed wmivo(ShortWatchdogProgram());
    wmivo.Run({"福州"}, server.BaseURL());
    wmivo.Run({"火星"}, server.BaseURL());
    wmivo.Run({}, server.BaseURL());
    wmivo.Run({"福州"}, stalled.BaseURL());
    wmivo.Run({"福州市"}, server.BaseURL());
    wmivo.Run({"福洲"}, server.BaseURL());

    const auto lines = wmivo.LogLines();
    ASSERT_EQ(lines.size(), 6u);
    // "2026-12-15T10:21:07 wmivo ...": the local time in ISO form first.
    for (const auto& line : lines) EXPECT_EQ(line.substr(10, 1) + line.substr(19, 7), "T wmivo ");
    EXPECT_TRUE(Holds(lines[0], "city 福州; station 福州（福建）; " + server.BaseURL() +
                                    "/weather/101230101.shtml; HTTP 200, " +
                                    std::to_string(page.size()) + " bytes;"))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("; exit 0")) << lines[0];
    EXPECT_TRUE(Holds(lines[1], "city 火星; not in the station list;")) << lines[1];
    EXPECT_TRUE(Holds(lines[2], ": no city;")) << lines[2];
    EXPECT_TRUE(Holds(lines[3], "ended by the watchdog;")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with("; exit 2")) << lines[3];
    // Found without its 市: the station used; not found: the stations that begin alike.
    EXPECT_TRUE(Holds(lines[4], "city 福州市; station 福州（福建）; " + server.BaseURL() +
                                    "/weather/101230101.shtml; HTTP 200, "))
        << lines[4];
    EXPECT_TRUE(Holds(lines[5],
                      "city 福洲; not in the station list; stations beginning with 福: "
                      "福山, 福海, 福州; "))
        << lines[5];
    EXPECT_TRUE(lines[5].ends_with("; exit 0")) << lines[5];
}

#ifndef _WIN32
// Customers may write beside the fetcher (data/): a FIFO or a link planted as its log or its
// settings is neither waited on nor followed, and the run ends as without them.
TEST(Wmivo, FilesPlantedBesideItAreNeitherFollowedNorWaitedOn) {
    const ForecastServer server(FuzhouPage());
    for (const char* name : {"mivo.log", "mivo.ini"}) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as a link"));
            const Installed wmivo(WmivoProgram());
            const auto planted = wmivo.Folder() / name;
            const test::TempDir outside;
            const auto secret = outside / "private.ini";
            test::WriteBytes(secret, "[mivo]\r\n错误提示=0\r\n");
            if (fifo) {
                ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
            } else {
                std::filesystem::create_symlink(secret, planted);
            }
            const auto run = wmivo.Run({"福州"}, server.BaseURL());
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.exitCode, 0) << run.standardError;
            ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);
            EXPECT_EQ(test::ReadBytes(secret), "[mivo]\r\n错误提示=0\r\n");
        }
    }
}
#endif

// Behind a proxy, as the system's settings name it: the request goes to the proxy with the whole
// address, and the log says which proxy. Linux reads the variables, where a host that no_proxy
// names goes straight. Under Wine WinHTTP's own setting is taken from http_proxy; Internet
// Options and configuration scripts can't be set up there.
TEST(Wmivo, TheSystemsProxyIsUsedAndNamedInTheLog) {
    const ForecastServer proxy(FuzhouPage());
    const std::string site = "http://forecast.invalid";
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, site, {{"http_proxy", proxy.BaseURL()}, {"no_proxy", ""}});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    const std::string requested = proxy.Requests()[0][0];
    // Wine's WinHTTP names the port as well.
    EXPECT_TRUE(requested == "GET " + site + "/weather/101230101.shtml HTTP/1.1" ||
                requested == "GET " + site + ":80/weather/101230101.shtml HTTP/1.1")
        << requested;
    ASSERT_EQ(wmivo.LogLines().size(), 1u);
#ifdef _WIN32
    const std::string named = "127.0.0.1:" + std::to_string(proxy.Port());
#else
    const std::string named = proxy.BaseURL();
#endif
    EXPECT_TRUE(Holds(wmivo.LogLines()[0],
                      "/weather/101230101.shtml; through the proxy " + named + "; HTTP 200"))
        << wmivo.LogLines()[0];
#ifndef _WIN32
    const Installed direct(WmivoProgram());
    const auto bypassed = direct.Run(
        {"福州"}, site, {{"http_proxy", proxy.BaseURL()}, {"no_proxy", "x.org, .invalid"}});
    EXPECT_EQ(bypassed.exitCode, 1) << "forecast.invalid can't be reached but through the proxy";
    EXPECT_EQ(proxy.Requests().size(), 1u);
#endif
}

// A folder copied from Windows keeps Windows' cases: the settings and the run log are read and
// written under the names they have, and no second one appears beside them.
TEST(Wmivo, TheFilesBesideItAreFoundInAnyCase) {
    ServerAnswer missing = FuzhouPage();
    missing.status = "404 Not Found";
    const ForecastServer server(FuzhouPage());
    const ForecastServer failing(missing);
    const struct {
        const char *settings, *log;
    } cases[] = {
        {"MIVO.INI", "MIVO.LOG"},
        {"Mivo.Ini", "mivo.Log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const Installed wmivo(WmivoProgram());
        // The address comes from the setting alone; quiet mode keeps a failure out of a box.
        test::WriteUtf16Text(wmivo.Folder() / c.settings,
                             "[mivo]\r\n天气网址=" + server.BaseURL() + "\r\n错误提示=0\r\n");
        test::WriteBytes(wmivo.Folder() / c.log, "an earlier run\n");

        // Failing first: once a forecast of today is kept, it stands in for a failing site.
        const auto failed = wmivo.Run({"福州"}, failing.BaseURL());
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_TRUE(failed.errorTexts.empty()) << failed.errorTexts.front();
        const auto run = wmivo.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        ExpectWeatherFile(wmivo.WeatherFile(), kFuzhouForecast);

        const std::string log = test::ReadBytes(wmivo.Folder() / c.log);
        EXPECT_TRUE(log.starts_with("an earlier run\n")) << log;
        EXPECT_TRUE(Holds(log, "HTTP 200")) << log;
        EXPECT_TRUE(Holds(log, "。 HTTP/1.1 404 Not Found.")) << log;
        const auto entries = std::distance(std::filesystem::directory_iterator(wmivo.Folder()),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 5)
            << "the program, the settings, the log, the weather file, the last good forecast";
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The site moving its page on the same host: followed, and the log names who answered.
TEST(Wmivo, ARedirectOnTheSameHostIsFollowed) {
    ServerAnswer answer = FuzhouPage();
    answer.redirects = {
        "/weather/101230101.shtml|301 Moved Permanently|{base}/new/101230101.shtml"};
    const ForecastServer server(answer);
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(run.errorTexts.empty());
    ASSERT_TRUE(wmivo.WeatherFile().has_value());
    EXPECT_EQ(server.Requests().size(), 2u);
    ASSERT_EQ(wmivo.LogLines().size(), 1u);
    EXPECT_TRUE(Holds(wmivo.LogLines()[0], " from " + server.BaseURL() + "/new/101230101.shtml"))
        << wmivo.LogLines()[0];
}

// Namesakes in two provinces: a name found only without its 市 takes neither, a province in
// brackets chooses one, and the weather file and the log say which.
TEST(Wmivo, TheProvinceInBracketsChoosesAmongNamesakes) {
    const ForecastServer server(FuzhouPage());
    {
        const Installed wmivo(WmivoProgram());
        const auto run = wmivo.Run({"朝阳市"}, server.BaseURL());
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_FALSE(wmivo.WeatherFile().has_value());
        EXPECT_TRUE(server.Requests().empty());
        ASSERT_EQ(wmivo.LogLines().size(), 1u);
        EXPECT_TRUE(Holds(wmivo.LogLines()[0],
                          ": city 朝阳市; stations named 朝阳 lie in several provinces: "
                          "朝阳（北京）, 朝阳（辽宁）; write one of them as the city; "))
            << wmivo.LogLines()[0];
    }
    // Also with a blank before the province, which makes it a word of its own.
    const std::vector<std::vector<std::string>> choices = {
        {"朝阳（辽宁）"}, {"朝阳(辽宁)"}, {"朝阳", "（辽宁）"}};
    for (const auto& arguments : choices) {
        const std::string city = CityOfArguments(arguments);
        const Installed wmivo(WmivoProgram());
        const auto run = wmivo.Run(arguments, server.BaseURL());
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        ASSERT_TRUE(wmivo.WeatherFile().has_value()) << city;
        EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "\r\n城市=朝阳\r\n")) << *wmivo.WeatherFile();
        ASSERT_FALSE(server.Requests().empty());
        EXPECT_EQ(server.Requests().back()[0], "GET /weather/101071201.shtml HTTP/1.1");
        ASSERT_EQ(wmivo.LogLines().size(), 1u);
        EXPECT_TRUE(Holds(wmivo.LogLines()[0], ": city " + city + "; station 朝阳（辽宁）; " +
                                                   server.BaseURL() +
                                                   "/weather/101071201.shtml; HTTP 200"))
            << wmivo.LogLines()[0];
    }
}

// The site sends a code it does not know to its error page, which answers 404 or 200 (here with
// a whole forecast in it): either way the site does not know the station, and the error page is
// never read, let alone taken for the forecast.
TEST(Wmivo, TheSitesErrorPageForAnUnknownStationIsThatError) {
    const struct {
        const char* errorPageStatus;
        std::vector<std::string> redirects;
    } cases[] = {
        {"200 OK", {"/weather/101230101.shtml|302 Found|/other/weather_error_404.html"}},
        {"404 Not Found",
         {"/weather/101230101.shtml|302 Found|{base}/other/weather_error_404.html"}},
        // Through a page the site moved first.
        {"200 OK",
         {"/weather/101230101.shtml|301 Moved Permanently|/weather/new/101230101.shtml",
          "/weather/new/101230101.shtml|302 Found|/other/weather_error_404.html?c=1"}},
    };
    for (const auto& c : cases) {
        ServerAnswer answer = FuzhouPage();
        answer.status = c.errorPageStatus;
        answer.redirects = c.redirects;
        const ForecastServer server(answer);
        const Installed wmivo(WmivoProgram());
        const auto run = wmivo.Run({"福州"}, server.BaseURL());

        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(
            run.errorTexts,
            std::vector<std::string>{ErrorBoxText("the site does not know station 101230101")})
            << run.standardError;
        EXPECT_EQ(run.errorAdvice,
                  std::vector<std::string>{"天气网站不认识这个城市的站点：请在 " +
                                           DataPath("mivo.ini") + " 的 城市 里换一个附近的城市。"});
        EXPECT_FALSE(wmivo.WeatherFile().has_value());
        EXPECT_EQ(server.Requests().size(), c.redirects.size()) << "the error page was read";
        ASSERT_EQ(wmivo.LogLines().size(), 1u);
        EXPECT_TRUE(Holds(wmivo.LogLines()[0], "failed: ")) << wmivo.LogLines()[0];
        EXPECT_TRUE(Holds(wmivo.LogLines()[0], "the site does not know station 101230101"))
            << wmivo.LogLines()[0];
    }
}

}  // namespace
}  // namespace mivo::fetcher

namespace mivo::fetcher {
namespace {

// A data folder whose mivo.ini has exactly `length` characters in its path, as the system
// counts them (UTF-16 units on Windows, bytes on Linux).
std::filesystem::path DataFolderWithSettingsPathOf(const std::filesystem::path& base,
                                                   std::size_t length) {
    const std::size_t fixed = (base / "mivo.ini").native().size();
    std::filesystem::path folder = base;
    std::size_t rest = length - fixed;
    while (rest > 0) {
        // Each part with its separator; the last takes what is left.
        const std::size_t part = rest > 81 ? 80 : rest - 1;
        folder /= std::string(part == 0 ? 1 : part, 'd');
        rest -= part + 1;
    }
    return folder;
}

// The settings of a data folder at any depth are read, or the run stops with "Folder path too
// long" (Windows, past the length its profile functions take); never a run on defaults. Wine
// starts no program whose own path has 260 characters or more (wmivo.exe beside a mivo.ini of
// 259): such a depth is one the system does not run at all.
TEST(Wmivo, ADeepDataFolderIsReadWholeOrStopsWithItsLength) {
    const ForecastServer server(FuzhouPage());
    test::TempDir base;
    int stopped = 0;
    for (const std::size_t length : {200u, 240u, 250u, 259u, 260u, 300u}) {
        SCOPED_TRACE(length);
        const auto folder =
            DataFolderWithSettingsPathOf(base.Path() / std::to_string(length), length);
        std::filesystem::create_directories(folder);
        ASSERT_EQ((folder / "mivo.ini").native().size(), length);
        const auto program = folder / WmivoProgram().filename();
        std::filesystem::copy_file(WmivoProgram(), program);
        // The address comes from the settings alone: a forecast shows that they were read.
        test::WriteUtf16Text(folder / "mivo.ini",
                             "[mivo]\r\n天气网址=" + server.BaseURL() + "\r\n");
        test::ProgramOptions options;
        options.environment = {{kBaseURLVariable, ""}};
        test::ProgramRun run;
        try {
            run = test::RunProgram(program, {"福州"}, options);
        } catch (const std::exception& error) {
#ifdef _WIN32
            EXPECT_GE(program.native().size(), 260u) << error.what();
            continue;
#else
            FAIL() << error.what();
#endif
        }
        const bool fits =
#ifdef _WIN32
            folder.native().size() + 1 + platform::kLongestDataFileName <= 259;
#else
            true;
#endif
        if (fits) {
            EXPECT_EQ(run.exitCode, 0) << run.standardError;
            EXPECT_TRUE(std::filesystem::exists(folder / "mivoweather.ini"));
            EXPECT_TRUE(std::filesystem::exists(folder / "mivo.log"));
        } else {
            ++stopped;
            EXPECT_EQ(run.exitCode, 1);
            ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
            EXPECT_TRUE(run.errorTexts.front().starts_with("Folder path too long: "))
                << run.errorTexts.front();
            EXPECT_FALSE(std::filesystem::exists(folder / "mivoweather.ini"));
        }
    }
#ifdef _WIN32
    EXPECT_GE(stopped, 2);
#else
    EXPECT_EQ(stopped, 0);
#endif
}

}  // namespace
}  // namespace mivo::fetcher
