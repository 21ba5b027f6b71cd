#include <gtest/gtest.h>

#include <sstream>

#include "fetcher/city_table.hpp"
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
    EXPECT_EQ(CityToForecastURL("福州市"), "http://www.weather.com.cn/weather/101230101.shtml");
    EXPECT_EQ(CityToForecastURL(""), "");
    EXPECT_EQ(CityToForecastURL("火星"), "");
    EXPECT_EQ(MakeForecastURL("abc"), "http://www.weather.com.cn/weather/abc.shtml");
    EXPECT_EQ(CityToForecastURL("福州", "http://127.0.0.1:8080"),
              "http://127.0.0.1:8080/weather/101230101.shtml");
}

// Every name of the list finds its own first row as written, also those that end in 市, 县 or 区
// and have a namesake without it (辽阳县 beside 辽阳).
TEST(CityTable, NamesOfTheListAreFoundAsWritten) {
    for (std::size_t row = 1; row <= kCityCount; ++row) {
        const StationMatch match = FindStation(CityNames[row]);
        ASSERT_EQ(match.code, LookupCityCode(CityNames[row])) << "row " << row;
        ASSERT_EQ(match.station, CityNames[row]) << "row " << row;
        ASSERT_TRUE(match.similar.empty()) << "row " << row;
    }
}

TEST(CityTable, NamesAsOperatorsWriteThem) {
    struct Case {
        std::string name;
        const char* station;  // empty: none found
        const char* code;
    };
    const std::string ideographicSpace = "\u3000";
    const Case cases[] = {
        {"福州市", "福州", "101230101"},
        {" 福州", "福州", "101230101"},
        {"福州\t ", "福州", "101230101"},
        {ideographicSpace + "福州" + ideographicSpace, "福州", "101230101"},
        {" 福州市" + ideographicSpace, "福州", "101230101"},
        {"福州 市", "福州", "101230101"},  // one quoted argument
        {"北京市", "北京", "101010100"},
        {"朝阳区", "朝阳", "101010300"},  // the first of the two 朝阳 rows, as for 朝阳
        {"蓟县", "蓟县", "101031400"},
        {"辽阳县", "辽阳县", "101071002"},
        {" 辽阳县 ", "辽阳县", "101071002"},
        {"辽阳市", "辽阳", "101071001"},
        // Only one trailing 市, 县 or 区, only at the end, blanks only around the name.
        {"福州市市", "", ""},
        {"市福州", "", ""},
        {"福 州", "", ""},
        {"市", "", ""},
        {" ", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const StationMatch match = FindStation(c.name);
        EXPECT_EQ(match.station, c.station) << "[" << c.name << "]";
        EXPECT_EQ(match.code, c.code) << "[" << c.name << "]";
    }
}

// A name still not found: the stations that begin with the most characters it shares with any,
// at most three, in list order, each name once.
TEST(CityTable, StationsThatBeginLikeAnUnknownName) {
    struct Case {
        const char* name;
        const char* beginning;
        std::vector<std::string> similar;
    };
    const Case cases[] = {
        {"福洲", "福", {"福山", "福海", "福州"}},
        {"福州新区", "福州", {"福州", "福州郊区"}},
        {" 福州新区 ", "福州", {"福州", "福州郊区"}},
        {"朝阳门", "朝阳", {"朝阳"}},  // two rows, one name
        {"火星", "", {}},
        {"Fuzhou", "", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const StationMatch match = FindStation(c.name);
        EXPECT_EQ(match.code, "") << c.name;
        EXPECT_EQ(match.similarBeginning, c.beginning) << c.name;
        EXPECT_EQ(match.similar, c.similar) << c.name;
    }
}

}  // namespace
}  // namespace mivo::fetcher
