// The weather site's data files: the JSON they assign, the warnings and the index's forecast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.hpp"
#include "fetcher/json_value.hpp"
#include "fetcher/site_data.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::fetcher {
namespace {

// Gives the file's raw bytes, so a test can cut it with substr at a byte offset and imitate a
// download that broke off.
std::string DataFixture(const char* name) {
    return test::ReadBytes(test::TestDataFile(std::string("fixtures/") + name));
}

// The station ReadWarnings is asked about below: a body that assigns alarmDZ101230101 is accepted
// for it, one with 101010100 in the variable's name is refused.
constexpr std::string_view kFuzhou = "101230101";

TEST(Json, ValuesAndWhatIsNoValue) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {R"({"w":[]})", true},
        {R"( {"a":"x\/y","b":[1,-2.5e3,true,false,null],"c":{}} )", true},
        {R"({"w":[)", false},     // cut short
        {R"({"w":[]}x)", false},  // something after it
        {R"({"w" []})", false},
        {R"({'w':[]})", false},
        {R"({"a":"line
break"})",
         false},  // a raw control character in a string
        {R"({"a":"\q"})", false},
        {R"({"a":"\u12"})", false},
        {R"({"a":nope})", false},
        {"", false},
        {"<!DOCTYPE html><html><body>404</body></html>", false},
    };
    // Only the presence of a value is compared, not its content. The text itself goes into the
    // message because the rows carry no name of their own.
    for (const auto& c : cases) EXPECT_EQ(json::Parse(c.text).has_value(), c.parses) << c.text;
}

