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
#include <utility>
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
#include "platform/clock.hpp"
#include "platform/run_log.hpp"
#include "platform/status_page.hpp"
#include "tests/fetcher/installed_wmivo.hpp"
#include "tests/support/read_only_share.hpp"

namespace mivo::fetcher {
namespace {

using namespace std::chrono_literals;
using test::ForecastServer;
using test::ServerAnswer;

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

// The café's settings in 内容 (its mivo.ini, the computer's zone in 分区.ini) set the address for
// every computer: over the computer's own and over the environment's variable, which a customer can
// set. Where 内容 lacks it, can't be read or is no folder, the computer's own is used.
TEST_F(SharedForecast, TheCafesAddressInItsContentWinsOverTheComputersOwn) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
    const std::string thisComputer = ThisComputer();
    enum Which { kCafe, kZone, kOwn, kVariable };
    const struct {
        const char* name;
        const char* content;  // 内容/mivo.ini's [mivo] lines; nullptr: no such file
        std::string zones;    // 分区.ini; empty: no such file
        bool variable;        // MIVO_FORECAST_BASE_URL set to a server of its own
        Which used;
        const char* logged;  // nullptr: no key from the café
    } cases[] = {
        {"内容 sets it, over the computer's own and the variable", "天气网址=@cafe", "", true,
         kCafe, "天气网址 from 内容/mivo.ini"},
        {"the computer's zone, over 内容", "天气网址=@cafe",
         "[别区]\r\n电脑=NOBODY-*\r\n天气网址=" + closed + "\r\n[本机]\r\n电脑=" + thisComputer +
             "\r\n天气网址=@zone\r\n",
         false, kZone, "天气网址 from 分区 本机"},
        {"a zone of other computers only", "天气网址=@cafe",
         "[别区]\r\n电脑=NOBODY-*\r\n天气网址=@zone\r\n", false, kCafe,
         "天气网址 from 内容/mivo.ini"},
        {"内容 without the key", "网吧名称=星光", "", false, kOwn, nullptr},
        {"内容 without the key, the variable", "网吧名称=星光", "", true, kVariable, nullptr},
        {"no 内容/mivo.ini", nullptr, "", false, kOwn, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir share;
        const ForecastServer cafe(FuzhouPage()), zone(FuzhouPage()), own(FuzhouPage()),
            variable(FuzhouPage());
        const auto addresses = [&](std::string text) {
            for (const auto& [mark, server] :
                 {std::pair{"@cafe", &cafe}, std::pair{"@zone", &zone}}) {
                for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                    text.replace(at, std::string(mark).size(), server->BaseURL());
                }
            }
            return text;
        };
        const auto content = share.Path() / PathFromUtf8("内容");
        std::filesystem::create_directories(content);
        if (c.content != nullptr) {
            test::WriteUtf16Text(content / "mivo.ini",
                                 "[mivo]\r\n" + addresses(c.content) + "\r\n");
        }
        if (!c.zones.empty()) {
            test::WriteUtf16Text(content / PathFromUtf8("分区.ini"), addresses(c.zones));
        }
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo, "共享目录=" + PathToUtf8(share.Path()) +
                                 "\r\n天气网址=" + own.BaseURL() + "\r\n");
        const auto run = wmivo.Run({"福州"}, c.variable ? variable.BaseURL() : "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(cafe.Requests().size(), c.used == kCafe ? 1u : 0u);
        EXPECT_EQ(zone.Requests().size(), c.used == kZone ? 1u : 0u);
        EXPECT_EQ(own.Requests().size(), c.used == kOwn ? 1u : 0u);
        EXPECT_EQ(variable.Requests().size(), c.used == kVariable ? 1u : 0u);
        const std::string line = LastLogLine(wmivo);
        if (c.logged != nullptr) {
            EXPECT_TRUE(Holds(line, c.logged)) << line;
        } else {
            EXPECT_FALSE(Holds(line, "天气网址 from")) << line;
        }
        // The café's address is the café's forecast: published for the others.
        EXPECT_EQ(std::filesystem::exists(share.Path() / "101230101.ini"), c.used != kVariable);
    }
}

// What keeps 内容 from being read costs the computer nothing but its own settings: a file in 内容's
// place, a settings file too large to be one, and on Linux a link in either's place.
TEST_F(SharedForecast, ContentThatCannotBeReadLeavesTheComputersOwnAddress) {
    const ForecastServer cafe(FuzhouPage()), own(FuzhouPage());
    const std::string cafeSettings = "[mivo]\r\n天气网址=" + cafe.BaseURL() + "\r\n";
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path& share)> plant;
        const char* logged;
    } cases[] = {
        {"a file named 内容",
         [&](const std::filesystem::path& share) {
             test::WriteUtf16Text(share / PathFromUtf8("内容"), cafeSettings);
         },
         "内容 is no folder, this PC's own settings used"},
        {"a settings file too large",
         [&](const std::filesystem::path& share) {
             std::filesystem::create_directories(share / PathFromUtf8("内容"));
             test::WriteBytes(share / PathFromUtf8("内容") / "mivo.ini",
                              cafeSettings + std::string(300 * 1024, ';'));
         },
         "内容/mivo.ini: larger than 262144 bytes, this PC's own settings used"},
#ifndef _WIN32
        {"内容/mivo.ini a link",
         [&](const std::filesystem::path& share) {
             test::WriteUtf16Text(share / "elsewhere.ini", cafeSettings);
             std::filesystem::create_directories(share / PathFromUtf8("内容"));
             std::filesystem::create_symlink(share / "elsewhere.ini",
                                             share / PathFromUtf8("内容") / "mivo.ini");
         },
         "内容/mivo.ini: "},
        {"内容 a link",
         [&](const std::filesystem::path& share) {
             std::filesystem::create_directories(share / "elsewhere");
             test::WriteUtf16Text(share / "elsewhere" / "mivo.ini", cafeSettings);
             std::filesystem::create_directory_symlink(share / "elsewhere",
                                                       share / PathFromUtf8("内容"));
         },
         "内容 is a link, not followed, this PC's own settings used"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir share;
        c.plant(share.Path());
        const auto ownBefore = own.Requests().size();
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo, "共享目录=" + PathToUtf8(share.Path()) +
                                 "\r\n天气网址=" + own.BaseURL() + "\r\n");
        const auto run = wmivo.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_LT(run.elapsed, 10s);
        EXPECT_TRUE(cafe.Requests().empty());
        EXPECT_EQ(own.Requests().size(), ownBefore + 1);
        EXPECT_TRUE(Holds(LastLogLine(wmivo), c.logged)) << LastLogLine(wmivo);
    }
}

