// Kept forecasts: this computer's last good one standing in for a failing site, and the café's
// shared folder through which one computer fetches for all. The real wmivo against a real server
// on 127.0.0.1, a local folder standing for the file server's share.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/bounded_call.hpp"
#include "common/text.hpp"
#include "fetcher/kept_forecast.hpp"
#include "fetcher/shared_folder.hpp"
#include "platform/clock.hpp"
#include "platform/computer_name.hpp"
#include "platform/status_page.hpp"
#include "platform/run_log.hpp"
#include "tests/fetcher/installed_wmivo.hpp"

namespace mivo::fetcher {
namespace {

using namespace std::chrono_literals;
using test::ForecastServer;
using test::ServerAnswer;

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

    const std::string kept = WithOrigin(bytes, {"2026-12-16T08:00:00", "网吧-07"});
    EXPECT_TRUE(kept.starts_with(bytes));
    const auto origin = OriginOf(kept);
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->fetchedAt, "2026-12-16T08:00:00");
    EXPECT_EQ(origin->fetchedBy, "网吧-07");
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

std::string ThisComputer() { return platform::ComputerName().value_or(""); }

// A kept forecast as another computer would have published it.
std::string KeptText(const std::string& city, const std::string& fetchedAt,
                     const std::string& fetchedBy) {
    return "[mivo]\r\n今天=16日（今天）\r\n城市=" + city +
           "\r\n今天情况=晴\r\n今天度数=1°C~9°C\r\n明天情况=晴\r\n后天情况=晴\r\n[来源]"
           "\r\n取得时间=" +
           fetchedAt + "\r\n电脑=" + fetchedBy + "\r\n";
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
        const std::string fetched = test::ReadBytes(wmivo.Folder() / "mivoweather.ini");
        std::filesystem::remove(wmivo.Folder() / "mivoweather.ini");

        std::optional<ForecastServer> failing;
        if (c.answer) failing.emplace(*c.answer);
        const auto run =
            wmivo.Run({"福州"}, failing ? failing->BaseURL()
                                        : "http://127.0.0.1:" + std::to_string(ClosedPort()));
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        const std::string used = test::ReadBytes(wmivo.Folder() / "mivoweather.ini");
        EXPECT_TRUE(used.starts_with(fetched)) << "the forecast of the first run, then its origin";
        EXPECT_EQ(OriginOf(used)->fetchedBy, ThisComputer());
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

class SharedForecast : public testing::Test {
  protected:
    std::filesystem::path Published() const { return share_.Path() / "101230101.ini"; }
    std::filesystem::path Lock() const { return share_.Path() / "101230101.lock"; }
    void ShareIn(const Installed& wmivo) const {
        WriteSettings(wmivo, "共享目录=" + PathToUtf8(share_.Path()) + "\r\n");
    }
    test::TempDir share_;
};

TEST_F(SharedForecast, AFreshOneIsCopiedWithoutARequest) {
    test::WriteUtf16Text(Published(), KeptText("共享城", platform::LocalIsoTime(), "PC-01"));
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo);
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(test::ReadBytes(wmivo.Folder() / "mivoweather.ini"), test::ReadBytes(Published()));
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
    test::WriteUtf16Text(Published(), KeptText("共享城", "2000-01-01T12:00:00", "PC-01"));
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo);
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(server.Requests().size(), 1u);
    const std::string published = test::ReadBytes(Published());
    EXPECT_EQ(test::ReadBytes(wmivo.Folder() / "mivoweather.ini"), published);
    EXPECT_EQ(OriginOf(published)->fetchedBy, ThisComputer());
    EXPECT_TRUE(Holds(test::ReadText(Published()), "城市=福州"));
    EXPECT_FALSE(std::filesystem::exists(Lock()));
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "published to the shared folder")) << LastLogLine(wmivo);
}

TEST_F(SharedForecast, TheLockOfAComputerThatDiedIsTakenOver) {
    test::WriteBytes(Lock(), "PC-DEAD\n2026-12-16T08:00:00\n");
    std::filesystem::last_write_time(Lock(), std::filesystem::file_time_type::clock::now() - 120s);
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo);
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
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
                             KeptText("共享城", platform::LocalIsoTime(), "PC-02"));
        std::filesystem::rename(share_.Path() / "new.ini", Published());
        std::filesystem::remove(Lock());
    });
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    ShareIn(wmivo);
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    publisher.join();
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(test::ReadBytes(wmivo.Folder() / "mivoweather.ini"), test::ReadBytes(Published()));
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
        ShareIn(*computers.back());
    }
    std::vector<test::ProgramRun> runs(kComputers);
    std::vector<std::thread> starting;
    for (int i = 0; i < kComputers; ++i) {
        starting.emplace_back([&, i] { runs[i] = computers[i]->Run({"福州"}, server.BaseURL()); });
    }
    for (std::thread& thread : starting) thread.join();

    EXPECT_EQ(server.Requests().size(), 1u);
    const std::string published = test::ReadBytes(Published());
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < kComputers; ++i) {
        EXPECT_EQ(runs[i].exitCode, 0) << i << runs[i].standardError;
        EXPECT_TRUE(test::ReadBytes(computers[i]->Folder() / "mivoweather.ini") == published)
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