// Arrays and objects inside each other, innermost a number.
std::string Nested(int depth) {
    std::string text;
    // Even levels open an array and odd ones an object under the key a, so both kinds count
    // towards the depth: Nested(3) is [{"a":[1]}].
    for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{\"a\":";
    text += "1";
    // Walks the levels backwards so that each closing sign has the parity of its opening one.
    // Forwards, a depth of 2 would end in ]} instead of }].
    for (int i = depth - 1; i >= 0; --i) text += i % 2 == 0 ? "]" : "}";
    return text;
}

TEST(Json, NestingIsBounded) {
    // The limit is tested from both sides: kMaxDepth containers around a number still parse, one
    // more does not. The number itself takes up no level.
    ASSERT_TRUE(json::Parse(Nested(json::kMaxDepth))) << "the deepest nesting read";
    EXPECT_FALSE(json::Parse(Nested(json::kMaxDepth + 1)));
    // Far deeper than any stack holds frames for, whole and cut short, alone and assigned:
    // refused, and nothing of it is built.
    const std::string hostile = Nested(100000);
    EXPECT_FALSE(json::Parse(hostile));
    // An array and an object level together open with 6 characters and close with 2, so the text
    // has 400001. Its first 200000 hold openings alone: over 66000 levels, none of them closed.
    EXPECT_FALSE(json::Parse(hostile.substr(0, hostile.size() / 2)));
    EXPECT_FALSE(json::AssignedValue("var alarmDZ101230101 =" + hostile + ";", "alarmDZ"));
    // The outer object has the shape the readers look for, so the refusal must come from the depth
    // inside it and reach the caller as an empty result.
    EXPECT_FALSE(ReadWarnings("var alarmDZ101230101 ={\"w\":" + hostile + "}", kFuzhou));
    EXPECT_FALSE(ReadIndexForecast("var fc ={\"f\":" + hostile + "}"));
}

TEST(Json, StringsAreDecoded) {
    const auto value = json::Parse(R"({"a":"10\/1","b":"\u6674\ud83d\ude00x","c":5})");
    ASSERT_TRUE(value);
    EXPECT_EQ(json::StringMember(*value, "a"), "10/1");
    EXPECT_EQ(json::StringMember(*value, "b"), "晴\xF0\x9F\x98\x80x");
    EXPECT_EQ(json::StringMember(*value, "c"), "") << "a number is no string";
    // A missing member reads the same as one that is no string, so callers cannot tell the two
    // apart from StringMember's result.
    EXPECT_EQ(json::StringMember(*value, "d"), "");
    EXPECT_EQ(json::StringMember(json::Value::array({"a"}), "a"), "") << "an array has no members";
    // Half of a surrogate pair, or a byte that is no UTF-8, makes no text to show.
    EXPECT_FALSE(json::Parse(R"({"b":"\ud800x"})"));
    // The low half of a pair with no high half before it, the reverse of the case above.
    EXPECT_FALSE(json::Parse(R"({"b":"\udc00"})"));
    // C3 announces a two-byte character, but 28 is no continuation byte. The bad text makes the
    // whole document fail, not just this member.
    EXPECT_FALSE(json::Parse("{\"b\":\"\xC3\x28\"}"));
}

TEST(Json, TheValueAVariableIsAssigned) {
    std::string rest;
    // The first variable's name ends in the one searched for and its list is not empty. A search
    // that ignored where a name begins would return that list.
    const std::string script = R"(var xalarmDZ ={"w":[1]};var alarmDZ101230101 ={"w":[]};)";
    // The name is matched as a prefix, and what follows it up to the assignment comes back in
    // rest. This is how a station code can be told from the variable's name.
    const auto value = json::AssignedValue(script, "alarmDZ", &rest);
    ASSERT_TRUE(value);
    EXPECT_EQ(rest, "101230101");
    ASSERT_NE(json::Member(*value, "w"), nullptr);
    EXPECT_TRUE(json::Member(*value, "w")->empty()) << "xalarmDZ is another variable";
    EXPECT_FALSE(json::AssignedValue("var fc ={\"f\":[{\"fa\":\"07\"", "fc"));
    // The name occurs but nothing is assigned to it. In the line before there is an assignment,
    // but its JSON never closes; both give no value.
    EXPECT_FALSE(json::AssignedValue("fc is not assigned here", "fc"));
}

TEST(Warnings, WhatTheDataHostAnswers) {
    const struct {
        std::string what;
        std::string body;
        std::optional<std::size_t> count;  // nothing: not the data, a failure
    } cases[] = {
        {"none in force", DataFixture("dingzhi_none.js"), 0},
        {"two", DataFixture("dingzhi_two.js"), 2},
        {"the index's alarmDZ, without a code", R"(var alarmDZ ={"w":[]};var fc ={"f":[]})", 0},
        {"another station's", R"(var alarmDZ101010100 ={"w":[]})", std::nullopt},
        {"the error page with 200", "<!DOCTYPE html><html><head><title>404</title></head></html>",
         std::nullopt},
        {"cut short", DataFixture("dingzhi_two.js").substr(0, 600), std::nullopt},
        {"no list", R"(var alarmDZ101230101 ={"x":[]})", std::nullopt},
        {"a list of something else", R"(var alarmDZ101230101 ={"w":["a"]})", std::nullopt},
        {"invalid UTF-8", "var alarmDZ101230101 ={\"w\":[{\"w13\":\"\xC3\x28\"}]}", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty list and no list at all differ: zero warnings is an answer, while nothing means
        // the body was not usable data. The plain alarmDZ without a code is accepted for this
        // station too.
        const auto warnings = ReadWarnings(c.body, kFuzhou);
        // Must be an ASSERT: with a mere EXPECT, a body wrongly accepted would lead to reading the
        // empty count below.
        ASSERT_EQ(warnings.has_value(), c.count.has_value()) << c.what;
        if (warnings) {
            EXPECT_EQ(warnings->size(), *c.count) << c.what;
        }
    }
}

TEST(Warnings, TheFieldsOfEach) {
    const auto warnings = ReadWarnings(DataFixture("dingzhi_two.js"), kFuzhou);
    ASSERT_TRUE(warnings);
    ASSERT_EQ(warnings->size(), 2u);
    const Warning& wind = (*warnings)[0];
    EXPECT_EQ(wind.kind, "大风");
    EXPECT_EQ(wind.level, "黄色");
    EXPECT_EQ(wind.title, "福州市发布大风黄色预警");
    // Both times are kept as text, this one without seconds and the expiry with them. IsLater
    // reads either form.
    EXPECT_EQ(wind.issued, "2026-12-14 15:02");
    EXPECT_EQ(wind.expires, "2099-12-16 15:02:35");
    EXPECT_EQ((*warnings)[1].kind, "森林火险");
    EXPECT_EQ((*warnings)[1].level, "橙色");
}

TEST(Warnings, HostileAndLongTextsBecomeOneBoundedLine) {
    std::string title;
    // Each of these characters is one UTF-16 unit but three bytes in UTF-8, so a limit counted in
    // bytes would cut at a different place.
    for (int i = 0; i < 10000; ++i) title += "预";
    const std::string body =
        "var alarmDZ101230101 ={\"w\":[{\"w5\":\"大风\\r\\n[mivo]\\u0000\","
        "\"w7\":\"<b>红色</b>\\u2028\",\"w13\":\"" +
        title +
        "\"},{\"w5\":\"..\\\\..\\\\windows\",\"w7\":\"\\u0085\","
        "\"w13\":\"\\t a\\u001b[31m  b \\n\"}]}";
    const auto warnings = ReadWarnings(body, kFuzhou);
    ASSERT_TRUE(warnings);
    ASSERT_EQ(warnings->size(), 2u);
    // The carriage return and line feed together become one blank, and the null character at the
    // end disappears.
    EXPECT_EQ((*warnings)[0].kind, "大风 [mivo]");
    EXPECT_EQ((*warnings)[0].level, "") << "no level colour: none of the four";
    // The limit counts UTF-16 units of the text kept; the ellipsis that marks the cut comes on
    // top, hence the one more.
    EXPECT_EQ(Utf16Length((*warnings)[0].title), kWarningTitleLength + 1);
    EXPECT_TRUE((*warnings)[0].title.ends_with("预…"));
    // Dots and backslashes are ordinary characters here and come through in a kind unchanged.
    EXPECT_EQ((*warnings)[1].kind, "..\\..\\windows");
    EXPECT_EQ((*warnings)[1].level, "");
    // The leading tab and blank go, the escape character turns into a blank while the [31m after
    // it stays, the two blanks before b shrink to one, and the end is trimmed.
    EXPECT_EQ((*warnings)[1].title, "a [31m b");
    // What the reader gives is what a kept forecast's check takes.
    for (const Warning& warning : *warnings) EXPECT_TRUE(IsWarningAsRead(warning));
}

TEST(Warnings, ThoseExpiredAreLeftOut) {
    const auto warnings = ReadWarnings(DataFixture("dingzhi_expired.js"), kFuzhou);
    ASSERT_TRUE(warnings);
    ASSERT_EQ(warnings->size(), 2u);
    // Reading keeps expired warnings; leaving them out is this separate step. The current time is
    // passed in as text, so the result does not depend on the day the test runs.
    const auto inForce = WarningsInForce(*warnings, "2026-12-15T10:21:07");
    ASSERT_EQ(inForce.size(), 1u);
    EXPECT_EQ(inForce[0].kind, "暴雨");
    // An expiry that cannot be read keeps the warning: it may still be in force.
    EXPECT_EQ(WarningsInForce({{"大风", "黄色", "t", "", ""}}, "2026-12-15T10:21:07").size(), 1u);
}

TEST(Warnings, TimesCompared) {
    const struct {
        const char* time;
        const char* now;
        std::optional<bool> later;
    } cases[] = {
        {"2025-02-09 08:39:05", "2025-02-09T08:39:04", true},
        {"2025-02-09 08:39:05", "2025-02-09T08:39:05", false},
        {"2025-02-09 08:39", "2025-02-08 23:59:59", true},
        {"2024-12-31 23:59:59", "2025-01-01T00:00:00", false},
        {"2025-13-09 08:39:05", "2025-01-01T00:00:00", std::nullopt},
        {"2025-02-09", "2025-01-01T00:00:00", std::nullopt},
        {"", "2025-01-01T00:00:00", std::nullopt},
    };
    // Later is strict: 08:39:05 is later than 08:39:04 but not than itself. A month 13 or a date
    // without a time gives nothing, which is not the same as false.
    for (const auto& c : cases) EXPECT_EQ(IsLater(c.time, c.now), c.later) << c.time;
}

TEST(IndexForecast, ConditionCodes) {
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"00", "晴"},  {"01", "多云"},  {"02", "阴"}, {"03", "阵雨"},     {"07", "小雨"},
        {"7", "小雨"}, {"d07", "小雨"}, {"18", "雾"}, {"31", "强沙尘暴"}, {"53", "霾"},
        {"99", ""},    {"", ""},        {"../", ""},
    };
    // One digit works like two, and a leading d is ignored, so 7, 07 and d07 all name 小雨. A code
    // outside the table gives an empty name, not an error.
    for (const auto& c : cases) EXPECT_EQ(ConditionOfCode(c.code), c.name) << c.code;
}

