// The café's shared folder, through which one computer fetches for all. The real wmivo against a
// real server on 127.0.0.1, a local folder standing for the file server's share.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/hanging_share_linux.hpp"
#endif

#include "common/text.hpp"
#include "fetcher/kept_forecast.hpp"
#include "fetcher/shared_folder.hpp"
<<<<<<< HEAD:tests/fetcher/shared_forecast_test.cpp
#include "fetcher/site_data.hpp"
#include "platform/abandonable_call.hpp"
=======
>>>>>>> wt-b:tests/fetcher/shared_folder_test.cpp
#include "platform/clock.hpp"
#include "platform/run_log.hpp"
#include "platform/status_page.hpp"
#include "tests/fetcher/installed_wmivo.hpp"

namespace mivo::fetcher {
namespace {

using namespace std::chrono_literals;
using test::ForecastServer;
using test::ServerAnswer;

<<<<<<< HEAD:tests/fetcher/shared_forecast_test.cpp
TEST(KeptForecast, OnlyAForecastOfTheSameDayHasAnAge) {
    const struct {
        const char* fetchedAt;
        std::optional<int> age;
    } cases[] = {
        {"2026-12-16T08:00:00", 1800},
        {"2026-12-16T08:29:59", 1},
        {"2026-12-16T08:34:00", 0},  // another computer's clock a little ahead
        {"2026-12-16T09:00:00", std::nullopt},
        {"2026-12-15T08:30:00", std::nullopt},
        {"2026-12-16 08:00:00", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-12-16T-1:-1:-1", std::nullopt},
        {"2026-12-16T08:+1:00", std::nullopt},
        {"2026-12-16T08:61:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto age = AgeToday(c.fetchedAt, "2026-12-16T08:30:00");
        ASSERT_EQ(age.has_value(), c.age.has_value()) << c.fetchedAt;
        if (age) {
            EXPECT_EQ(age->count(), *c.age) << c.fetchedAt;
        }
    }
}

TEST(KeptForecast, TheOriginGoesBesideTheForecastWhichStaysAsItWas) {
    test::TempDir folder;
    const std::string weather = "[mivo]\r\n今天=16日（今天）\r\n城市=福州\r\n今天情况=多云\r\n";
    test::WriteUtf16Text(folder.Path() / "w.ini", weather);
    const std::string bytes = test::ReadBytes(folder.Path() / "w.ini");
    EXPECT_FALSE(OriginOf(bytes).has_value());

    const std::string kept = WithOrigin(bytes, {"2026-12-16T08:00:00", "网吧-07", "101230101"});
    EXPECT_TRUE(kept.starts_with(bytes));
    const auto origin = OriginOf(kept);
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->fetchedAt, "2026-12-16T08:00:00");
    EXPECT_EQ(origin->fetchedBy, "网吧-07");
    EXPECT_EQ(origin->station, "101230101");
    EXPECT_TRUE(FetchedToday(kept, "2026-12-16T23:59:59"));
    EXPECT_FALSE(FetchedToday(kept, "2026-12-17T00:00:00"));
    EXPECT_TRUE(FetchedWithin(kept, "2026-12-16T08:29:59", 1800s));
    EXPECT_FALSE(FetchedWithin(kept, "2026-12-16T08:30:00", 1800s));
}

#ifndef _WIN32
// A FIFO opened for reading waits for a writer: the caller does not.
TEST(CallWithin, GivesUpOnACallThatHangs) {
    test::TempDir folder;
    const auto fifo = folder.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto opened = CallWithin(300ms, [fifo] { return std::ifstream(fifo).is_open(); });
    EXPECT_FALSE(opened.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(CallWithin(2s, [] { return 42; }), 42);
    // Lets the abandoned reader go.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
}

// The worker answers call after call on its one thread; once a call hangs, the later ones give
// nothing at once.
TEST(BoundedWorker, AnswersUntilACallHangsAndThenAtOnce) {
    test::TempDir folder;
    const auto fifo = folder.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    BoundedWorker worker;
    EXPECT_EQ(worker.Call(2s, [] { return 1; }), 1);
    EXPECT_EQ(worker.Call(2s, [] { return 2; }), 2);
    EXPECT_FALSE(worker.Call(300ms, [fifo] { return std::ifstream(fifo).is_open(); }));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.Call(2s, [] { return 3; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
}
#endif

// The answer of a call made where the run can leave it; nothing for one that throws, and (Linux,
// where a child process makes it) nothing at the limit for one that hangs, at once.
TEST(CallAbandonably, AnswersAndLeavesACallThatHangs) {
    EXPECT_EQ(platform::CallAbandonably(5s, [] { return std::string("42\0x", 4); }),
              std::string("42\0x", 4));
    EXPECT_FALSE(platform::CallAbandonably(5s, []() -> std::string { throw 1; }));
#ifndef _WIN32
    test::TempDir folder;
    const auto fifo = folder.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::CallAbandonably(
        300ms, [fifo] { return std::string(std::ifstream(fifo).is_open() ? "opened" : "not"); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
#endif
}

std::string ThisComputer() { return platform::ComputerName().value_or(""); }

// A kept forecast as another computer would have published it: sunny (the test page is cloudy).
std::string KeptText(const std::string& city, const std::string& fetchedAt,
                     const std::string& fetchedBy, const std::string& station = "101230101") {
    return "[mivo]\r\n更新时间=2026-12-16 "
           "08:00:00\r\n感谢=感谢你使用mivo天气预报插件\r\nver=1.0\r\n"
           "获取最新版=https://mivo.example.org/download\r\n今天=16日（今天）\r\n城市=" +
           city +
           "\r\n今天情况=晴\r\n今天度数=1°C~9°C\r\n今天风力=<3级\r\n明天=17日（明天）\r\n"
           "明天情况=小雨转阴\r\n明天度数=-2°C~5°C\r\n明天风力=3-4级\r\n后天=18日（周五）\r\n"
           "后天情况=晴\r\n后天度数=9°C\r\n后天风力=微风\r\n\r\n[来源]\r\n取得时间=" +
           fetchedAt + "\r\n电脑=" + fetchedBy + (station.empty() ? "" : "\r\n站点=" + station) +
           "\r\n";
}

// The warnings' section as the weather file's writer writes it: two warnings.
const std::string kWarningsSection =
    "[预警]\r\n条数=2\r\n类别1=大风\r\n颜色1=黄色\r\n标题1=福州市发布大风黄色预警\r\n"
    "发布1=2026-12-15 15:02\r\n解除1=2099-12-16 15:02:35\r\n类别2=森林火险\r\n颜色2=橙色\r\n"
    "标题2=福州市发布森林火险橙色预警\r\n发布2=2026-12-15 08:39\r\n解除2=\r\n";

// Kept forecasts come from files customers can write: only this fetcher's shape is taken.
TEST(KeptForecast, OnlyTheShapeThisFetcherWritesIsTaken) {
    const ForecastWanted fuzhou{"福州", "101230101"};
    const std::string good = KeptText("福州", "2026-12-16T08:00:00", "网吧07");
    const auto replaced = [&](const std::string& from, const std::string& to,
                              std::string text = {}) {
        if (text.empty()) text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string warned = good + kWarningsSection;
    std::string longTitle;
    for (int i = 0; i <= static_cast<int>(kWarningTitleLength); ++i) longTitle += "预";
    std::string tenWarnings = "[预警]\r\n条数=10\r\n";
    for (int n = 1; n <= 11; ++n) {
        const std::string i = std::to_string(n);
        tenWarnings += "类别" + i + "=大风\r\n颜色" + i + "=蓝色\r\n标题" + i + "=大风" + i +
                       "\r\n发布" + i + "=\r\n解除" + i + "=\r\n";
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"as written", good, nullptr},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + good, nullptr},
        {"an advert for a condition", replaced("今天情况=晴", "今天情况=免费网费请加QQ 123456"),
         "\"今天情况\" is not in the site's form"},
        {"a condition outside the site's list", replaced("明天情况=小雨转阴", "明天情况=小雨转QQ"),
         "\"明天情况\" is not in the site's form"},
        {"a temperature of words", replaced("1°C~9°C", "1°C~9°C 加QQ"),
         "\"今天度数\" is not in the site's form"},
        {"a temperature of three digits", replaced("9°C\r\n后天风力", "900°C\r\n后天风力"),
         "\"后天度数\" is not in the site's form"},
        {"a wind of words", replaced("风力=3-4级", "风力=请加QQ"),
         "\"明天风力\" is not in the site's form"},
        {"a heading without its day", replaced("17日（明天）", "17日（QQ）"),
         "\"明天\" is not in the site's form"},
        {"no heading today", replaced("今天=16日（今天）", "今天="),
         "\"今天\" is not in the site's form"},
        {"a changed thanks", replaced("感谢你使用", "请加QQ"),
         "\"感谢\" is not in the site's form"},
        {"an unknown key", replaced("ver=1.0", "ver=1.0\r\n广告=QQ"), "line 5 is no key"},
        {"an unknown section", good + "[广告]\r\n文字=QQ\r\n", "line 24 is no key"},
        {"a key twice", replaced("ver=1.0", "ver=1.0\r\nver=1.0"), "line 5 repeats \"ver\""},
        {"a key missing", replaced("今天风力=<3级\r\n", ""), "it lacks \"今天风力\""},
        {"a NUL in a value", replaced("今天情况=晴", std::string("今天情况=晴\0QQ", 19)),
         "\"今天情况\" is not in the site's form"},
        {"another city", KeptText("厦门", "2026-12-16T08:00:00", "网吧07"),
         "it is of another city"},
        {"another station", KeptText("福州", "2026-12-16T08:00:00", "网吧07", "101230201"),
         "it is of another station"},
        {"no station", KeptText("福州", "2026-12-16T08:00:00", "网吧07", ""),
         "it does not say its station"},
        {"a time of negative numbers", KeptText("福州", "2026-12-16T-1:-1:-1", "网吧07"),
         "it does not say when it was fetched"},
        {"a computer name of a path", KeptText("福州", "2026-12-16T08:00:00", "../x"),
         "it does not say which computer fetched it"},
        {"not UTF-8", "[mivo]\r\n\xB8\xA3\xD6\xDD\r\n", "it is not a text of this fetcher's"},
        // The warnings published with the forecast, as strictly.
        {"with its warnings", warned, nullptr},
        {"with unknown warnings", good + "[预警]\r\n条数=未知\r\n", nullptr},
        {"with no warnings in force", good + "[预警]\r\n条数=0\r\n", nullptr},
        {"a warning's unknown key", replaced("解除2=", "广告2=QQ\r\n解除2=", warned),
         "line 35 is no key"},
        {"a warning beyond the count", replaced("条数=2", "条数=1", warned),
         "\"发布2\" lies beyond the count"},
        {"a warning beyond the cap", good + tenWarnings, "line 76 is no key"},
        {"a warning's key missing", replaced("颜色2=橙色\r\n", "", warned),
         "its warnings lack keys"},
        {"a count of words", replaced("条数=2", "条数=两", warned), "\"条数\" is no count"},
        {"a count with a zero before it", replaced("条数=2", "条数=02", warned),
         "\"条数\" is no count"},
        {"no count", replaced("条数=2\r\n", "", warned), "its warnings lack \"条数\""},
        {"unknown with a warning", replaced("条数=2", "条数=未知", warned),
         "its unknown warnings have keys"},
        {"a colour not of the four", replaced("颜色1=黄色", "颜色1=白色", warned),
         "its warning 1 is not in the site's form"},
        {"a title with markup beyond its bound",
         replaced("福州市发布大风黄色预警", "<b>" + longTitle + "</b>", warned),
         "its warning 1 is not in the site's form"},
        {"a title with a control character",
         replaced("福州市发布大风黄色预警", "请加QQ\x1b[31m", warned),
         "its warning 1 is not in the site's form"},
        {"an empty title", replaced("福州市发布森林火险橙色预警", "", warned),
         "its warning 2 is not in the site's form"},
        {"a kind beyond its bound", replaced("类别1=大风", "类别1=" + longTitle, warned),
         "its warning 1 is not in the site's form"},
        {"a time of words", replaced("发布2=2026-12-15 08:39", "发布2=加QQ", warned),
         "its warning 2 is not in the site's form"},
        {"a time out of range",
         replaced("解除1=2099-12-16 15:02:35", "解除1=2099-13-16 15:02:35", warned),
         "its warning 1 is not in the site's form"},
        {"warnings of another station", replaced("站点=101230101", "站点=101230201", warned),
         "it is of another station"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeptForecastCheck check = CheckKeptForecast(c.bytes, fuzhou);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(check.forecast.has_value()) << check.refusal;
            EXPECT_EQ(check.forecast->origin.fetchedBy, "网吧07");
            EXPECT_EQ(check.forecast->origin.station, "101230101");
            EXPECT_EQ(check.forecast->values[0].first, "今天");
            EXPECT_EQ(check.forecast->values[0].second, "16日（今天）");
            EXPECT_EQ(check.forecast->values[12].first, "后天风力");
            EXPECT_EQ(check.forecast->values[12].second, "微风");
            if (c.bytes == warned) {
                ASSERT_TRUE(check.forecast->warnings && *check.forecast->warnings);
                const auto& warnings = **check.forecast->warnings;
                ASSERT_EQ(warnings.size(), 2u);
                EXPECT_EQ(warnings[0].title, "福州市发布大风黄色预警");
                EXPECT_EQ(warnings[0].expires, "2099-12-16 15:02:35");
                EXPECT_EQ(warnings[1].level, "橙色");
                EXPECT_EQ(warnings[1].expires, "");
            } else if (c.bytes == good) {
                EXPECT_FALSE(check.forecast->warnings) << "no section: none to take";
            }
        } else {
            EXPECT_FALSE(check.forecast.has_value());
            EXPECT_TRUE(check.refusal.starts_with(c.refusal)) << check.refusal;
        }
    }
    // The same in UTF-16LE, as the Windows profile functions write it.
    test::TempDir folder;
    test::WriteUtf16Text(folder.Path() / "kept.ini", good);
    EXPECT_TRUE(CheckKeptForecast(test::ReadBytes(folder.Path() / "kept.ini"), fuzhou).forecast);
}

// A weather file's or a kept forecast's forecast keys, "今天=" to "后天风力=...", as text.
std::string ForecastLines(const std::string& text) {
    const std::size_t from = text.find("今天=");
    const std::size_t to = text.find("\n", text.find("后天风力="));
    if (from == std::string::npos || to == std::string::npos) return {};
    return text.substr(from, to - from);
}

ServerAnswer PageWithoutAForecast() {
    ServerAnswer answer;
    answer.body = "<html><body>down for maintenance</body></html>";
    return answer;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string LastLogLine(const Installed& wmivo) {
    const auto lines = wmivo.LogLines();
    return lines.empty() ? std::string() : lines.back();
}

// Quiet mode: a failure shows no box, so a test sees the exit code and the log.
void WriteSettings(const Installed& wmivo, const std::string& more = {}) {
    test::WriteUtf16Text(wmivo.Folder() / "mivo.ini", "[mivo]\r\n错误提示=0\r\n" + more);
}

TEST(LastGoodForecast, StandsInForAFailingSiteTheSameDay) {
    ServerAnswer status500 = FuzhouPage();
    status500.status = "500 Internal Server Error";
    const struct {
        const char* name;
        std::optional<ServerAnswer> answer;  // none: nothing listens
        const char* failure;
    } cases[] = {
        {"500", status500, "the site failed (HTTP/1.1 500 Internal Server Error)"},
        {"nothing listens", std::nullopt, "the site failed ("},
        {"no forecast", PageWithoutAForecast(), "the site failed (the page held no forecast)"},
    };
    const ForecastServer good(FuzhouPage());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo);
        ASSERT_EQ(wmivo.Run({"福州"}, good.BaseURL()).exitCode, 0);
        const std::string fetched = test::ReadText(wmivo.Folder() / "mivoweather.ini");
        std::filesystem::remove(wmivo.Folder() / "mivoweather.ini");

        std::optional<ForecastServer> failing;
        if (c.answer) failing.emplace(*c.answer);
        const auto run =
            wmivo.Run({"福州"}, failing ? failing->BaseURL()
                                        : "http://127.0.0.1:" + std::to_string(ClosedPort()));
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        const std::string used = test::ReadText(wmivo.Folder() / "mivoweather.ini");
        EXPECT_EQ(ForecastLines(used), ForecastLines(fetched));
        EXPECT_FALSE(ForecastLines(used).empty());
        EXPECT_FALSE(Holds(used, "[来源]")) << "only the checked forecast keys are written";
        EXPECT_TRUE(Holds(LastLogLine(wmivo), c.failure)) << LastLogLine(wmivo);
        EXPECT_TRUE(Holds(LastLogLine(wmivo), "used the forecast of " + ThisComputer()))
            << LastLogLine(wmivo);
    }
}

// Its 今天 would name the wrong day: the failure is reported as without a kept forecast.
TEST(LastGoodForecast, OneOfAnEarlierDayIsNeverUsed) {
    ServerAnswer failing = FuzhouPage();
    failing.status = "500 Internal Server Error";
    const ForecastServer server(failing);
    const Installed wmivo(WmivoProgram());
    WriteSettings(wmivo);
    test::WriteUtf16Text(wmivo.Folder() / "mivoweather-last.ini",
                         KeptText("福州", "2000-01-01T12:00:00", ThisComputer()));
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "。 HTTP/1.1 500")) << LastLogLine(wmivo);
}

// The city changed during the day (福州 to 厦门) while the site fails: the kept forecast is
// another station's and stands in for nothing; nor does one that does not say its station.
TEST(LastGoodForecast, StandsInOnlyForTheStationItWasFetchedFor) {
    const ForecastServer good(FuzhouPage());
    ServerAnswer status500 = FuzhouPage();
    status500.status = "500 Internal Server Error";
    const ForecastServer failing(status500);
    const Installed wmivo(WmivoProgram());
    WriteSettings(wmivo);
    ASSERT_EQ(wmivo.Run({"福州"}, good.BaseURL()).exitCode, 0);
    std::filesystem::remove(wmivo.Folder() / "mivoweather.ini");

    auto run = wmivo.Run({"厦门"}, failing.BaseURL());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "mivoweather-last.ini was not used (it is of another"))
        << LastLogLine(wmivo);

    // The station's own city again: it stands in.
    run = wmivo.Run({"福州"}, failing.BaseURL());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_TRUE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "城市=福州"));
    std::filesystem::remove(wmivo.Folder() / "mivoweather.ini");

