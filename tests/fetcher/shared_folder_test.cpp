// The café's shared folder, through which one computer fetches for all. The real wmivo against a
// real server on 127.0.0.1, a local folder standing for the file server's share.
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

#include "common/text.hpp"
#include "fetcher/kept_forecast.hpp"
#include "fetcher/shared_folder.hpp"
#include "platform/clock.hpp"
#include "platform/run_log.hpp"
#include "tests/fetcher/installed_wmivo.hpp"

namespace mivo::fetcher {
namespace {

using namespace std::chrono_literals;
using test::ForecastServer;
using test::ServerAnswer;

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