// wmivo --publish takes the city and the address the café sets in 内容, whatever the environment's
// variable says.
TEST_F(SharedForecast, PublishTakesTheCafesContent) {
    const ForecastServer cafe(FuzhouPage()), own(FuzhouPage());
    std::filesystem::create_directories(share_.Path() / PathFromUtf8("内容"));
    test::WriteUtf16Text(share_.Path() / PathFromUtf8("内容") / "mivo.ini",
                         "[mivo]\r\n城市=福州\r\n天气网址=" + cafe.BaseURL() + "\r\n");
    const Installed publisher(WmivoProgram());
    WriteSettings(publisher, "城市=厦门\r\n共享目录=" + PathToUtf8(share_.Path()) +
                                 "\r\n天气网址=" + own.BaseURL() + "\r\n");
    const auto run =
        publisher.Run({"--publish"}, "http://127.0.0.1:" + std::to_string(ClosedPort()));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(cafe.Requests().size(), 1u);
    EXPECT_TRUE(own.Requests().empty());
    EXPECT_TRUE(Holds(test::ReadText(Published()), "城市=福州"));
}

#ifndef _WIN32
// A file server that stops answering inside the system (a FUSE file system that takes every
// request and answers none): the run's first look at it, for the café's settings in 内容, gives up
// after its limit, the folder is left alone after that (for the forecast and the shared log line
// too), the run fetches with this computer's own settings and ends; nothing of it waits for the
// stuck access.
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
        // The settings' read limit (2 s) and the fetch; the stuck access costs nothing after.
        EXPECT_LT(run.elapsed, 5s);
        ASSERT_TRUE(wmivo.WeatherFile().has_value());
        EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "城市=福州"));
        const std::string line = LastLogLine(wmivo);
        EXPECT_TRUE(Holds(line, "内容: no answer within 2000 ms")) << line;
        EXPECT_TRUE(Holds(line, "this PC's own settings used")) << line;
        EXPECT_EQ(server.Requests().size(), fromVariable ? 2u : 1u);
        std::cout << "wmivo with a hanging share: " << run.elapsed.count() << " ms\n";
    }
}
#endif