    // Kept by a fetcher that wrote no station: not used.
    test::WriteUtf16Text(wmivo.Folder() / "mivoweather-last.ini",
                         KeptText("福州", platform::LocalIsoTime(), ThisComputer(), ""));
    run = wmivo.Run({"福州"}, failing.BaseURL());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "it does not say its station")) << LastLogLine(wmivo);
}

=======
>>>>>>> wt-b:tests/fetcher/shared_folder_test.cpp
class SharedForecast : public testing::Test {
  protected:
    std::filesystem::path Published() const { return share_.Path() / "101230101.ini"; }
    std::filesystem::path Lock() const { return share_.Path() / "101230101.lock"; }
    // The café's settings name the shared folder and the site's address (the test's server).
    void ShareIn(const Installed& wmivo, const std::string& address) const {
        WriteSettings(wmivo,
                      "共享目录=" + PathToUtf8(share_.Path()) + "\r\n天气网址=" + address + "\r\n");
    }
    test::TempDir share_;
};

TEST_F(SharedForecast, AFreshOneIsCopiedWithoutARequest) {
    test::WriteUtf16Text(Published(), KeptText("福州", platform::LocalIsoTime(), "PC-01"));
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo, server.BaseURL());
    const auto run = wmivo.Run({"福州"}, "");
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(server.Requests().empty());
    const std::string weather = test::ReadText(wmivo.Folder() / "mivoweather.ini");
    EXPECT_EQ(ForecastLines(weather), ForecastLines(test::ReadText(Published())));
    EXPECT_TRUE(Holds(weather, "今天情况=晴"));
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "the shared forecast of PC-01 fetched at"))
        << LastLogLine(wmivo);
    // Every run's line, in the operator's one folder as well.
    const auto sharedLog = platform::SharedRunLogIn(share_.Path(), ThisComputer());
    EXPECT_EQ(test::ReadBytes(sharedLog), LastLogLine(wmivo) + "\n");
    // And its part of this computer's record, on the café's status page.
    const std::string record =
        test::ReadBytes(platform::StatusRecordIn(share_.Path(), ThisComputer()));
    EXPECT_EQ(platform::RecordValue(record, platform::kFetcherSection, "exit"), "0") << record;
    EXPECT_TRUE(
        Holds(platform::RecordValue(record, platform::kFetcherSection, "forecast").value_or(""),
              "the shared forecast of PC-01"))
        << record;
    EXPECT_TRUE(Holds(test::ReadBytes(platform::StatusPageIn(share_.Path())), ThisComputer()));
}

