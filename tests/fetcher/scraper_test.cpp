#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/about.hpp"
#include "common/error.hpp"
#include "common/urls.hpp"
#include "fetcher/page_lines.hpp"
#include "fetcher/scraper.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::fetcher {
namespace {

using Lines = std::vector<std::string>;

// Goes by Count(), so a surplus empty last line shows up as an extra element. Calling Line() alone
// could not reveal it, because reads past the end also give an empty string.
Lines ReadAll(const PageLines& store) {
    Lines lines;
    for (std::size_t i = 0; i < store.Count(); ++i) lines.push_back(store.Line(i));
    return lines;
}

TEST(PageLines, EachLineEndStyleEndsOneLine) {
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},  // no empty last line
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR is two breaks
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        PageLines store;
        store.SetText(c.text);
        // PrintToString escapes the control characters, so a failing case shows its \r and \n
        // instead of breaking the output.
        EXPECT_EQ(ReadAll(store), c.lines) << testing::PrintToString(std::string(c.text));
    }
}

// The second text is shorter on purpose: if lines of the first survived, index 1 would still give
// "two".
TEST(PageLines, NewTextReplacesTheOldAndReadsPastTheEndAreEmpty) {
    PageLines store;
    store.SetText("one\ntwo\nthree");
    store.SetText("four");
    EXPECT_EQ(ReadAll(store), Lines{"four"});
    EXPECT_EQ(store.Line(1), "");
    EXPECT_EQ(store.Line(1000000), "");
}

TEST(PageLines, ReadsAtMost4096CharactersOfALine) {
    // Counted in characters, not bytes: "中" is three bytes of UTF-8 and one character.
    std::string wide;
    for (int i = 0; i < 4100; ++i) wide += "中";
    const std::string ascii(5000, 'x');
    PageLines store;
    store.SetText(wide + "\n" + ascii + "\n" + std::string(4096, 'y'));
    EXPECT_EQ(store.Line(0).size(), 4096u * 3);
    EXPECT_EQ(store.Line(1), std::string(4096, 'x'));
    EXPECT_EQ(store.Line(2), std::string(4096, 'y'));
}

TEST(PageLines, RefusesTextBeyondItsCapacity) {
    PageLines store;
    store.SetText("old");
    std::string text(PageLines::kCapacity, 'a');
    EXPECT_NO_THROW(store.SetText(text));
    text += 'a';
    // A plain try block instead of EXPECT_THROW, because the message is checked too. FAIL() leaves
    // the test if nothing was thrown.
    try {
        store.SetText(text);
        FAIL() << "no error";
    } catch (const MivoError& error) {
        EXPECT_STREQ(error.what(), "Text exceeds memo capacity");
    }
}

// The two markers are looked up independently of each other, and an end marker found before the
// end of the start marker gives an empty result. In "<span>1</span>" the first "span>" is at
// offset 1, but the start marker runs to offset 6, so the later "span>" does not count.
TEST(ExtractBetween, CutsBetweenTheFirstOccurrencesOfBothMarkers) {
    const struct {
        const char* s;
        const char* start;
        const char* end;
        const char* result;
    } cases[] = {
        {"<h1>今天</h1>", "<h1>", "</h1>", "今天"},
        {"x<b></b>y", "<b>", "</b>", ""},           // touching markers
        {"<b>a</b><b>b</b>", "<b>", "</b>", "a"},   // first occurrences
        {"<b>abc", "<b>", "</b>", ""},              // no end marker
        {"</b>x<b>y", "<b>", "</b>", ""},           // end marker first
        {"<span>1</span>", "<span>", "span>", ""},  // end marker inside the start marker
        {"abc</b>", "<b>", "</b>", ""},             // no start marker
        {"", "<b>", "</b>", ""},
        {"北风\">3-4级<", "\">", "<", "3-4级"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractBetween(c.s, c.start, c.end), c.result) << c.s;
    }
}

