// The forecast list of the weather website's current pages, and the bits of HTML it is read with.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fetcher/forecast_list.hpp"
#include "fetcher/html_text.hpp"

namespace mivo::fetcher {
namespace {

// Numbers that name no character, such as 0, the surrogate D800 or one beyond Unicode's range,
// become U+FFFD. An unknown name, or a reference without its digits or its semicolon, stays
// exactly as written, so stray ampersands in a page do no harm.
TEST(Html, CharacterReferences) {
    const struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"&lt;3级", "<3级"},
        {"&gt;&amp;&quot;&apos;", ">&\"'"},
        {"&#60;&#x3C;&#X3c;", "<<<"},
        {"&#26228;", "晴"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#0;&#xD800;&#99999999999;", "\uFFFD\uFFFD\uFFFD"},
        {"&nbsp;", "\u00A0"},
        {"&copy; &lt &#; &#x; &#12a; a & b &", "&copy; &lt &#; &#x; &#12a; a & b &"},
        {"&amp;lt;", "&lt;"},  // decoded once
    };
    for (const auto& c : cases)
        EXPECT_EQ(html::DecodeCharacterReferences(c.text), c.decoded) << c.text;
}

// Blanks at both ends go, and a run of blanks and line ends inside becomes one space: "转\n\t中雨"
// gives "转 中雨". Tags and comments leave no space behind, so a heading split over <b> and <small>
// reads as one word. A script's content is dropped with its tags.
TEST(Html, TextContentIsOneLineWithoutTagsOrComments) {
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"  30日（今天）\r\n ", "30日（今天）"},
        {"<b>30日</b><small>（今天）</small>", "30日（今天）"},
        {"<3级", "<3级"},  // a "<" that starts no tag is text
        {"&lt;3级", "<3级"},
        {"小雨<!-- <b>x</b> -->转\n\t中雨", "小雨转 中雨"},
        {"a<script>var s = '<b>';</script>b", "ab"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(html::TextContent(c.html), c.text) << c.html;
}

TEST(Html, TagsAndAttributesInAnyOrderAndQuoting) {
    const std::string page = "x < y <P\n TITLE='阴 &amp; 晴' class=\"wea  big\" data-x=1 hidden/>";
    // The "<" in "x < y" is followed by a blank and starts no tag, so the search goes on to "<P".
    const auto tag = html::NextTag(page, 0, page.size());
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, "p");
    EXPECT_FALSE(tag->closing);
    EXPECT_EQ(tag->begin, page.find("<P"));
    // The end is one past the ">", so a search for the next tag can start right there.
    EXPECT_EQ(tag->end, page.size());
    EXPECT_EQ(tag->Attribute("title"), "阴 & 晴");
    EXPECT_EQ(tag->Attribute("data-x"), "1");
    // An attribute without a value is present and empty, whereas a missing one gives nullopt.
    EXPECT_EQ(tag->Attribute("hidden"), "");
    EXPECT_EQ(tag->Attribute("id"), std::nullopt);
    EXPECT_TRUE(tag->HasClass("wea"));
    EXPECT_TRUE(tag->HasClass("big"));
    EXPECT_FALSE(tag->HasClass("we"));
    // The open quote takes in the ">", so the tag never ends and none is found. The limit of 100
    // also lies beyond the end of the text, which must not be read past.
    EXPECT_FALSE(html::NextTag("<p title=\"never closed>", 0, 100));
}

TEST(Html, ElementsEndAtTheirOwnEndTag) {
    const std::string page = "<div id=a><div>inner</div>after</div><div>next</div>";
    // The inner <div> has to be counted: stopping at the first </div> would cut the content off
    // after "inner".
    const auto outer = html::FindElement(
        page, 0, page.size(), [](const html::Tag& tag) { return tag.Attribute("id") == "a"; });
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->Content(page), "<div>inner</div>after");

    // List items whose end tags are left out end where the next one starts.
    const std::string list = "<li>a<li>b</li><li>c";
    std::vector<std::string> items;
    // "a" ends at the next <li>, "b" at its own end tag and "c" at the end of the text.
    for (const auto& item : html::ElementsNamed(list, 0, list.size(), "li"))
        items.emplace_back(item.Content(list));
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c"}));
}