// One of an earlier day is fetched anew; the new one is published for the others, the lock gone.
TEST_F(SharedForecast, AStaleOneIsFetchedAgainAndPublished) {
    test::WriteUtf16Text(Published(), KeptText("福州", "2000-01-01T12:00:00", "PC-01"));
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo, server.BaseURL());
    const auto run = wmivo.Run({"福州"}, "");
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(server.Requests().size(), 1u);
    const std::string published = test::ReadBytes(Published());
    EXPECT_EQ(ForecastLines(test::ReadText(wmivo.Folder() / "mivoweather.ini")),
              ForecastLines(test::ReadText(Published())));
    EXPECT_EQ(OriginOf(published)->fetchedBy, ThisComputer());
    EXPECT_EQ(OriginOf(published)->station, "101230101");
    EXPECT_TRUE(Holds(test::ReadText(Published()), "城市=福州"));
    EXPECT_FALSE(std::filesystem::exists(Lock()));
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "published to the shared folder")) << LastLogLine(wmivo);
}

// A planted forecast that looks fresh is never drawn: the computer fetches for all and its real
// forecast takes the planted one's place. One of another city is refused the same way.
TEST_F(SharedForecast, AForgedOneIsNeverShownAndTheRealOneTakesItsPlace) {
    std::string advert = KeptText("福州", platform::LocalIsoTime(), "PC-01");
    advert.replace(advert.find("今天情况=晴"), std::string("今天情况=晴").size(),
                   "今天情况=免费网费请加QQ 123456");
    const struct {
        const char* name;
        std::string kept;
        const char* refusal;
    } cases[] = {
        {"an advert", advert, "(\"今天情况\" is not in the site's form)"},
        {"another city", KeptText("厦门", platform::LocalIsoTime(), "PC-01"),
         "(it is of another city)"},
    };
    const ForecastServer server(FuzhouPage());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteUtf16Text(Published(), c.kept);
        const Installed wmivo(WmivoProgram());
        ShareIn(wmivo, server.BaseURL());
        const auto run = wmivo.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        const std::string weather = test::ReadText(wmivo.Folder() / "mivoweather.ini");
        EXPECT_FALSE(Holds(weather, "QQ"));
        EXPECT_TRUE(Holds(weather, "今天情况=多云")) << "the page's forecast";
        const std::string line = LastLogLine(wmivo);
        EXPECT_TRUE(Holds(line,
                          "the shared folder's 101230101.ini is no forecast of this "
                          "computer's " +
                              std::string(c.refusal)))
            << line;
        EXPECT_TRUE(Holds(line, "published to the shared folder")) << line;
        EXPECT_FALSE(Holds(test::ReadText(Published()), "QQ"));
        EXPECT_TRUE(Holds(test::ReadText(Published()), "今天情况=多云"));
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

// MIVO_FORECAST_BASE_URL, which a customer can set for himself, chooses this computer's address
// only: what comes from there is never published, and no lock is taken for it.
TEST_F(SharedForecast, AnAddressFromTheEnvironmentIsNeverPublished) {
    const ForecastServer cafe(FuzhouPage());
    const ForecastServer elsewhere(FuzhouPage());
    const Installed customer(WmivoProgram());
    ShareIn(customer, cafe.BaseURL());
    // A lock another computer holds is not waited for: the customer's computer takes no turn.
    test::WriteBytes(Lock(), "PC-02\n");
    const auto run = customer.Run({"福州"}, elsewhere.BaseURL());
    EXPECT_LT(run.elapsed, 10s);
    EXPECT_TRUE(std::filesystem::exists(Lock()));
    std::filesystem::remove(Lock());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(elsewhere.Requests().size(), 1u);
    EXPECT_TRUE(cafe.Requests().empty());
    EXPECT_TRUE(customer.WeatherFile().has_value());
    EXPECT_FALSE(std::filesystem::exists(Published()));
    EXPECT_FALSE(std::filesystem::exists(Lock()));
    EXPECT_TRUE(
        Holds(LastLogLine(customer), "MIVO_FORECAST_BASE_URL chose the address: not published"))
        << LastLogLine(customer);

    // The café's own address publishes, and the customer's computer then takes that.
    const Installed other(WmivoProgram());
    ShareIn(other, cafe.BaseURL());
    EXPECT_EQ(other.Run({"福州"}, "").exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(Published()));
    EXPECT_EQ(customer.Run({"福州"}, elsewhere.BaseURL()).exitCode, 0);
    EXPECT_EQ(elsewhere.Requests().size(), 1u);
    EXPECT_EQ(cafe.Requests().size(), 1u);
    EXPECT_TRUE(Holds(LastLogLine(customer), "the shared forecast of")) << LastLogLine(customer);
}

// A folder where the forecast or its temporary file would go: the café shares the next free name,
// and says so, instead of every computer fetching for itself for good.
TEST_F(SharedForecast, AFolderInTheForecastsPlaceGivesWayToTheNextName) {
    for (const char* blocking : {"101230101.ini", "101230101.ini.tmp"}) {
        SCOPED_TRACE(blocking);
        for (const auto& entry : std::filesystem::directory_iterator(share_.Path())) {
            std::filesystem::remove_all(entry.path());
        }
        std::filesystem::create_directory(share_.Path() / blocking);
        test::WriteBytes(share_.Path() / blocking / "x", "x");
        const ForecastServer server(FuzhouPage());
        const Installed first(WmivoProgram());
        ShareIn(first, server.BaseURL());
        EXPECT_EQ(first.Run({"福州"}, "").exitCode, 0);
        EXPECT_TRUE(Holds(LastLogLine(first), std::string("a folder stands where the forecast "
                                                          "would go (") +
                                                  blocking + "), so it goes to 101230101-2.ini"))
            << LastLogLine(first);
        EXPECT_TRUE(Holds(LastLogLine(first), "published to the shared folder"))
            << LastLogLine(first);
        EXPECT_TRUE(std::filesystem::is_regular_file(share_.Path() / "101230101-2.ini"));

        const Installed second(WmivoProgram());
        ShareIn(second, server.BaseURL());
        EXPECT_EQ(second.Run({"福州"}, "").exitCode, 0);
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_TRUE(Holds(LastLogLine(second), "the shared forecast of")) << LastLogLine(second);
    }
}

// wmivo --publish, the café's one fetch for all (a scheduled task on the file server): it fetches
// whatever the folder holds and publishes; exit 0 only once published.
TEST_F(SharedForecast, PublishFetchesForTheWholeCafe) {
    test::WriteUtf16Text(Published(), KeptText("福州", platform::LocalIsoTime(), "PC-01"));
    const ForecastServer server(FuzhouPage());
    const Installed publisher(WmivoProgram());
    WriteSettings(publisher, "城市=福州\r\n共享目录=" + PathToUtf8(share_.Path()) +
                                 "\r\n天气网址=" + server.BaseURL() + "\r\n");
    // An address in the environment is not the café's: the settings' address is taken.
    const auto run =
        publisher.Run({"--publish"}, "http://127.0.0.1:" + std::to_string(ClosedPort()));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(server.Requests().size(), 1u);
    const std::string published = test::ReadBytes(Published());
    EXPECT_EQ(OriginOf(published)->fetchedBy, ThisComputer());
    EXPECT_TRUE(Holds(test::ReadText(Published()), "今天情况=多云"));
    EXPECT_FALSE(std::filesystem::exists(Lock()));
    EXPECT_TRUE(Holds(LastLogLine(publisher), "published to the shared folder"))
        << LastLogLine(publisher);

    // A computer of the café takes it without a request.
    const Installed computer(WmivoProgram());
    ShareIn(computer, server.BaseURL());
    EXPECT_EQ(computer.Run({"福州"}, "").exitCode, 0);
    EXPECT_EQ(server.Requests().size(), 1u);

    // Without a city or a shared folder, or with a folder that is not there: nothing published.
    const struct {
        const char* name;
        std::string settings;
        const char* logged;  // nullptr: ends before any run
    } failing[] = {
        {"no city", "共享目录=" + PathToUtf8(share_.Path()) + "\r\n", nullptr},
        {"no shared folder", "城市=福州\r\n", nullptr},
        {"a folder that is gone",
         "城市=福州\r\n共享目录=" + PathToUtf8(share_.Path() / "gone") + "\r\n",
         "not published: the shared folder"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo, c.settings + "天气网址=" + server.BaseURL() + "\r\n");
        const auto failed = wmivo.Run({"--publish"}, "");
        EXPECT_EQ(failed.exitCode, 1);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Holds(LastLogLine(wmivo), c.logged)) << LastLogLine(wmivo);
            EXPECT_TRUE(LastLogLine(wmivo).ends_with("exit 1")) << LastLogLine(wmivo);
        }
    }
}

