#include <gtest/gtest.h>

#include <stdexcept>

#include "common/error.hpp"
#include "common/text.hpp"
#include "common/about.hpp"
#include "fetcher/weather_file.hpp"
#include "platform/clock.hpp"
#include "tests/support/test_support.hpp"

namespace mivo {
namespace {

using test::TempDir;

void WriteAllKeys(WeatherFileWriter& writer, std::string_view prefix) {
    writer.WriteHeader("2026-12-15 08:00:00");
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

TEST(WeatherFile, KeysOutOfOrderAreRefused) {
    TempDir dir;
    WeatherFileWriter writer(dir / "mivoweather.ini");
    EXPECT_THROW(writer.WriteForecast(weather_key::Today, "x"), std::logic_error);
    writer.WriteHeader("t");
    EXPECT_THROW(writer.WriteForecast(weather_key::City, "x"), std::logic_error);
    writer.WriteForecast(weather_key::Today, "x");
    EXPECT_FALSE(writer.Complete());
}

TEST(WeatherFile, RewriteKeepsKeyPlacesAndForeignContent) {
    TempDir dir;
    const auto path = dir / "mivoweather.ini";
    test::WriteUtf16Text(path, "[mivo]\r\n今天=旧\r\n自定义=留\r\n[other]\r\nx=1\r\n");
    WeatherFileWriter writer(path);
    WriteAllKeys(writer, "新");
    const std::string text = test::ReadText(path);
    EXPECT_EQ(text.find("今天=新4"), std::string("[mivo]\r\n").size());
    EXPECT_NE(text.find("自定义=留"), std::string::npos);
    EXPECT_NE(text.find("[other]\r\nx=1"), std::string::npos);
}

TEST(WeatherFile, FailedWriteRaisesUnableToWrite) {
    TempDir dir;
    const auto path = dir / "missing" / "mivoweather.ini";
    WeatherFileWriter writer(path);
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