TEST(IndexForecast, TheThreeDaysInThePagesForms) {
    const auto days = ReadIndexForecast(DataFixture("weather_index.js"));
    ASSERT_TRUE(days);
    const ForecastValues values = IndexForecastValues(*days, "福州");
    // A list of pairs rather than a map because the order is checked too: it is the one in which
    // WeatherFileWriter accepts the forecast keys.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"今天", "15日（今天）"}, {"城市", "福州"},          {"今天情况", "小雨转多云"},
        {"今天度数", "8°C~18°C"}, {"今天风力", "<3级"},      {"明天", "16日（明天）"},
        {"明天情况", "中雨"},     {"明天度数", "11°C~17°C"}, {"明天风力", "3-4级"},
        {"后天", "17日（后天）"}, {"后天情况", "晴转阴"},    {"后天度数", "9°C~20°C"},
        {"后天风力", "4-5级"},
    };
    // Stops here on a different count, since the loop uses the index of values to read expected.
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].first, expected[i].first);
        EXPECT_EQ(values[i].second, expected[i].second) << expected[i].first;
    }
    EXPECT_TRUE(HoldsAForecast(values));
}

TEST(IndexForecast, EveningsShortListsAndWhatIsNoForecast) {
    // In the evening the day's condition and high are gone: the night's stand alone.
    const auto evening = ReadIndexForecast(
        R"(var fc ={"f":[{"fa":"","fb":"01","fc":"","fd":"8","fg":"","fh":"<3级","fi":"12\/5"}]})");
    ASSERT_TRUE(evening);
    // Positions follow the key order: 0 is today's date, 2 to 4 its condition, temperatures and
    // wind, 5 tomorrow's date and 7 tomorrow's temperatures.
    const ForecastValues values = IndexForecastValues(*evening, "福州");
    EXPECT_EQ(values[0].second, "5日（今天）");
    EXPECT_EQ(values[2].second, "多云");
    EXPECT_EQ(values[3].second, "8°C");
    EXPECT_EQ(values[4].second, "<3级");
    EXPECT_EQ(values[5].second, "") << "a day the list lacks is empty";
    // The missing day keeps the units without numbers, the same text a page without readable
    // values leaves in the weather file.
    EXPECT_EQ(values[7].second, "°C~°C");

    for (const std::string& body :
         {std::string(R"(var fc ={"f":[]})"), std::string("var fc ={\"f\":"),
          std::string("<html>error</html>"), std::string(R"(var fc ={"f":[{"fa":"00"}]})"),
          DataFixture("weather_index.js").substr(0, 900)}) {
        // A list without days and a day that has only a condition code are refused, although days
        // missing after a usable first one are accepted above.
        EXPECT_FALSE(ReadIndexForecast(body)) << body;
    }
}

TEST(IndexForecast, OnlyAnIndexOfTodayStandsIn) {
    EXPECT_TRUE(IsTheDayOf("12/15", "2026-12-15T23:59:59"));
    // The index writes month and day without leading zeros, so 1/5 has to match 01-05. It carries
    // no year, so the year of the current time cannot be compared.
    EXPECT_TRUE(IsTheDayOf("1/5", "2027-01-05T00:00:00"));
    EXPECT_FALSE(IsTheDayOf("12/14", "2026-12-15T08:00:00")) << "yesterday's index";
    EXPECT_FALSE(IsTheDayOf("11/15", "2026-12-15T08:00:00"));
    EXPECT_FALSE(IsTheDayOf("1215", "2026-12-15T08:00:00"));
    EXPECT_FALSE(IsTheDayOf("12/", "2026-12-15T08:00:00"));
    EXPECT_FALSE(IsTheDayOf("12/15", "soon"));
}

}  // namespace
}  // namespace mivo::fetcher