TEST_F(SharedForecast, TheLockOfAComputerThatDiedIsTakenOver) {
    test::WriteBytes(Lock(), "PC-DEAD\n2026-12-16T08:00:00\n");
    std::filesystem::last_write_time(Lock(), std::filesystem::file_time_type::clock::now() - 120s);
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo, server.BaseURL());
    const auto run = wmivo.Run({"福州"}, "");
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_LT(run.elapsed, 10s);
    EXPECT_FALSE(std::filesystem::exists(Lock()));
    EXPECT_TRUE(std::filesystem::exists(Published()));
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "took over the shared folder's lock of PC-DEAD"))
        << LastLogLine(wmivo);
}

// Another computer holds the lock and publishes a second later: its forecast is taken.
TEST_F(SharedForecast, TheComputerFetchingForAllIsWaitedFor) {
    test::WriteBytes(Lock(), "PC-02\n");
    std::thread publisher([this] {
        std::this_thread::sleep_for(1s);
        test::WriteUtf16Text(share_.Path() / "new.ini",
                             KeptText("福州", platform::LocalIsoTime(), "PC-02"));
        std::filesystem::rename(share_.Path() / "new.ini", Published());
        std::filesystem::remove(Lock());
    });
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo, server.BaseURL());
    const auto run = wmivo.Run({"福州"}, "");
    publisher.join();
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Holds(test::ReadText(wmivo.Folder() / "mivoweather.ini"), "今天情况=晴"));
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "the shared forecast of PC-02")) << LastLogLine(wmivo);
}