// A page of filler lines with the given lines at their indices, joined with lineEnd.
std::string Page(const std::map<std::size_t, std::string>& placed, std::size_t lineCount,
                 const std::string& lineEnd = "\r\n") {
    // Every line gets lineEnd, the last one included. An index at or above lineCount is silently
    // left out, so lineCount must exceed the highest index placed.
    std::string page;
    for (std::size_t i = 0; i < lineCount; ++i) {
        const auto line = placed.find(i);
        page +=
            (line != placed.end() ? line->second : "<li>" + std::to_string(i) + "</li>") + lineEnd;
    }
    return page;
}

std::string Condition(const std::string& text) {
    return "<p class=\"wea\" title=\"" + text + "\">" + text + "</p>";
}
std::string Temperature(const std::string& text) { return "<span>" + text + "</span>"; }
// Title and text are separate parameters so that a test can tell which of them was taken; the
// expected wind is the text.
std::string Wind(const std::string& title, const std::string& text) {
    return "<p class=\"win\"><span class=\"\" title=\"" + title + "\">" + text + "</span></p>";
}
const std::string kToday = "<!-- 今天明天预报 begin-->";
const std::string kTomorrow = "<!-- 明天后天预报 begin-->";

using Values = std::map<std::string, std::string>;

// The map drops the order of the keys and would hide a repeated one; the byte-for-byte file test
// covers both. The city is passed in rather than read from the page, so 城市 is 福州 even for an empty
// page.
Values Scrape(const std::string& page) {
    PageLines store;
    store.SetText(page);
    Values values;
    for (const auto& [key, value] : ScrapeLines(store, "福州")) values[std::string(key)] = value;
    return values;
}

// Also serves as the list of all keys for the empty page test, so a new key belongs here too.
const Values kFuzhou = {
    {"今天", "15日（今天）"}, {"城市", "福州"},          {"今天情况", "多云"},
    {"今天度数", "8°C~18°C"}, {"今天风力", "3-4级"},     {"明天", "16日（明天）"},
    {"明天情况", "小雨"},     {"明天度数", "11°C~17°C"}, {"明天风力", "微风"},
    {"后天", "17日（后天）"}, {"后天情况", "晴"},        {"后天度数", "9°C~20°C"},
    {"后天风力", "4-5级"},
};

std::string Fixture() { return test::ReadBytes(test::TestDataFile("fixtures/fuzhou.html")); }

// The search resumes behind the inserted text, so the replacement may itself contain the searched
// text, as WithList needs for "</body>". The searched text must not be empty, or the loop would
// never end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

TEST(Scraper, FullPageInEveryLineEndStyle) {
    const std::string crlf = Fixture();
    // Without CRLF in the fixture the replacements below would change nothing, and all line end
    // styles would be the same test.
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    EXPECT_EQ(Scrape(crlf), kFuzhou);
    EXPECT_EQ(Scrape(ReplaceAll(crlf, "\r\n", "\n")), kFuzhou);
    EXPECT_EQ(Scrape(ReplaceAll(crlf, "\r\n", "\r")), kFuzhou);
    // The byte-order mark stays on line 0, which nothing reads.
    EXPECT_EQ(Scrape("\xEF\xBB\xBF" + crlf), kFuzhou);
}

TEST(Scraper, EmptyPageGivesEmptyValuesAndBareTemperatures) {
    Values expected;
    // Start with each key blank, then set the exceptions: the city comes from the caller, and the
    // degree signs are added even around missing numbers.
    for (const auto& [key, value] : kFuzhou) expected[key] = "";
    expected["城市"] = "福州";
    for (const char* key : {"今天度数", "明天度数", "后天度数"}) expected[key] = "°C~°C";
    EXPECT_EQ(Scrape(""), expected);
}

