// Kept forecasts: a forecast kept with its origin and its age, only in the shape this fetcher
// writes, and this computer's last good one standing in for a failing site. The real wmivo
// against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fetcher/kept_forecast.hpp"
#include "fetcher/site_data.hpp"
#include "platform/clock.hpp"
#include "tests/fetcher/installed_wmivo.hpp"

namespace mivo::fetcher {
namespace {

using namespace std::chrono_literals;
using test::ForecastServer;
using test::ServerAnswer;

// The time now is fixed at 08:30:00, so the ages do not depend on the clock: 08:00:00 gives 30 x
// 60 = 1800 seconds. A time four minutes ahead counts as age 0, but one thirty minutes ahead has
// no age. 08:30:00 of the day before has none either, although it is a valid time.
TEST(KeptForecast, OnlyAForecastOfTheSameDayHasAnAge) {
    const struct {
        const char* fetchedAt;
        // In seconds. The signed cases, such as "T-1:-1:-1", are exactly as long as a real time
        // and have their colons in the right places, so a check of length and separators alone
        // would let them through; each field must be digits only and in range.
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
        // Presence is compared first and ends the test on a mismatch, so *c.age below is read only
        // for a case that has an age.
        ASSERT_EQ(age.has_value(), c.age.has_value()) << c.fetchedAt;
        if (age) {
            EXPECT_EQ(age->count(), *c.age) << c.fetchedAt;
        }
    }
}

TEST(KeptForecast, TheOriginGoesBesideTheForecastWhichStaysAsItWas) {
    // The text goes through a file to get the bytes as they lie on disk in UTF-16. WithOrigin and
    // OriginOf work on such raw bytes, not on decoded text.
    test::TempDir folder;
    const std::string weather = "[mivo]\r\n今天=16日（今天）\r\n城市=福州\r\n今天情况=多云\r\n";
    test::WriteUtf16Text(folder.Path() / "w.ini", weather);
    const std::string bytes = test::ReadBytes(folder.Path() / "w.ini");
    // A plain weather file has no origin, which is an empty result and not an origin with empty
    // fields.
    EXPECT_FALSE(OriginOf(bytes).has_value());

    // The origin is appended: the old bytes must remain an unchanged prefix, and the added part
    // must be readable as one text with them, including a computer name outside ASCII.
    const std::string kept = WithOrigin(bytes, {"2026-12-16T08:00:00", "网吧-07", "101230101"});
    EXPECT_TRUE(kept.starts_with(bytes));
    const auto origin = OriginOf(kept);
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->fetchedAt, "2026-12-16T08:00:00");
    EXPECT_EQ(origin->fetchedBy, "网吧-07");
    EXPECT_EQ(origin->station, "101230101");
    // The calendar day decides, not the hours passed: nearly 16 hours later is still today, and
    // one second after that, at midnight, it is not.
    EXPECT_TRUE(FetchedToday(kept, "2026-12-16T23:59:59"));
    EXPECT_FALSE(FetchedToday(kept, "2026-12-17T00:00:00"));
    // The limit itself is excluded. 08:29:59 is 1799 seconds after the fetch and within 1800;
    // 08:30:00 is exactly 1800 and no longer within.
    EXPECT_TRUE(FetchedWithin(kept, "2026-12-16T08:29:59", 1800s));
    EXPECT_FALSE(FetchedWithin(kept, "2026-12-16T08:30:00", 1800s));
}

// The warnings' section as the weather file's writer writes it: two warnings.
const std::string kWarningsSection =
    "[预警]\r\n条数=2\r\n类别1=大风\r\n颜色1=黄色\r\n标题1=福州市发布大风黄色预警\r\n"
    "发布1=2026-12-15 15:02\r\n解除1=2099-12-16 15:02:35\r\n类别2=森林火险\r\n颜色2=橙色\r\n"
    "标题2=福州市发布森林火险橙色预警\r\n发布2=2026-12-15 08:39\r\n解除2=\r\n";

// Kept forecasts come from files customers can write: only this fetcher's shape is taken.
TEST(KeptForecast, OnlyTheShapeThisFetcherWritesIsTaken) {
    // City and station are both compared. The "another city" case keeps this station and the
    // "another station" case keeps this city, so each refusal comes from one difference alone.
    const ForecastWanted fuzhou{"福州", "101230101"};
    const std::string good = KeptText("福州", "2026-12-16T08:00:00", "网吧07");
    // Changes the first match only, so the pattern has to pick the day: "风力=3-4级" first matches
    // tomorrow's wind because today's is "<3级". The pattern must occur in the text, since replace
    // throws std::out_of_range when find returns npos. The text is taken by value, so good and
    // warned stay intact for the other cases.
    const auto replaced = [&](const std::string& from, const std::string& to,
                              std::string text = {}) {
        if (text.empty()) text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string warned = good + kWarningsSection;
    std::string longTitle;
    // The <= adds the character once more than the bound, so the text is too long whether the
    // bound counts characters or bytes. It serves for the title and for the kind.
    for (int i = 0; i <= static_cast<int>(kWarningTitleLength); ++i) longTitle += "预";
    std::string tenWarnings = "[预警]\r\n条数=10\r\n";
    for (int n = 1; n <= 11; ++n) {
        const std::string i = std::to_string(n);
        tenWarnings += "类别" + i + "=大风\r\n颜色" + i + "=蓝色\r\n标题" + i + "=大风" + i +
                       "\r\n发布" + i + "=\r\n解除" + i + "=\r\n";
    }
    // Each refused case changes one thing in an accepted text, so the expected message shows which
    // rule caught it. In the NUL case the length 19 is needed to carry the string past its NUL: 12
    // bytes of key, "=", 3 bytes of value, the NUL and "QQ". Without it the constructor would stop
    // at the NUL and the case would test an ordinary value.
    const struct {
        const char* name;
        std::string bytes;
        // Compared as a prefix, so a message may go on after these words. With a count of 1 the
        // message names 发布2 although 类别2 stands earlier in the text, so that check does not report
        // in the order of the lines.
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
            // The forecast has thirteen keys, 今天 to 后天风力, at indexes 0 to 12. The four keys above
            // 今天, such as ver, are checked for form but must not shift these places.
            EXPECT_EQ(check.forecast->values[0].first, "今天");
            EXPECT_EQ(check.forecast->values[0].second, "16日（今天）");
            EXPECT_EQ(check.forecast->values[12].first, "后天风力");
            EXPECT_EQ(check.forecast->values[12].second, "微风");
            if (c.bytes == warned) {
                // The warnings are an optional inside an optional. The outer one is empty when the
                // text has no such section, as the next branch expects, so both layers are tested
                // before ** reaches the list.
                ASSERT_TRUE(check.forecast->warnings && *check.forecast->warnings);
                const auto& warnings = **check.forecast->warnings;
                ASSERT_EQ(warnings.size(), 2u);
                EXPECT_EQ(warnings[0].title, "福州市发布大风黄色预警");
                EXPECT_EQ(warnings[0].expires, "2099-12-16 15:02:35");
                EXPECT_EQ(warnings[1].level, "橙色");
                // An empty end time is accepted and handed on as empty, unlike an empty title,
                // which is refused.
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

TEST(LastGoodForecast, StandsInForAFailingSiteTheSameDay) {
    // The body is still the whole Fuzhou page, so only the status line makes this answer a
    // failure; a forecast in the body of an error must not count as fetched.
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
        // A fresh folder for each case, so no kept forecast is carried over from the case before.
        const Installed wmivo(WmivoProgram());
        WriteSettings(wmivo);
        // This good run also leaves the kept forecast, mivoweather-last.ini, that the failing run
        // below falls back on.
        ASSERT_EQ(wmivo.Run({"福州"}, good.BaseURL()).exitCode, 0);
        const std::string fetched = test::ReadText(wmivo.Folder() / "mivoweather.ini");
        // With the weather file gone, the one read after the second run can only have been written
        // by that run.
        std::filesystem::remove(wmivo.Folder() / "mivoweather.ini");

        // Declared outside the condition so that the server lives until the run is over. It stays
        // empty for the case where nothing listens, which uses a closed port instead.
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
        // The log names the computer from the kept origin, which is this one because the first run
        // fetched it here.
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
    // City, station and computer all match what this run wants, so the date alone can rule the
    // forecast out.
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
    // Removed so that a missing file after the next run proves that run wrote nothing.
    std::filesystem::remove(wmivo.Folder() / "mivoweather.ini");

    // The failing server still sends the Fuzhou page, so neither that body nor the kept Fuzhou
    // forecast may end up as the weather of 厦门.
    auto run = wmivo.Run({"厦门"}, failing.BaseURL());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "mivoweather-last.ini was not used (it is of another"))
        << LastLogLine(wmivo);

    // The station's own city again: it stands in.
    run = wmivo.Run({"福州"}, failing.BaseURL());
    // Success here also shows that the refused run left the kept file in place: it was neither
    // deleted nor overwritten, and serves again once the city matches.
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    ASSERT_TRUE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(*wmivo.WeatherFile(), "城市=福州"));
    std::filesystem::remove(wmivo.Folder() / "mivoweather.ini");

    // Kept by a fetcher that wrote no station: not used.
    test::WriteUtf16Text(wmivo.Folder() / "mivoweather-last.ini",
                         KeptText("福州", platform::LocalIsoTime(), ThisComputer(), ""));
    // The kept text carries the present time, the right city and this computer's name, so the
    // absent station is the only reason left to refuse it.
    run = wmivo.Run({"福州"}, failing.BaseURL());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(wmivo.WeatherFile().has_value());
    EXPECT_TRUE(Holds(LastLogLine(wmivo), "it does not say its station")) << LastLogLine(wmivo);
}

}  // namespace
}  // namespace mivo::fetcher