// Whatever is wrong with the shared folder, the run fetches as without one, in time.
TEST_F(SharedForecast, AFolderThatFailsIsLeftAloneAndTheRunFetches) {
    struct Case {
        const char* name;
        std::string folder;
        const char* trouble;
    };
    std::vector<Case> cases = {
        {"missing", PathToUtf8(share_.Path() / "gone"), "is not there"},
        {"a file", PathToUtf8(Published()), "is not there"},
    };
    test::WriteBytes(Published(), "not a folder");
#ifndef _WIN32
    // A FIFO in the forecast's place is a read that would never return.
    test::TempDir fifoShare;
    ASSERT_EQ(mkfifo((fifoShare.Path() / "101230101.ini").c_str(), 0600), 0);
    cases.push_back({"a FIFO", fifoShare.Path().string(), "cannot read"});
#endif
    const ForecastServer server(FuzhouPage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo, "共享目录=" + c.folder + "\r\n");
        const auto run = wmivo.Run({"福州"}, server.BaseURL());
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_LT(run.elapsed, 10s);
        ASSERT_TRUE(wmivo.WeatherFile().has_value());
        EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "城市=福州"));
        EXPECT_TRUE(Holds(LastLogLine(wmivo), c.trouble)) << LastLogLine(wmivo);
        EXPECT_TRUE(Holds(LastLogLine(wmivo), "went on without it")) << LastLogLine(wmivo);
    }
}