TEST(Scraper, PageWithoutMarkersIsReadAtTheBareOffsets) {
    // K stays 0, then moves by 19 lines per day; the heading of each later day shares its line
    // with the previous day's second temperature. No marker line, so no wind.
    const std::string page = Page({{0, "<h1>a</h1>"},
                                   {3, Condition("a")},
                                   {5, Temperature("1")},
                                   {9, Wind("w", "no marker")},
                                   {19, "<h2>b</h2>" + Temperature("2")},
                                   {24, Condition("b")},
                                   {26, Temperature("3")},
                                   {38, "<h2>c</h2>" + Temperature("4")},
                                   {43, Condition("c")},
                                   {45, Temperature("5")},
                                   {57, Temperature("6")}},
                                  60);
    const Values expected = {
        {"今天", "a"},    {"城市", "福州"}, {"今天情况", "a"}, {"今天度数", "2°C~1°C"},
        {"今天风力", ""}, {"明天", "b"},    {"明天情况", "b"}, {"明天度数", "4°C~3°C"},
        {"明天风力", ""}, {"后天", "c"},    {"后天情况", "c"}, {"后天度数", "6°C~5°C"},
        {"后天风力", ""},
    };
    EXPECT_EQ(Scrape(page), expected);
}

TEST(Scraper, MarkerSearches) {
    const struct {
        const char* what;
        std::map<std::size_t, std::string> lines;
        Values expected;  // the values the case is about
    } cases[] = {
        {"the first of two today markers counts",
         {{1, kToday},
          {3, "<h1>first</h1>"},
          {4, kToday},
          {6, "<h1>second</h1>"},
          {10, Wind("w", "一级")}},
         {{"今天", "first"}, {"今天风力", "一级"}}},
        {"a tomorrow marker before K1 + 19 is not seen",
         // M1 = 0, K1 = 2: search 2 starts at line 21 and fails, so K2 = 21 and no wind.
         {{0, kToday},
          {20, kTomorrow},
          {21, "<h2>from K1 + 19</h2>"},
          {23, "<h2>from the marker</h2>"},
          {32, Wind("w", "二级")}},
         {{"明天", "from K1 + 19"}, {"明天风力", ""}}},
        {"a tomorrow marker at K1 + 19 is found",
         {{0, kToday},
          {21, kTomorrow},
          {24, "<h2>明天</h2>"},
          {29, Condition("雨")},
          {33, Wind("w", "二级")}},
         {{"明天", "明天"}, {"明天情况", "雨"}, {"明天风力", "二级"}}},
        {"后天 inside other text, at or after K2 + 19, is the third marker",
         // No markers before: K2 = 19, search 3 starts at line 38; line 37 is too early.
         {{37, "<h2>后天 too early</h2>"},
          {40, "<h2>大后天</h2>"},
          {45, Condition("阴")},
          {49, Wind("w", "三级")}},
         {{"后天", "大后天"}, {"后天情况", "阴"}, {"后天风力", "三级"}}},
        {"a condition with \"> before its start is empty",
         {{0, kToday}, {5, "<i class=\"x\">" + Condition("晴")}},
         {{"今天情况", ""}}},
        {"the wind's second cut takes the text between \"> and <",
         {{0, kToday},
          {9, "<p class=\"win\"><span class=\"\" title=\"东风\">微风</span><span>x</span>"}},
         {{"今天风力", "微风"}}},
    };
    // Only the keys a case names are compared. at() throws on a missing key, so an absent value
    // cannot pass for an empty one.
    for (const auto& c : cases) {
        const Values values = Scrape(Page(c.lines, 80));
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(values.at(key), value) << c.what << ": " << key;
    }
}

TEST(Scraper, NothingBeyondThe4096thCharacterOfALineIsSeen) {
    // 4074 spaces and the 22 characters of the condition start fill the line to exactly 4096,
    // which leaves the closing "> just out of reach.
    const std::string pad(4096 - 22, ' ');  // 22: the length of the condition start
    // The heading takes 15 characters and the spaces 4071, so only the first 10 characters of the
    // marker are within the limit. Had the marker been seen, K2 would be 24 and the value "found".
    const std::string missed = "<h2>missed</h2>" + std::string(4096 - 15 - 10, ' ');
    const Values values =
        Scrape(Page({{0, kToday},
                     {5, pad + "<p class=\"wea\" title=\"x\">"},  // end beyond 4096
                     {7, std::string(4000, ' ') + Temperature("7")},
                     {21, missed + kTomorrow},  // the marker's end beyond 4096
                     {24, "<h2>found</h2>"}},
                    80));
    EXPECT_EQ(values.at("今天情况"), "");
    EXPECT_EQ(values.at("今天度数"), "°C~7°C");
    EXPECT_EQ(values.at("明天"), "missed");  // K2 stayed at K1 + 19
}

