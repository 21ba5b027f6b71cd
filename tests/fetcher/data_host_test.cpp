// The data host of the weather site against a loopback server: the station's warnings with the
// forecast ("天气预警=1"), and the index's forecast when the page shows none.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fetcher/data_host.hpp"
#include "fetcher/site_data.hpp"
#include "platform/clock.hpp"
#include "tests/fetcher/installed_wmivo.hpp"

namespace mivo::fetcher {
namespace {

using test::ForecastServer;
using test::PathAnswer;
using test::ServerAnswer;

// All three paths carry 101230101, the code of 福州. One loopback server answers them all, because
// DataHostURL leaves an address that is not the weather site's own unchanged, so page and data
// host share one base here.
const std::string kWarningsPath = "/dingzhi/101230101.html";
const std::string kIndexPath = "/weather_index/101230101.html";
const std::string kPagePath = "/weather/101230101.shtml";

std::string Fixture(const char* name) {
    return test::ReadBytes(test::TestDataFile(std::string("fixtures/") + name));
}

// Splits at CRLF and drops whatever follows the last one: "a\r\nb" gives just "a". A line that is
// not properly ended is therefore missing from the result, and the exact comparisons below notice
// it. Blank lines are kept as empty strings.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The lines of a section of the weather file, its header first; none when it has no such section.
std::vector<std::string> Section(const std::optional<std::string>& file, const std::string& name) {
    std::vector<std::string> section;
    if (!file) return section;
    // The flag is set before the line is stored, so the section's own header becomes element 0 and
    // the next header ends the section without being stored. The indices and sizes in the tests
    // count from that header.
    bool inside = false;
    for (const std::string& line : Lines(*file)) {
        if (line.starts_with("[")) inside = line == "[" + name + "]";
        if (inside) section.push_back(line);
    }
    return section;
}

// The [mivo] section without its time of writing.
std::vector<std::string> ForecastKeys(const std::optional<std::string>& file) {
    std::vector<std::string> lines = Section(file, "mivo");
    // The line at index 1, just below the header, holds the time of writing and would differ
    // between two runs. Without it 17 lines remain: the header and 16 keys, with 今天 at index 4.
    if (lines.size() > 1) lines.erase(lines.begin() + 1);
    return lines;
}

std::vector<std::string> RequestLines(const ForecastServer& server) {
    std::vector<std::string> lines;
    // The first line of a recorded request is its request line, such as "GET
    // /weather/101230101.shtml HTTP/1.1". The order of arrival is kept, so comparing the whole
    // list checks which paths were asked, how often and in what order.
    for (const auto& request : server.Requests()) lines.push_back(request.front());
    return lines;
}

// The name must match in its exact spelling. A header that was not sent gives an empty string, so
// a comparison with the expected value fails as an ordinary test failure.
std::string HeaderOf(const std::vector<std::string>& request, const std::string& name) {
    for (const std::string& line : request) {
        if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
    }
    return {};
}

void AskForWarnings(const Installed& wmivo) {
    test::WriteUtf16Text(wmivo.Folder() / PathFromUtf8("mivo.ini"), "[mivo]\r\n天气预警=1\r\n");
}

// The forecast page as it is today, and the warnings path answered as given.
ServerAnswer PageAndWarnings(PathAnswer warnings) {
    ServerAnswer answer = FuzhouPage();
    // The path is set here, so the cases leave it empty and give just the body, status and mode.
    // The page itself stays readable, which means a failure in a case can come from the warnings
    // alone.
    warnings.path = kWarningsPath;
    answer.paths.push_back(std::move(warnings));
    return answer;
}

// The forecast keys of the Fuzhou page, which the warnings never change.
std::vector<std::string> FuzhouForecastKeys() {
    // Runs the real program in a fresh folder without the warnings' setting, against a server of
    // its own. The result is the baseline for the other tests, and these requests never appear in
    // the counts of their servers.
    const ForecastServer server(FuzhouPage());
    const Installed wmivo(WmivoProgram());
    wmivo.Run({"福州"}, server.BaseURL());
    return ForecastKeys(wmivo.WeatherFile());
}

// The site's own host, with or without www and in any letter case, becomes d1.weather.com.cn with
// the scheme kept. Any other base keeps its host and port; the loopback tests below depend on
// that.
TEST(DataHost, Addresses) {
    const struct {
        const char* base;
        const char* url;
    } cases[] = {
        {"http://www.weather.com.cn", "http://d1.weather.com.cn/dingzhi/101230101.html"},
        {"https://www.weather.com.cn", "https://d1.weather.com.cn/dingzhi/101230101.html"},
        {"http://WWW.Weather.com.cn", "http://d1.weather.com.cn/dingzhi/101230101.html"},
        {"http://weather.com.cn", "http://d1.weather.com.cn/dingzhi/101230101.html"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/dingzhi/101230101.html"},
        {"http://mirror.example.org", "http://mirror.example.org/dingzhi/101230101.html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DataHostURL(c.base, WarningsPath("101230101")), c.url) << c.base;
    }
    EXPECT_EQ(IndexPath("101230101"), "/weather_index/101230101.html");
}

TEST(DataHost, WarningsAreFetchedWithTheForecastIntoTheirOwnSection) {
    // Taken once before the cases: whatever the data host answers, the [mivo] section has to equal
    // this list line for line.
    const std::vector<std::string> forecast = FuzhouForecastKeys();
    ASSERT_EQ(forecast.size(), 17u);
    // The raw string keeps its backslashes, so the escapes stand in the data file as text and turn
    // into a line break, a bell character and single backslashes only when the program decodes the
    // title. Written out undecoded or unfiltered, the title could open a second [mivo] section
    // with a 今天 key of its own.
    std::string hostile = Fixture("dingzhi_two.js");
    hostile.replace(hostile.find("福州市发布大风黄色预警"),
                    std::string("福州市发布大风黄色预警").size(),
                    R"(<script>x</script>\r\n[mivo]\r\n今天=\u0007C:\\Windows\\..\\evil)");
    std::string longText = Fixture("dingzhi_two.js");
    std::string title;
    for (int i = 0; i < 10000; ++i) title += "雨";
    longText.replace(longText.find("福州市发布大风黄色预警"),
                     std::string("福州市发布大风黄色预警").size(), title);
    const std::string cut = "…";
    // Failure and absence must stay distinct: 条数=0 says the host answered that nothing is in
    // force, 条数=未知 that no usable answer came. The last two cases differ in where the cut shows:
    // in one the transfer itself ends early, in the other a complete answer carries just the first
    // 700 bytes of the file. End times in 2099 keep the other warnings in force on whatever day
    // the test runs.
    const struct {
        std::string what;
        PathAnswer warnings;
        std::vector<std::string> section;
    } cases[] = {
        {"none in force", {"", Fixture("dingzhi_none.js")}, {"[预警]", "条数=0"}},
        {"two, the Referer the host asks for sent",
         {"", Fixture("dingzhi_two.js"), "200 OK", "complete", true},
         {"[预警]", "条数=2", "类别1=大风", "颜色1=黄色", "标题1=福州市发布大风黄色预警",
          "发布1=2026-12-14 15:02", "解除1=2099-12-16 15:02:35", "类别2=森林火险", "颜色2=橙色",
          "标题2=福州市发布森林火险橙色预警", "发布2=2026-12-15 08:39",
          "解除2=2099-12-18 08:39:05"}},
        {"an expired one left out",
         {"", Fixture("dingzhi_expired.js")},
         {"[预警]", "条数=1", "类别1=暴雨", "颜色1=蓝色", "标题1=福州市发布暴雨蓝色预警",
          "发布1=2026-12-15 06:00", "解除1=2099-12-16 06:00:00"}},
        {"refused", {"", "Forbidden", "403 Forbidden"}, {"[预警]", "条数=未知"}},
        {"the error page with 200",
         {"", "<!DOCTYPE html><html><head><title>404</title></head><body>对不起</body></html>"},
         {"[预警]", "条数=未知"}},
        {"a body cut short",
         {"", Fixture("dingzhi_two.js"), "200 OK", "short"},
         {"[预警]", "条数=未知"}},
        {"a data file cut off whole",
         {"", Fixture("dingzhi_two.js").substr(0, 700)},
         {"[预警]", "条数=未知"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server and a new folder per case, so the request count and the single log line
        // below belong to this run alone and no forecast kept by an earlier case can step in.
        const ForecastServer server(PageAndWarnings(c.warnings));
        const Installed wmivo(WmivoProgram());
        AskForWarnings(wmivo);
        // The exit code stays 0 in the failing cases too: missing warnings do not make the run a
        // failure, since the forecast was written.
        const auto run = wmivo.Run({"福州"}, server.BaseURL());
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(ForecastKeys(wmivo.WeatherFile()), forecast);
        EXPECT_EQ(Section(wmivo.WeatherFile(), "预警"), c.section);

        const auto requests = server.Requests();
        // The forecast page comes first and the warnings second. A retry after a refusal or a cut
        // body would show here as a third request.
        ASSERT_EQ(requests.size(), 2u) << "one request more";
        EXPECT_EQ(requests[1][0], "GET " + kWarningsPath + " HTTP/1.1");
        // The Referer is the address of the same station's forecast page, built on the base the
        // run was given.
        EXPECT_EQ(HeaderOf(requests[1], "Referer"), server.BaseURL() + kPagePath);
        const auto log = wmivo.LogLines();
        ASSERT_EQ(log.size(), 1u);
        // The expected section decides what the log must say: the reason "warnings unknown: " has
        // to be there when the count is 未知, and must be absent otherwise. Comparing the two
        // booleans checks both directions.
        const bool unknown = c.section.back() == "条数=未知";
        EXPECT_EQ(log[0].find("warnings unknown: ") != std::string::npos, unknown) << log[0];
    }

    for (const auto& [what, body] : {std::pair{"hostile", hostile}, std::pair{"long", longText}}) {
        SCOPED_TRACE(what);
        const ForecastServer server(PageAndWarnings({"", body}));
        const Installed wmivo(WmivoProgram());
        AskForWarnings(wmivo);
        wmivo.Run({"福州"}, server.BaseURL());
        EXPECT_EQ(ForecastKeys(wmivo.WeatherFile()), forecast) << "the 17 keys stay as they are";
        const auto section = Section(wmivo.WeatherFile(), "预警");
        // Twelve lines are the header, the count and five fields for each of the two warnings: 类别,
        // 颜色, 标题, 发布, 解除. The first title is therefore at index 4 and the second warning starts at
        // index 7.
        ASSERT_EQ(section.size(), 12u);
        EXPECT_EQ(section[1], "条数=2");
        // The name is a plain character pointer, so it is made a string first; comparing two
        // pointers would compare addresses, not text.
        if (std::string(what) == "hostile") {
            // The line breaks and the bell character have each become a space, with \r\n giving
            // one space and not two. The markup stays as it is, as it means nothing in this file,
            // and the title remains on its one line.
            EXPECT_EQ(section[4], "标题1=<script>x</script> [mivo] 今天= C:\\Windows\\..\\evil");
        } else {
            // The bound counts UTF-16 units of the title alone, without the key before it. Of the
            // 10000 characters kWarningTitleLength remain, and the ellipsis adds one more unit.
            EXPECT_EQ(Utf16Length(section[4]), Utf16Length("标题1=") + kWarningTitleLength + 1);
            EXPECT_TRUE(section[4].ends_with("雨" + cut));
        }
    }
}

// A data host that never answers, or sends a byte now and then for ever, costs the run its bound,
// not the forecast: the watchdog would have ended the run without a weather file.
TEST(DataHost, ASlowDataHostCostsSecondsNotTheForecast) {
    using std::chrono::seconds;
    // A host that sends nothing can be given up before the whole limit, so half of it is the least
    // asked for. One that sends a byte now and then keeps resetting any wait for the next byte;
    // just a limit on the whole exchange ends it, hence the full kDataHostLimit and the exact
    // message.
    const struct {
        const char* mode;
        std::chrono::steady_clock::duration least;
        const char* failure;
    } cases[] = {
        {"hang", kDataHostLimit / 2, "warnings unknown: "},
        {"trickle", kDataHostLimit, "warnings unknown: no answer within 20 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const ForecastServer server(PageAndWarnings({"", "", "200 OK", c.mode}));
        const Installed wmivo(WmivoProgram());
        AskForWarnings(wmivo);
        // The steady clock does not jump when the computer's time is corrected during the run, so
        // the measured span is real elapsed time.
        const auto started = std::chrono::steady_clock::now();
        const auto run = wmivo.Run({"福州"}, server.BaseURL());
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(ForecastKeys(wmivo.WeatherFile()).size(), 17u);
        EXPECT_EQ(Section(wmivo.WeatherFile(), "预警"),
                  (std::vector<std::string>{"[预警]", "条数=未知"}));
        EXPECT_GE(took, c.least);
        // The 30 seconds above the limit leave room for starting the program, fetching the page
        // and writing the files on a slow machine.
        EXPECT_LT(took, kDataHostLimit + seconds(30));
        const auto log = wmivo.LogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(c.failure), std::string::npos) << log[0];
    }
}

TEST(DataHost, WithoutTheKeyNothingChanges) {
    // The server offers two valid warnings, so their absence from the file comes from the setting
    // and not from an answer that failed.
    const ForecastServer server(PageAndWarnings({"", Fixture("dingzhi_two.js")}));
    const Installed wmivo(WmivoProgram());
    test::WriteUtf16Text(wmivo.Folder() / PathFromUtf8("mivo.ini"), "[mivo]\r\n天气预警=0\r\n");
    wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(RequestLines(server), std::vector<std::string>{"GET " + kPagePath + " HTTP/1.1"});
    EXPECT_TRUE(Section(wmivo.WeatherFile(), "预警").empty());
    EXPECT_EQ(ForecastKeys(wmivo.WeatherFile()).size(), 17u);
}

// The café's settings: the shared folder, the warnings, the test server's address.
std::string SharingSettings(const test::TempDir& share, const ForecastServer& server,
                            bool warnings = true) {
    // The server's address goes into the settings file, so the tests that use these settings pass
    // an empty address to Run.
    return "[mivo]\r\n错误提示=0\r\n共享目录=" + PathToUtf8(share.Path()) +
           "\r\n天气预警=" + (warnings ? "1" : "0") + "\r\n天气网址=" + server.BaseURL() + "\r\n";
}

// Replaces the first occurrence and returns the text unchanged when there is none. A misspelt
// search text would thus make a case test nothing, which is why the loop that uses it first
// asserts that the text differs from the published one.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The warnings are published with the forecast: a café asks the data host once per fetch, and
// every computer shows what the fetching one found.
TEST(DataHost, WithASharedFolderTheWarningsArePublishedWithTheForecast) {
    const test::TempDir share;
    const ForecastServer server(PageAndWarnings({"", Fixture("dingzhi_two.js")}));
    const Installed fetching(WmivoProgram());
    const Installed sharing(WmivoProgram());
    // The order matters: the first computer finds the shared folder empty, fetches and publishes;
    // the second finds that file and takes both forecast and warnings from it.
    for (const Installed* wmivo : {&fetching, &sharing}) {
        test::WriteUtf16Text(wmivo->Folder() / PathFromUtf8("mivo.ini"),
                             SharingSettings(share, server));
        // The address from the settings: one from the variable is never published.
        const auto run = wmivo->Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(Section(wmivo->WeatherFile(), "预警").size(), 12u);
        EXPECT_EQ(ForecastKeys(wmivo->WeatherFile()), FuzhouForecastKeys());
    }
    EXPECT_EQ(Section(sharing.WeatherFile(), "预警"), Section(fetching.WeatherFile(), "预警"));
    const std::string published = test::ReadText(share.Path() / "101230101.ini");
    EXPECT_EQ(Section(published, "预警"), Section(fetching.WeatherFile(), "预警"));
    const std::string line = sharing.LogLines().at(0);
    EXPECT_NE(line.find("the shared forecast of"), std::string::npos) << line;
    EXPECT_NE(line.find("warnings: 2 in force, shared"), std::string::npos) << line;
    EXPECT_NE(line.find("no request"), std::string::npos) << line;
    // This list covers both runs. The second computer added nothing to it, neither for the page
    // nor for the warnings.
    EXPECT_EQ(RequestLines(server),
              (std::vector<std::string>{"GET " + kPagePath + " HTTP/1.1",
                                        "GET " + kWarningsPath + " HTTP/1.1"}));
}

// A shared forecast without the warnings' section (published by a computer without "天气预警",
// or an older one) leaves them to this computer; one whose section is not the writer's is no
// forecast at all, and this computer fetches both; warnings that were unknown to the fetching
// computer stay unknown without another request; those expired since are left out.
TEST(DataHost, SharedWarningsAreTakenOnlyInTheWritersShape) {
    const test::TempDir share;
    const ForecastServer server(PageAndWarnings({"", Fixture("dingzhi_two.js")}));
    const Installed fetching(WmivoProgram());
    test::WriteUtf16Text(fetching.Folder() / PathFromUtf8("mivo.ini"),
                         SharingSettings(share, server));
    // One real run writes the published file that the cases below alter, so each variant differs
    // from the program's own form in just the place it names. Without this file there is nothing
    // to test, hence the assertion.
    ASSERT_EQ(fetching.Run({"福州"}, "").exitCode, 0);
    const auto publishedFile = share.Path() / "101230101.ini";
    const std::string published = test::ReadText(publishedFile);
    const std::vector<std::string> warnings = Section(published, "预警");
    ASSERT_EQ(warnings.size(), 12u);
    const std::size_t from = published.find("[预警]");
    const std::size_t to = published.find("[来源]");
    // The cut below removes everything from [预警] up to [来源], so the warnings have to stand before
    // the source section in the file.
    ASSERT_LT(from, to);
    const std::string withoutWarnings = published.substr(0, from) + published.substr(to);
    // Breaks the form in two ways: control characters and markup, and a length just above
    // kWarningTitleLength, reached by the loop below. "QQ" marks the planted text here and in the
    // unknown key, so one search of the weather file tells whether any of it got through.
    std::string longTitle = "<b>免费网费请加QQ\x07</b>";
    while (Utf16Length(longTitle) <= kWarningTitleLength) longTitle += "请";
    // The section with the second warning alone, numbered as the first.
    const auto SecondAsFirst = [](const std::vector<std::string>& section) {
        std::vector<std::string> lines = {section[0], "条数=1"};
        // Indices 7 to 11 are the second warning's five fields. The digit just before the first
        // "=" is its number, so 类别2=森林火险 becomes 类别1=森林火险: the warnings left after an expired one
        // are numbered again from 1.
        for (std::size_t i = 7; i < 12; ++i) {
            std::string line = section[i];
            line[line.find('=') - 1] = '1';
            lines.push_back(line);
        }
        return lines;
    };
    const std::vector<std::string> fetched = {"GET " + kPagePath + " HTTP/1.1",
                                              "GET " + kWarningsPath + " HTTP/1.1"};
    const std::vector<std::string> warningsOnly = {"GET " + kWarningsPath + " HTTP/1.1"};
    // The requests tell how much of the shared file was used. Page and warnings mean it was
    // refused whole, the warnings alone mean its forecast was taken, and an empty list means both
    // came from it. The log text then pins the reason.
    const struct {
        std::string what;
        std::string published;
        std::vector<std::string> requests;  // this computer's
        std::vector<std::string> section;   // its weather file's warnings
        std::string logged;
    } cases[] = {
        {"no warnings' section", withoutWarnings, warningsOnly, warnings, "warnings: 2 in force"},
        {"an unknown key", Replaced(published, "条数=2", "条数=2\r\n广告1=QQ"), fetched, warnings,
         "is no key of a kept forecast"},
        {"a title of markup and controls beyond its bound",
         Replaced(published, "福州市发布大风黄色预警", longTitle), fetched, warnings,
         "its warning 1 is not in the site's form"},
        {"a colour not of the four", Replaced(published, "颜色1=黄色", "颜色1=紫色"), fetched,
         warnings, "its warning 1 is not in the site's form"},
        {"another station's", Replaced(published, "站点=101230101", "站点=101230201"), fetched,
         warnings, "it is of another station"},
        {"unknown to the fetching computer",
         published.substr(0, from) + "[预警]\r\n条数=未知\r\n\r\n" + published.substr(to),
         {},
         {"[预警]", "条数=未知"},
         "warnings unknown, shared"},
        {"one expired since",
         Replaced(published, "解除1=2099-12-16 15:02:35", "解除1=2001-01-01 00:00:00"),
         {},
         SecondAsFirst(warnings),
         "warnings: 1 in force, shared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.published, published);
        // Written anew for each case, over whatever the previous case's run left in the shared
        // folder.
        test::WriteUtf16Text(publishedFile, c.published);
        const Installed sharing(WmivoProgram());
        test::WriteUtf16Text(sharing.Folder() / PathFromUtf8("mivo.ini"),
                             SharingSettings(share, server));
        // The server lives through all cases and its list keeps growing. Remembering the size lets
        // the comparison below look at just the requests this run added.
        const std::size_t before = server.Requests().size();
        const auto run = sharing.Run({"福州"}, "");
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        const std::vector<std::string> requests = RequestLines(server);
        EXPECT_EQ(std::vector<std::string>(requests.begin() + before, requests.end()), c.requests);
        EXPECT_EQ(ForecastKeys(sharing.WeatherFile()), FuzhouForecastKeys());
        EXPECT_EQ(Section(sharing.WeatherFile(), "预警"), c.section);
        EXPECT_EQ(sharing.WeatherFile()->find("QQ"), std::string::npos);
        const std::string line = sharing.LogLines().at(0);
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    }
    // A computer without the key takes the forecast and writes no warnings.
    test::WriteUtf16Text(publishedFile, published);
    // The shared file is the unaltered one with two warnings, so it is the setting of this
    // computer that keeps them out. The unchanged request count shows that the forecast was still
    // taken from the file.
    const Installed without(WmivoProgram());
    test::WriteUtf16Text(without.Folder() / PathFromUtf8("mivo.ini"),
                         SharingSettings(share, server, false));
    const std::size_t before = server.Requests().size();
    EXPECT_EQ(without.Run({"福州"}, "").exitCode, 0);
    EXPECT_EQ(server.Requests().size(), before);
    EXPECT_TRUE(Section(without.WeatherFile(), "预警").empty());
    EXPECT_EQ(ForecastKeys(without.WeatherFile()), FuzhouForecastKeys());
}

// This computer's last good forecast of the day stands in for a failing site with the forecast
// alone: the warnings kept with it are old, and are asked for again.
TEST(DataHost, AForecastStandingInForAFailingSiteAsksForTheWarningsAgain) {
    const struct {
        std::string what;
        PathAnswer warnings;
        std::vector<std::string> section;
    } cases[] = {
        {"none in force now", {"", Fixture("dingzhi_none.js")}, {"[预警]", "条数=0"}},
        {"the data host fails too", {"", "Forbidden", "403 Forbidden"}, {"[预警]", "条数=未知"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same folder serves both runs of a case: the first leaves mivoweather-last.ini in it,
        // the second falls back on that file.
        const Installed wmivo(WmivoProgram());
        test::WriteUtf16Text(wmivo.Folder() / PathFromUtf8("mivo.ini"),
                             "[mivo]\r\n错误提示=0\r\n天气预警=1\r\n");
        {
            const ForecastServer good(PageAndWarnings({"", Fixture("dingzhi_two.js")}));
            ASSERT_EQ(wmivo.Run({"福州"}, good.BaseURL()).exitCode, 0);
        }
        // Makes sure the kept file really holds both warnings. Otherwise their absence after the
        // second run would prove nothing.
        ASSERT_EQ(Section(test::ReadText(wmivo.Folder() / "mivoweather-last.ini"), "预警").size(),
                  12u);
        ServerAnswer failing = PageAndWarnings(c.warnings);
        // This status belongs to the page; the warnings path has its own. So the page fails in
        // both cases, while the data host answers in the first and refuses in the second.
        failing.status = "500 Internal Server Error";
        const ForecastServer server(failing);
        const auto run = wmivo.Run({"福州"}, server.BaseURL());
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(ForecastKeys(wmivo.WeatherFile()), FuzhouForecastKeys());
        // Warnings carried over from the kept file would show as 条数=2. Even when the data host
        // fails as well, the section says 未知 and does not fall back on the old ones.
        EXPECT_EQ(Section(wmivo.WeatherFile(), "预警"), c.section);
        EXPECT_EQ(RequestLines(server),
                  (std::vector<std::string>{"GET " + kPagePath + " HTTP/1.1",
                                            "GET " + kWarningsPath + " HTTP/1.1"}));
    }
}

// The index of the day of the run, made from the fixture.
std::string IndexOfToday(int daysAgo = 0) {
    std::string index = Fixture("weather_index.js");
    const std::string now = platform::LocalIsoTime();
    // Cut from a time such as 2026-12-15T10:00:00: two characters from index 5 are the month, two
    // from index 8 the day. Conversion to a number drops a leading zero, so 5 March gives 3\/5.
    int month = std::stoi(now.substr(5, 2));
    int day = std::stoi(now.substr(8, 2)) - daysAgo;
    if (day < 1) {
        // Going back past the first of a month lands on the 28th, a day that exists in every
        // month: 1 March gives 2\/28, 1 January 12\/28. The exact day does not matter, as long as
        // it is not today's.
        day = 28;
        month = month == 1 ? 12 : month - 1;
    }
    const std::string date = std::to_string(month) + "\\/" + std::to_string(day);
    // The slash is escaped in the data file, so the date to replace is six characters long. Only
    // this first occurrence is changed.
    index.replace(index.find("12\\/15"), 6, date);
    return index;
}

// The path can be given separately, so that a case can offer the index under another station's
// address.
ServerAnswer PageAndIndex(std::string page, std::string index, std::string indexPath = kIndexPath) {
    ServerAnswer answer;
    answer.body = std::move(page);
    answer.paths.push_back({std::move(indexPath), std::move(index), "200 OK", "complete", true});
    return answer;
}

// A page of a layout that shows the forecast neither at marker lines nor in a list.
const std::string kRedesignedPage =
    "<!DOCTYPE html>\n<html><head><title>福州天气</title></head>\n"
    "<body><div class=\"forecast-v2\" data-city=\"101230101\"></div></body></html>\n";

TEST(DataHost, TheIndexGivesTheForecastWhenThePageShowsNone) {
    const std::string today = platform::LocalIsoTime();
    const ForecastServer server(PageAndIndex(kRedesignedPage, IndexOfToday()));
    const Installed wmivo(WmivoProgram());
    const auto run = wmivo.Run({"福州"}, server.BaseURL());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    const auto keys = ForecastKeys(wmivo.WeatherFile());
    ASSERT_EQ(keys.size(), 17u);
    const int dayOfMonth = std::stoi(today.substr(8, 2));
    EXPECT_EQ(keys[4], "今天=" + std::to_string(dayOfMonth) + "日（今天）");
    // 今天 at index 4 depends on the day of the run and is checked above. The twelve lines after it
    // come from the fixture, where just the first date was moved, so 明天 and 后天 keep their 16 and
    // 17.
    const std::vector<std::string> rest(keys.begin() + 5, keys.end());
    EXPECT_EQ(rest,
              (std::vector<std::string>{"城市=福州", "今天情况=小雨转多云", "今天度数=8°C~18°C",
                                        "今天风力=<3级", "明天=16日（明天）", "明天情况=中雨",
                                        "明天度数=11°C~17°C", "明天风力=3-4级", "后天=17日（后天）",
                                        "后天情况=晴转阴", "后天度数=9°C~20°C", "后天风力=4-5级"}));
    const auto requests = server.Requests();
    // The index is a second request, made after the page was read and found without a forecast. No
    // warnings are asked for, since this folder has no setting for them.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1][0], "GET " + kIndexPath + " HTTP/1.1");
    const auto log = wmivo.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("the forecast came from " + server.BaseURL() + kIndexPath),
              std::string::npos)
        << log[0];
}

TEST(DataHost, TheIndexIsNotUsedWhereItMustNotBe) {
    const std::vector<std::string> forecast = FuzhouForecastKeys();
    {
        SCOPED_TRACE("a readable page keeps its values; the index is not asked");
        // The index offered here is valid and of today, so the readable page is the one reason for
        // leaving it alone.
        const ForecastServer server(PageAndIndex(FuzhouPage().body, IndexOfToday()));
        const Installed wmivo(WmivoProgram());
        wmivo.Run({"福州"}, server.BaseURL());
        EXPECT_EQ(ForecastKeys(wmivo.WeatherFile()), forecast);
        EXPECT_EQ(RequestLines(server), std::vector<std::string>{"GET " + kPagePath + " HTTP/1.1"});
    }
    // The page shows nothing in each case, so the program does turn to the index and has to refuse
    // what it gets: one is offered just under the code 101010100, one begins with an earlier day,
    // one ends after 800 bytes.
    const struct {
        std::string what;
        ServerAnswer answer;
    } cases[] = {
        {"another station's index",
         PageAndIndex(kRedesignedPage, IndexOfToday(), "/weather_index/101010100.html")},
        {"yesterday's index", PageAndIndex(kRedesignedPage, IndexOfToday(1))},
        {"an index cut off", PageAndIndex(kRedesignedPage, IndexOfToday().substr(0, 800))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ForecastServer server(c.answer);
        const Installed wmivo(WmivoProgram());
        wmivo.Run({"福州"}, server.BaseURL());
        const auto keys = ForecastKeys(wmivo.WeatherFile());
        // The file keeps its full set of keys even without a forecast; 今天 is there with nothing
        // after the "=". A partly read index must not fill in some of them.
        ASSERT_EQ(keys.size(), 17u);
        EXPECT_EQ(keys[4], "今天=") << "no forecast, as before";
        const auto log = wmivo.LogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("the page held no forecast, nor did"), std::string::npos) << log[0];
    }
}

}  // namespace
}  // namespace mivo::fetcher
