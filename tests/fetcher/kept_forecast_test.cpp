// Kept forecasts: a forecast kept with its origin and its age, and this computer's last good one
// standing in for a failing site. The real wmivo against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fetcher/kept_forecast.hpp"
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

}  // namespace
}  // namespace mivo::fetcher