// Every file below a folder, with its bytes: what a run left there shows as a difference.
std::vector<std::pair<std::string, std::string>> FolderContents(
    const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = PathToUtf8(entry.path().lexically_relative(folder));
        contents.emplace_back(name, entry.is_regular_file() ? test::ReadBytes(entry.path()) : "/");
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

// The café's read-only setup: the operator's task publishes, the PCs may only read the folder. A
// fresh forecast is taken as it is, with no lock and nothing written there.
TEST(ReadOnlySharedFolder, AFreshPublishedForecastIsUsedWithoutALockOrAWrite) {
    const test::ReadOnlyShare share;
    if (!share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    test::WriteUtf16Text(share.Served() / "101230101.ini",
                         KeptText("福州", platform::LocalIsoTime(), "SERVER"));
    const auto before = FolderContents(share.Served());
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    WriteSettings(wmivo, "共享目录=" + PathToUtf8(share.Path()) +
                             "\r\n天气网址=" + server.BaseURL() + "\r\n");
    const auto run = wmivo.Run({"福州"}, "");
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(server.Requests().empty());
    ASSERT_TRUE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "今天情况=晴"));
    const std::string line = LastLogLine(wmivo);
    EXPECT_TRUE(Holds(line, "the shared forecast of SERVER fetched at")) << line;
    EXPECT_EQ(FolderContents(share.Served()), before);
    EXPECT_LT(run.elapsed, 5s);
    std::cout << "wmivo taking the forecast from a read-only share: " << run.elapsed.count()
              << " ms\n";
}

// Without a forecast it could take (the task did not run, or not today, or is fetching right
// now), a PC that cannot make the lock fetches for itself at once, says why in its log, and
// leaves the folder as it was. (Where the PC may write, a lock is waited for:
// TheComputerFetchingForAllIsWaitedFor.)
TEST(ReadOnlySharedFolder, WithoutAFreshForecastThePcFetchesAtOnce) {
    enum class Lock { None, OfTheTask, LeftByADeadTask };
    const struct {
        const char* name;
        const char* fetchedAt;  // nullptr: no forecast in the folder
        Lock lock;
        const char* logged;
    } cases[] = {
        {"none", nullptr, Lock::None, "cannot write in the shared folder "},
        {"yesterday's", "2000-01-01T12:00:00", Lock::None, "cannot write in the shared folder "},
        {"yesterday's and the task's lock", "2000-01-01T12:00:00", Lock::OfTheTask,
         "cannot write in the shared folder "},
        {"the lock of a task that died", nullptr, Lock::LeftByADeadTask,
         "cannot remove the stale lock of SERVER "},
    };
    const ForecastServer server(FuzhouPage());
    std::size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ReadOnlyShare share;
        if (!share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
        if (c.fetchedAt != nullptr) {
            test::WriteUtf16Text(share.Served() / "101230101.ini",
                                 KeptText("福州", c.fetchedAt, "SERVER"));
        }
        const auto lock = share.Served() / "101230101.lock";
        if (c.lock != Lock::None) test::WriteBytes(lock, "SERVER\n");
        if (c.lock == Lock::LeftByADeadTask) {
            std::filesystem::last_write_time(lock, std::filesystem::last_write_time(lock) - 120s);
        }
        const auto before = FolderContents(share.Served());
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo, "共享目录=" + PathToUtf8(share.Path()) +
                                 "\r\n天气网址=" + server.BaseURL() + "\r\n");
        const auto run = wmivo.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(server.Requests().size(), ++requests);
        ASSERT_TRUE(wmivo.WeatherFile().has_value());
        EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "今天情况=多云")) << "the page's forecast";
        const std::string line = LastLogLine(wmivo);
        EXPECT_TRUE(Holds(line, c.logged + PathToUtf8(share.Path()))) << line;
        EXPECT_TRUE(Holds(line, "went on without it")) << line;
        EXPECT_FALSE(Holds(line, "waited")) << line;
        EXPECT_EQ(FolderContents(share.Served()), before);
        // Far inside the 20 s another computer's lock is waited for.
        EXPECT_LT(run.elapsed, 5s);
        std::cout << "wmivo fetching for itself beside a read-only share (" << c.name
                  << "): " << run.elapsed.count() << " ms\n";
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