std::string ListFixture() {
    return test::ReadBytes(test::TestDataFile("fixtures/list_layout.html"));
}

// The forecast list of a page without the today marker, put after the marker page's last line.
std::string WithList(const std::string& page) {
    const std::string list = ListFixture();
    // If the fixture had no such div, start would be npos and substr would throw, so the case
    // cannot quietly run without a list.
    const std::size_t start = list.find("<div id=\"7d\"");
    return ReplaceAll(page, "</body>",
                      list.substr(start, list.find("</body>") - start) + "</body>");
}

// The whole weather file, byte for byte as the fixture holds it: a page with the today marker
// gives what it always gave, whatever else it carries; a page without it, its forecast list.
TEST(Scraper, WritesTheWeatherFileOfEachLayoutByteForByte) {
    const struct {
        const char* what;
        std::string page;
        const char* weatherFile;
    } cases[] = {
        {"markers", Fixture(), "fixtures/fuzhou.ini"},
        {"markers, LF line ends", ReplaceAll(Fixture(), "\r\n", "\n"), "fixtures/fuzhou.ini"},
        {"markers and a forecast list", WithList(Fixture()), "fixtures/fuzhou.ini"},
        {"list on many lines", ListFixture(), "fixtures/list_layout.ini"},
        {"list on few lines",
         test::ReadBytes(test::TestDataFile("fixtures/list_layout_compact.html")),
         "fixtures/list_layout.ini"},
    };
    for (const auto& c : cases) {
        // The fixture names this build's version by a placeholder.
        const std::string expected = ReplaceAll(test::ReadBytes(test::TestDataFile(c.weatherFile)),
                                                "@LatestVersionNote@", LatestVersionNote());
        const std::size_t updatedAt = expected.find("更新时间=") + std::string("更新时间=").size();
        test::TempDir dir;
        const auto path = dir / "mivoweather.ini";
        PageLines store;
        store.SetText(c.page);
        WeatherFileWriter writer(path);
        ScrapeForecast(store, "福州",
                       expected.substr(updatedAt, expected.find('\r', updatedAt) - updatedAt),
                       writer);
        EXPECT_TRUE(writer.Complete()) << c.what;
        EXPECT_EQ(test::ReadText(path), expected) << c.what;
    }
}

TEST(Scraper, APageWithNeitherLayoutIsReadAtTheBareOffsets) {
    // A list outside <div id="7d"> is no forecast list: the lines at the bare offsets count.
    const std::string page =
        Page({{0, "<ul class=\"t clearfix\"><li><p class=\"wea\" title=\"雨\"></p></li></ul>"},
              {3, Condition("a")}},
             60);
    const Values values = Scrape(page);
    EXPECT_EQ(values.at("今天情况"), "a");
    EXPECT_EQ(values.at("今天度数"), "°C~°C");
}

}  // namespace
// Which pages are decoded from GBK first: the header's charset wins, else a <meta> tag's.
TEST(PageIsInGbk, TheHeadersCharsetElseTheMetaTags) {
    const std::string gbkMeta =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";
    // gb2312 and gb18030 count as GBK too, and case and quotes do not matter. A header without a
    // charset leaves the decision to the meta tag, and a charset in the title text is not taken
    // for one.
    const struct {
        const char* contentType;
        std::string body;
        bool gbk;
    } cases[] = {
        {"text/html; charset=GBK", "<html>", true},
        {"text/html;charset=\"gb18030\"", "<html>", true},
        {"text/html; charset=utf-8", gbkMeta, false},
        {"", gbkMeta, true},
        {"text/html", "<html><head><META CHARSET='GBK'>", true},
        {"", "<html><head><meta charset=\"utf-8\"><title>charset=gbk</title>", false},
        {"", "<html>", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageIsInGbk(c.contentType, c.body), c.gbk) << c.contentType << " | " << c.body;
    }
}

}  // namespace mivo::fetcher
