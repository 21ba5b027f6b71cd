#include <gtest/gtest.h>

#include <sstream>

#include "fetcher/UnitChinaWeather.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::fetcher {
namespace {

TEST(CityTable, EqualsTheStationListRowForRow) {
    std::istringstream data(test::ReadBytes(test::TestDataFile("city-codes.tsv")));
    std::string line;
    std::getline(data, line);
    ASSERT_EQ(line, "row\tname\tcode");
    std::size_t row = 0;
    while (std::getline(data, line)) {
        ++row;
        ASSERT_LE(row, kCityCount);
        std::istringstream fields(line);
        std::string number, name, code;
        std::getline(fields, number, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, code, '\t');
        EXPECT_EQ(number, std::to_string(row));
        EXPECT_EQ(CityNames[row], name) << "row " << row;
        EXPECT_EQ(CityCodes[row], code) << "row " << row;
    }
    EXPECT_EQ(row, kCityCount);
}

TEST(CityTable, Lookup) {
    struct Case {
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"福州", "101230101"},
        {"北京", "101010100"},  // row 1
        {"新港", "101340904"},  // the last row
        {"海淀", "101010200"},
        {"陈家镇", "101021101"},
        // Names in two rows: the first row always wins.
        {"朝阳", "101010300"},
        {"通州", "101010600"},
        {"金山", "101020700"},
        {"松江", "101020900"},
        {"天池", "101060306"},
        {"东港", "101070604"},
        {"清水河", "101080105"},
        {"河南", "101080706"},
        {"河口", "101121202"},
        {"东乡", "101161106"},
        {"南溪", "101221504"},
        {"玉山", "101240312"},
        {"东兴", "101271202"},
        {"九龙", "101271805"},
        {"普洱", "101290901"},
        // Exact matches only.
        {"福州市", ""},
        {" 福州", ""},
        {"福州 ", ""},
        {"福", ""},
        {"", ""},
        {"Fuzhou", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupCityCode(c.name), c.code) << c.name;
    }
}

TEST(CityTable, ForecastAddress) {
    EXPECT_EQ(ForecastBaseURL, "http://www.weather.com.cn");
    EXPECT_EQ(CityToForecastURL("福州"), "http://www.weather.com.cn/weather/101230101.shtml");
    EXPECT_EQ(CityToForecastURL("福州市"), "");
    EXPECT_EQ(CityToForecastURL(""), "");
    EXPECT_EQ(MakeForecastURL("abc"), "http://www.weather.com.cn/weather/abc.shtml");
    EXPECT_EQ(CityToForecastURL("福州", "http://127.0.0.1:8080"),
              "http://127.0.0.1:8080/weather/101230101.shtml");
}

}  // namespace
}  // namespace mivo::fetcher
