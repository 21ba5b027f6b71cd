/*
 * Writes weather files into temporary folders through WeatherFileWriter and compares their text,
 * or reads them back through WeatherFileReader. A writer expects WriteHeader first, then the
 * forecast keys in the order of kWeatherKeys, and the file is written by Save; WriteWarnings may
 * come before all of these. WriteAllKeys runs that sequence for the tests that need a whole file.
 * Several tests write to a path that already has a file, because a rewrite has to keep some
 * content and replace other content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/about.hpp"
#include "common/error.hpp"
#include "common/text.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/clock.hpp"
#include "tests/support/test_support.hpp"

namespace mivo {
namespace {

using test::TempDir;

// Each value is the prefix followed by the key's index in kWeatherKeys, so a value in the wrong
// place shows up. With the prefix 值, today's condition at index 6 becomes 值6.
void WriteAllKeys(WeatherFileWriter& writer, std::string_view prefix) {
    writer.WriteHeader("2026-12-15 08:00:00");
    // Starts after the four keys that WriteHeader has already written: the update time, the
    // thanks, the version and the note on the latest one.
    for (std::size_t i = kWeatherHeaderKeyCount; i < kWeatherKeys.size(); ++i) {
        writer.WriteForecast(kWeatherKeys[i], std::string(prefix) + std::to_string(i));
    }
    writer.Save();
}

TEST(WeatherFile, CompleteFileIsTheSectionAndSeventeenKeysInOrder) {
    TempDir dir;
    const auto path = dir / "mivoweather.ini";
    WeatherFileWriter writer(path);
    WriteAllKeys(writer, "值");
    EXPECT_TRUE(writer.Complete());

    std::string expected = "[mivo]\r\n";
    expected += "更新时间=2026-12-15 08:00:00\r\n";
    expected += "感谢=感谢你使用mivo天气预报插件\r\n";
    expected += "ver=1.0\r\n";
    expected += "获取最新版=" + LatestVersionNote() + "\r\n";
    for (std::size_t i = kWeatherHeaderKeyCount; i < kWeatherKeys.size(); ++i) {
        expected += std::string(kWeatherKeys[i]) + "=值" + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(test::ReadText(path), expected);

    const WeatherFileReader reader(path);
    EXPECT_EQ(reader.Read(weather_key::TodayCondition), "值6");
    EXPECT_EQ(reader.Read("no such key", "无图"), "无图");
}

TEST(WeatherFile, WarningsFollowTheForecastInTheirOwnSection) {
    TempDir dir;
    const auto path = dir / "mivoweather.ini";
    // Two entries beyond the limit, so that the cut is exercised. The first is made different
    // below, which shows that numbering starts with the first warning and that its fields stay
    // together.
    std::vector<WeatherWarning> many(
        kMaxWarningsWritten + 2,
        {"大风", "黄色", "福州市发布大风黄色预警", "2026-12-14 15:02", ""});
    many[0] = {"暴雨", "红色", "福州市发布暴雨红色预警", "2026-12-15 06:00", "2026-12-16 06:00:00"};
    const struct {
        std::string what;
        KnownWarnings warnings;
        std::string section;  // after the forecast's section
        std::size_t readBack;
    } cases[] = {
        {"none", std::vector<WeatherWarning>{}, "[预警]\r\n条数=0\r\n", 0},
        {"unknown", std::nullopt, "[预警]\r\n条数=未知\r\n", 0},
        {"more than are written", many,
         "[预警]\r\n条数=10\r\n类别1=暴雨\r\n颜色1=红色\r\n标题1=福州市发布暴雨红色预警\r\n"
         "发布1=2026-12-15 06:00\r\n解除1=2026-12-16 06:00:00\r\n类别2=大风\r\n",
         kMaxWarningsWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins without a file, so nothing from the case before can satisfy its checks.
        std::filesystem::remove(path);
        WeatherFileWriter writer(path);
        // Called before the header on purpose: the section must still end up behind the forecast,
        // whatever the order of the calls.
        writer.WriteWarnings(c.warnings);
        WriteAllKeys(writer, "值");
        const std::string text = test::ReadText(path);
        const std::size_t section = text.find("[预警]");
        ASSERT_NE(section, std::string::npos);
        // The search starts at 1 to skip the bracket of [mivo] at 0. A second bracket before the
        // warnings would mean that another section had split the forecast.
        EXPECT_EQ(text.substr(0, section).find("[", 1), std::string::npos)
            << "the forecast's section comes first, whole";
        // Compares just as much text as the case gives; for the long list that is the beginning of
        // the section, up to the second warning's kind.
        EXPECT_EQ(text.substr(section, c.section.size()), c.section);
        const KnownWarnings read = WeatherFileReader(path).ReadWarnings();
        // Unknown must come back as nothing and none as an empty list. Mixing them up would report
        // calm weather when the warnings could not be fetched.
        ASSERT_EQ(read.has_value(), c.warnings.has_value());
        if (!read) continue;
        ASSERT_EQ(read->size(), c.readBack);
        if (c.readBack > 0) {
            EXPECT_EQ((*read)[0].title, "福州市发布暴雨红色预警");
            EXPECT_EQ((*read)[0].level, "红色");
            EXPECT_EQ((*read)[0].expires, "2026-12-16 06:00:00");
        }
    }
    // A later run's section replaces the earlier one whole: none of its warnings stays behind.
    for (const KnownWarnings& later :
         {KnownWarnings{std::vector<WeatherWarning>{}}, KnownWarnings{std::nullopt}}) {
        std::filesystem::remove(path);
        // Two writers in turn on one path: the first leaves the long list, the second has to
        // replace it with a shorter section.
        for (const KnownWarnings* warnings : {&cases[2].warnings, &later}) {
            WeatherFileWriter writer(path);
            writer.WriteWarnings(*warnings);
            WriteAllKeys(writer, "值");
        }
        // The comparison below runs to the end of the file, so a single numbered key left over
        // from the long list would fail it.
        const std::string text = test::ReadText(path);
        EXPECT_EQ(text.substr(text.find("[预警]")),
                  later ? "[预警]\r\n条数=0\r\n" : "[预警]\r\n条数=未知\r\n");
    }
    std::filesystem::remove(path);
    WeatherFileWriter writer(path);
    WriteAllKeys(writer, "值");
    EXPECT_FALSE(WeatherFileReader(path).ReadWarnings()) << "no section: not known";
}

TEST(WeatherFile, KeysOutOfOrderAreRefused) {
    TempDir dir;
    WeatherFileWriter writer(dir / "mivoweather.ini");
    EXPECT_THROW(writer.WriteForecast(weather_key::Today, "x"), std::logic_error);
    writer.WriteHeader("t");
    EXPECT_THROW(writer.WriteForecast(weather_key::City, "x"), std::logic_error);
    // The two refused calls have not moved the writer on: it still expects the first forecast key
    // and takes it now. Twelve keys are still to come, so the file is not complete.
    writer.WriteForecast(weather_key::Today, "x");
    EXPECT_FALSE(writer.Complete());
}

TEST(WeatherFile, RewriteKeepsKeyPlacesAndForeignContent) {
    TempDir dir;
    const auto path = dir / "mivoweather.ini";
    // Holds one key the writer knows, one it does not, and a foreign section, which together cover
    // what a rewrite may replace and what it must leave.
    test::WriteUtf16Text(path, "[mivo]\r\n今天=旧\r\n自定义=留\r\n[other]\r\nx=1\r\n");
    WeatherFileWriter writer(path);
    WriteAllKeys(writer, "新");
    const std::string text = test::ReadText(path);
    // The key is updated where it stood, directly below the section line, although a new file
    // would put four header keys before it.
    EXPECT_EQ(text.find("今天=新4"), std::string("[mivo]\r\n").size());
    EXPECT_NE(text.find("自定义=留"), std::string::npos);
    EXPECT_NE(text.find("[other]\r\nx=1"), std::string::npos);
}

TEST(WeatherFile, FailedWriteRaisesUnableToWrite) {
    TempDir dir;
    const auto path = dir / "missing" / "mivoweather.ini";
    WeatherFileWriter writer(path);
    // The folder does not exist, but creating the writer and filling it raise nothing: the failure
    // belongs to Save, the only call inside the try.
    writer.WriteHeader("t");
    try {
        writer.Save();
        FAIL() << "no error raised";
    } catch (const MivoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to write to " + PathToUtf8(std::filesystem::absolute(path)));
    }
}

TEST(WeatherFile, MissingFileReadsDefaults) {
    TempDir dir;
    // A reader on a missing file is no error; every key then gives the caller's default, or empty
    // text if none is passed.
    const WeatherFileReader reader(dir / "mivoweather.ini");
    EXPECT_EQ(reader.Read(weather_key::Today), "");
    EXPECT_EQ(reader.Read(weather_key::TodayCondition, "无图"), "无图");
}

TEST(WeatherFile, UpdateTimeIsDateAndTime) {
    const std::string text = platform::LocalDateTimeText();
    // The regional short date, a blank, the long time (both carry digits in every locale).
    EXPECT_NE(text.find(' '), std::string::npos) << text;
    EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << text;
}

}  // namespace
}  // namespace mivo