// Every customer can write the shared folder. What is planted there is never read through a
// link, never read past what a forecast or a lock holds, and nothing of it but a short computer
// name reaches the logs, which every customer can read.
TEST_F(SharedForecast, WhatIsPlantedInTheFolderLeaksNothingAndHoldsNoRun) {
    test::TempDir secrets;
    const auto secret = secrets.Path() / ".netrc";
    test::WriteBytes(secret, "machine bank.example login alice password hunter2\n");
    const auto stale = std::filesystem::file_time_type::clock::now() - 120s;
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string logged;
    };
    const std::vector<Case> cases = {
#ifndef _WIN32
        {"lock linked to a secret", [&] { std::filesystem::create_symlink(secret, Lock()); },
         "101230101.lock is not a regular file"},
        {"forecast linked to a secret",
         [&] { std::filesystem::create_symlink(secret, Published()); },
         "It is a link to another file"},
#endif
        {"a 300 MB forecast",
         [&] {
             test::WriteBytes(Published(), "");
             std::filesystem::resize_file(Published(), 300u << 20);
         },
         "It is larger than a file of its kind can be"},
        {"a 2 MB stale lock",
         [&] {
             test::WriteBytes(Lock(), "");
             std::filesystem::resize_file(Lock(), 2u << 20);
             std::filesystem::last_write_time(Lock(), stale);
         },
         "took over the shared folder's lock of an unknown computer"},
        {"a stale lock of a long name and more",
         [&] {
             test::WriteBytes(Lock(), std::string(200, 'z') + "\npassword hunter2\n");
             std::filesystem::last_write_time(Lock(), stale);
         },
         "took over the shared folder's lock of " + std::string(kComputerNameLimit, 'z') + ";"},
    };
    const ForecastServer server(FuzhouPage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(share_.Path())) {
            std::filesystem::remove_all(entry.path());
        }
        c.plant();
        const Installed wmivo(WmivoProgram());
        ShareIn(wmivo, server.BaseURL());
        const auto run = wmivo.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_LT(run.elapsed, 10s);
        ASSERT_TRUE(wmivo.WeatherFile().has_value());
        EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "城市=福州"));
        EXPECT_LT(std::filesystem::file_size(wmivo.Folder() / "mivoweather.ini"),
                  kKeptForecastLimit);
        const std::string line = LastLogLine(wmivo);
        EXPECT_TRUE(Holds(line, c.logged)) << line;
        EXPECT_LT(line.size(), 4096u);
        const std::string sharedLog =
            test::ReadBytes(platform::SharedRunLogIn(share_.Path(), ThisComputer()));
        for (const std::string& log : {test::ReadBytes(wmivo.Folder() / "mivo.log"), sharedLog}) {
            EXPECT_FALSE(Holds(log, "hunter2")) << log.substr(0, 400);
            EXPECT_FALSE(Holds(log, "bank.example")) << log.substr(0, 400);
        }
    }
}

