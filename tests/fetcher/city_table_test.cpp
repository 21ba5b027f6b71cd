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

// Every station lies in a province its code names; namesakes are told apart by it.
TEST(CityTable, EveryStationHasItsProvince) {
    for (std::size_t row = 1; row <= kCityCount; ++row) {
        ASSERT_FALSE(ProvinceOfCode(CityCodes[row]).empty())
            << CityNames[row] << " " << CityCodes[row];
    }
    EXPECT_EQ(ProvinceOfCode("101010300"), "北京");
    EXPECT_EQ(ProvinceOfCode("101071201"), "辽宁");
    EXPECT_EQ(ProvinceOfCode("101301403"), "广西");
    EXPECT_EQ(ProvinceOfCode("101340101"), "台湾");
    EXPECT_EQ(ProvinceOfCode("102010100"), "");
    EXPECT_EQ(StationWithProvince("朝阳", "101071201"), "朝阳（辽宁）");
}

// A name found only without its 市, 县 or 区 is taken when its stations lie in one province; in
// several, none is, and they are named for the operator to choose with the province in brackets.
// A name of the list as written keeps its first row.
TEST(CityTable, NamesakesInSeveralProvincesAreChosenByProvince) {
    struct Case {
        std::string name;
        const char* code;      // empty: none found
        const char* province;  // of the station found
        const char* cityName;  // as the weather file names it
        std::vector<std::string> namesakes;
    };
    const std::vector<std::string> chaoyang = {"朝阳（北京）", "朝阳（辽宁）"};
    const Case cases[] = {
        {"朝阳", "101010300", "北京", "朝阳", {}},
        {"通州", "101010600", "北京", "通州", {}},
        {"东兴", "101271202", "四川", "东兴", {}},
        {"河南", "101080706", "内蒙古", "河南", {}},
        {"朝阳市", "", "", "朝阳市", chaoyang},
        {"朝阳县", "", "", "朝阳县", chaoyang},
        {" 朝阳区 ", "", "", " 朝阳区 ", chaoyang},
        {"东兴市", "", "", "东兴市", {"东兴（四川）", "东兴（广西）"}},
        {"通州区", "", "", "通州区", {"通州（北京）", "通州（江苏）"}},
        // Two stations in one province: its first, as before.
        {"普洱市", "101290901", "云南", "普洱市", {}},
        {"福州市", "101230101", "福建", "福州市", {}},
        {"辽阳市", "101071001", "辽宁", "辽阳市", {}},
        // The province chosen, in full-width or ASCII brackets, also with 省, 市 or 自治区.
        {"朝阳（辽宁）", "101071201", "辽宁", "朝阳", {}},
        {"朝阳(辽宁)", "101071201", "辽宁", "朝阳", {}},
        {" 朝阳 （ 辽宁省 ） ", "101071201", "辽宁", "朝阳", {}},
        {"朝阳（北京市）", "101010300", "北京", "朝阳", {}},
        {"朝阳市（辽宁）", "101071201", "辽宁", "朝阳市", {}},
        {"朝阳县(辽宁)", "101071201", "辽宁", "朝阳县", {}},
        {"东兴（广西）", "101301403", "广西", "东兴", {}},
        {"东兴市（广西壮族自治区）", "101301403", "广西", "东兴市", {}},
        {"河南（青海）", "101150304", "青海", "河南", {}},
        {"福州（福建）", "101230101", "福建", "福州", {}},
        // A province without a station of that name: those there are.
        {"朝阳（河北）", "", "", "朝阳", chaoyang},
        {"朝阳（辽）", "", "", "朝阳", chaoyang},
        {"福州（辽宁）", "", "", "福州", {"福州（福建）"}},
    };
    for (const auto& c : cases) {
        const StationMatch match = FindStation(c.name);
        EXPECT_EQ(match.code, c.code) << "[" << c.name << "]";
        EXPECT_EQ(match.province, c.province) << "[" << c.name << "]";
        EXPECT_EQ(match.cityName, c.cityName) << "[" << c.name << "]";
        EXPECT_EQ(match.namesakes, c.namesakes) << "[" << c.name << "]";
        if (!match.code.empty()) {
            EXPECT_EQ(ProvinceOfCode(match.code), c.province) << "[" << c.name << "]";
        }
    }
    // Brackets that choose nothing are part of a name the list lacks.
    for (const char* name : {"（辽宁）", "朝阳（）", "朝阳（辽宁", "朝阳辽宁）"}) {
        const StationMatch match = FindStation(name);
        EXPECT_EQ(match.code, "") << name;
        EXPECT_TRUE(match.namesakes.empty()) << name;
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