// Each value loses its blanks and its unit before one is put back, so "28℃" and "28" give the same
// text. The arguments are high then low, but the text has the low first. With one value missing
// the other stands alone without "~"; with both missing the result is "°C~°C", not an empty text.
TEST(TemperatureText, LowThenHighWithoutTheirUnits) {
    const struct {
        const char* high;
        const char* low;
        const char* text;
    } cases[] = {
        {"28", "18", "18°C~28°C"},  {"28℃", "18℃", "18°C~28°C"}, {"28°C", " 18 ℃", "18°C~28°C"},
        {"-2", "-9℃", "-9°C~-2°C"}, {"", "9℃", "9°C"},  // the evening: today has no high any more
        {"20", "", "20°C"},         {"", "", "°C~°C"},           {"℃", "", "°C~°C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemperatureText(c.high, c.low), c.text) << c.high << " / " << c.low;
    }
}

// A list item the way the pages write it.
std::string Item(const std::string& inside) {
    return "<li class=\"sky skyid\">" + inside + "</li>";
}
// The list is recognised by the div's id together with both of the ul's classes. The tests below
// take these away one at a time.
std::string Page(const std::string& items) {
    return "<html><body><div class=\"c7d\" id=\"7d\">\n<ul class=\"clearfix t\">" + items +
           "</ul></div></body></html>";
}

// Only the first day is compared. A value the item lacks is expected as empty text, and the
// temperature then as "°C~°C". In the first case the <span> holds the high and the <i> the low, so
// 16 and 11℃ become "11°C~16°C".
TEST(ForecastList, ReadsEachDaysValues) {
    const struct {
        const char* what;
        std::string item;
        ForecastDay day;
    } cases[] = {
        {"all values",
         Item("<h1>30日（今天）</h1><p class=\"wea\" title=\"阴转多云\">阴转多云</p>"
              "<p class=\"tem\"><span>16</span>/<i>11℃</i></p>"
              "<p class=\"win\"><em><span title=\"东风\"></span></em><i>&lt;3级</i></p>"),
         {"30日（今天）", "阴转多云", "11°C~16°C", "<3级"}},
        {"a condition without title is its text",
         Item("<h1>1日</h1><p class=\"wea\">\n  小雨\n</p>"),
         {"1日", "小雨", "°C~°C", ""}},
        {"the title wins over the text",
         Item("<p class=\"wea\" title=\"晴\">晴天</p>"),
         {"", "晴", "°C~°C", ""}},
        {"the classes are words: \"weather\" is not \"wea\"",
         Item("<p class=\"weather\" title=\"雨\"></p><p class=\"big wea\" title=\"雪\"></p>"),
         {"", "雪", "°C~°C", ""}},
        {"raw < in the wind",
         Item("<p class=\"win\"><em></em><i><3级</i></p>"),
         {"", "", "°C~°C", "<3级"}},
    };
    for (const auto& c : cases) {
        const auto days = ReadForecastList(Page(c.item));
        ASSERT_TRUE(days) << c.what;
        const ForecastDay& day = (*days)[0];
        EXPECT_EQ(day.heading, c.day.heading) << c.what;
        EXPECT_EQ(day.condition, c.day.condition) << c.what;
        EXPECT_EQ(day.temperature, c.day.temperature) << c.what;
        EXPECT_EQ(day.wind, c.day.wind) << c.what;
    }
}

// Four items go in, and the fourth is ignored.
TEST(ForecastList, TheFirstThreeItemsOfTheRightList) {
    std::string items;
    for (const char* heading : {"a", "b", "c", "d"})
        items += Item("<h1>" + std::string(heading) + "</h1>");
    // Another list of the same class before the forecast's, outside <div id="7d">.
    const std::string page = "<ul class=\"t clearfix\"><li><h1>x</h1></li></ul>" + Page(items);
    const auto days = ReadForecastList(page);
    ASSERT_TRUE(days);
    EXPECT_EQ((*days)[0].heading, "a");
    EXPECT_EQ((*days)[1].heading, "b");
    EXPECT_EQ((*days)[2].heading, "c");

    // Fewer than three: the missing days are empty.
    const auto one = ReadForecastList(Page(Item("<h1>a</h1>")));
    ASSERT_TRUE(one);
    // Index 2 is valid even with a single item, because the result has three days whenever there
    // is a list.
    EXPECT_EQ((*one)[2].heading, "");
    EXPECT_EQ((*one)[2].temperature, "°C~°C");
}

// In turn: an empty page, a list outside the div, a list lacking one of the two classes, a list
// without items, and an id in the wrong case, since ids are compared exactly.
TEST(ForecastList, NoListWithItemsIsNoForecast) {
    for (const std::string& page : {
             std::string(),
             std::string("<ul class=\"t clearfix\"><li><h1>a</h1></li></ul>"),  // not in 7d
             std::string("<div id=\"7d\"><ul class=\"t\"><li><h1>a</h1></li></ul></div>"),
             std::string("<div id=\"7d\"><ul class=\"t clearfix\"></ul></div>"),
             std::string("<div id=\"7D\"><ul class=\"t clearfix\"><li>a</li></ul></div>"),
         }) {
        EXPECT_FALSE(ReadForecastList(page)) << page;
    }
}

// A page of nearly the line store's whole size read once through, whatever it holds: a tenth of a
// second here, where reading it again from each tag on would take hours; the bound is wide for
// busy machines and sanitizers.
TEST(ForecastList, AHugePageIsReadInOnePass) {
    // Each turn adds 35 bytes, which makes about 85,700 scripts and as many <p> tags that are
    // never closed. The <li> inside each script is text and must not count as an item.
    std::string scripts;
    while (scripts.size() < 3'000'000) scripts += "<script>var a = '<li>';</script><p>";
    const auto start = std::chrono::steady_clock::now();
    const auto days = ReadForecastList(Page(scripts + Item("<h1>a</h1>")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    ASSERT_TRUE(days);
    // Shows that the real item was found behind all the scripts, not just that the reader gave up
    // quickly.
    EXPECT_EQ((*days)[0].heading, "a");
}

}  // namespace
}  // namespace mivo::fetcher