// A lock no computer could ever take over would hold every computer at every logon: sharing is
// left for the run at once, and the log says what was found, never a take-over that failed.
TEST_F(SharedForecast, ALockThatCannotBeTakenOverIsGivenUpAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"a folder that is not empty",
         [&] {
             std::filesystem::create_directory(Lock());
             test::WriteBytes(Lock() / "x", "x");
         },
         "101230101.lock is not a regular file"},
        {"dated an hour ahead",
         [&] {
             test::WriteBytes(Lock(), "PC-FUTURE\n");
             std::filesystem::last_write_time(
                 Lock(), std::filesystem::file_time_type::clock::now() + 3600s);
         },
         "101230101.lock is dated ahead of now"},
#ifndef _WIN32
        {"a link to a missing file",
         [&] { std::filesystem::create_symlink(share_.Path() / "missing", Lock()); },
         "101230101.lock is not a regular file"},
#else
        {"read-only and stale",
         [&] {
             test::WriteBytes(Lock(), "PC-DEAD\n");
             std::filesystem::last_write_time(Lock(),
                                              std::filesystem::file_time_type::clock::now() - 120s);
             std::filesystem::permissions(Lock(), std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
         },
         "cannot remove the stale lock of PC-DEAD"},
#endif
    };
    const ForecastServer server(FuzhouPage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Published());
        c.plant();
        const Installed wmivo(WmivoProgram());
        ShareIn(wmivo, server.BaseURL());
        const auto run = wmivo.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_LT(run.elapsed, 10s);
        EXPECT_TRUE(Holds(test::ReadText(wmivo.Folder() / "mivoweather.ini"), "城市=福州"));
        const std::string line = LastLogLine(wmivo);
        EXPECT_TRUE(Holds(line, c.logged)) << line;
        EXPECT_TRUE(Holds(line, "went on without it")) << line;
        EXPECT_FALSE(Holds(line, "took over")) << line;
        std::error_code ignored;
        std::filesystem::permissions(Lock(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(Lock(), ignored);
    }
}

#ifndef _WIN32
// A file server that stops answering inside the system (a FUSE file system that takes every
// request and answers none): the run gives up on it after the access limit, fetches, and ends;
// nothing of it waits for the stuck access.
TEST_F(SharedForecast, AFileServerThatHangsHoldsNeitherTheRunNorItsEnd) {
    const test::HangingShare hanging;
    if (!hanging.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    const ForecastServer server(FuzhouPage());
    for (const bool fromVariable : {false, true}) {
        SCOPED_TRACE(fromVariable ? "address from the variable" : "the café's address");
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo, "共享目录=" + PathToUtf8(hanging.Path()) +
                                 "\r\n天气网址=" + server.BaseURL() + "\r\n");
        const auto run = wmivo.Run({"福州"}, fromVariable ? server.BaseURL() : "");
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        // One access limit (5 s) and the fetch; the stuck access costs nothing after.
        EXPECT_LT(run.elapsed, 9s);
        ASSERT_TRUE(wmivo.WeatherFile().has_value());
        EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "城市=福州"));
        EXPECT_TRUE(Holds(LastLogLine(wmivo), " did not answer within 5 s")) << LastLogLine(wmivo);
        EXPECT_TRUE(Holds(LastLogLine(wmivo), "went on without it")) << LastLogLine(wmivo);
        std::cout << "wmivo with a hanging share: " << run.elapsed.count() << " ms\n";
    }
}
#endif

// A café starting at once: one computer fetches, the others take its forecast.
TEST_F(SharedForecast, ALogonWaveSendsTheSiteOneRequest) {
#ifdef _WIN32
    // Thirty Wine processes on a machine of two cores starve each other for seconds: a shared
    // folder that answers that late is taken for one that hangs, as it should be.
    constexpr int kComputers = 12;
#else
    constexpr int kComputers = 30;
#endif
    ServerAnswer slow = FuzhouPage();
    slow.delay = 300ms;
    const ForecastServer server(slow);
    std::vector<std::unique_ptr<Installed>> computers;
    for (int i = 0; i < kComputers; ++i) {
        computers.push_back(std::make_unique<Installed>(WmivoProgram()));
        ShareIn(*computers.back(), server.BaseURL());
    }
    std::vector<test::ProgramRun> runs(kComputers);
    std::vector<std::thread> starting;
    for (int i = 0; i < kComputers; ++i) {
        starting.emplace_back([&, i] { runs[i] = computers[i]->Run({"福州"}, ""); });
    }
    for (std::thread& thread : starting) thread.join();

    std::string fetchers;
    for (const auto& computer : computers) {
        const std::string line = LastLogLine(*computer);
        if (!Holds(line, "the shared forecast of")) fetchers += line + "\n";
    }
    EXPECT_EQ(server.Requests().size(), 1u) << fetchers;
    const std::string published = ForecastLines(test::ReadText(Published()));
    ASSERT_FALSE(published.empty());
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < kComputers; ++i) {
        EXPECT_EQ(runs[i].exitCode, 0) << i << runs[i].standardError;
        EXPECT_TRUE(ForecastLines(test::ReadText(computers[i]->Folder() / "mivoweather.ini")) ==
                    published)
            << "computer " << i << ": " << LastLogLine(*computers[i]);
        slowest = std::max(slowest, runs[i].elapsed);
    }
    // Well inside the wait for a publishing computer: nobody waited in vain.
    EXPECT_LT(slowest, 15s);
    std::cout << "logon wave of " << kComputers << ": " << server.Requests().size()
              << " request(s), slowest computer " << slowest.count() << " ms\n";
}

}  // namespace
}  // namespace mivo::fetcher
