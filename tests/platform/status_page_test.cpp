// The café's status page: each computer's record in the shared folder, and the page built from
// all of them, over real files.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "common/text.hpp"
#include "platform/status_page.hpp"
#include "tests/support/test_support.hpp"
#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/hanging_share_linux.hpp"
#endif

namespace mivo::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNow = "2027-01-02T16:00:00";

std::string Record(std::string_view time, std::string_view exit = "0",
                   std::string_view wallpaperResult = "applied",
                   std::string_view forecastState = "shown") {
    return RecordWithFields("", kComposerSection,
                            {{"time", std::string(time)},
                             {"exit", std::string(exit)},
                             {"wallpaper", "wallpaper applied"},
                             {"wallpaper_result", std::string(wallpaperResult)},
                             {"forecast_state", std::string(forecastState)}});
}

// Where each computer's row starts on the page; npos when it has none.
std::size_t RowOf(const std::string& page, std::string_view computer) {
    return page.find("<tr><td>" + std::string(computer) + "</td>");
}

TEST(StatusPage, ARecordKeepsTheOtherProgramsSectionAndTheLastError) {
    std::string record = RecordWithFields(
        "", kComposerSection,
        {{"time", "2027-01-02T08:00:00"}, {"error", "壁纸没有设置。line one\r\nline two"}});
    record = RecordWithFields(record, kFetcherSection, {{"time", "2027-01-02T08:00:01"}});
    record = RecordWithFields(record, kComposerSection,
                              {{"time", "2027-01-02T09:00:00"}, {"exit", "0"}});
    EXPECT_EQ(RecordValue(record, kComposerSection, "time"), "2027-01-02T09:00:00");
    EXPECT_EQ(RecordValue(record, kComposerSection, "exit"), "0");
    EXPECT_EQ(RecordValue(record, kComposerSection, "error"), "壁纸没有设置。line one  line two");
    EXPECT_EQ(RecordValue(record, kFetcherSection, "time"), "2027-01-02T08:00:01");
    EXPECT_EQ(RecordValue(record, kFetcherSection, "exit"), std::nullopt);
    EXPECT_EQ(record.find("[mivodesk]"), record.rfind("[mivodesk]")) << record;

    // A picture's name that is not UTF-8, or holds a control character, still gives a record
    // the page builder reads.
    record = RecordWithFields(record, kComposerSection,
                              {{"background", "desk/\xb1\xb3\xbe\xb0\x01.jpg"}});
    EXPECT_EQ(RecordValue(record, kComposerSection, "background"), "desk/???? .jpg");
    test::TempDir share;
    std::filesystem::create_directories(share / "状态");
    test::WriteBytes(StatusRecordIn(share.Path(), "PC-01"), record);
    const auto records = ReadStatusRecords(share.Path());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].text.has_value());
}

TEST(StatusPage, TroubleComesFirstThenTheRestByName) {
    const std::vector<StatusRecordFile> records = {
        {"PC-01", Record("2027-01-02T15:00:00")},
        {"PC-02", Record("2027-01-01T15:00:00")},                          // not seen today
        {"PC-03", Record("2027-01-02T15:00:00", "0", "applied", "none")},  // no forecast
        {"PC-04", Record("2027-01-02T15:00:00", "1")},                     // an error
        {"PC-05", Record("2027-01-02T15:00:00", "1", "not applied")},      // wallpaper refused
        {"PC-06", std::nullopt},                                           // unreadable
        {"PC-07", Record("2027-01-02T15:30:00", "0", "applied", "off")},   // no city: fine
        {"PC-08", Record("2026-12-01T15:00:00")},                          // 32 days ago: dropped
        {"PC-09", Record("2026-12-03T15:00:00")},                          // 30 days ago: kept
    };
    const std::string page = StatusPageHtml(records, kNow);
    const std::vector<std::string_view> order = {"PC-05", "PC-04", "PC-06", "PC-03",
                                                 "PC-02", "PC-09", "PC-01", "PC-07"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_NE(RowOf(page, order[i]), std::string::npos) << order[i] << "\n" << page;
        if (i > 0) {
            EXPECT_LT(RowOf(page, order[i - 1]), RowOf(page, order[i])) << order[i];
        }
    }
    EXPECT_EQ(RowOf(page, "PC-08"), std::string::npos);
    EXPECT_NE(page.find("record unreadable"), std::string::npos);
    EXPECT_NE(page.find("共 8 台电脑，其中 6 台需要注意"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(StatusPage, ARecordsMarkupIsShownAsText) {
    const std::string markup =
        "<script>document.title='pwned'</script><img src=x onerror=\"x()\">&";
    std::string record = Record("2027-01-02T15:00:00");
    record = RecordWithFields(record, kComposerSection, {{"background", markup}});
    const std::string page = StatusPageHtml({{"<b>PC</b>", record}}, kNow);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<b>PC"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;document.title=&#39;pwned&#39;&lt;/script&gt;&lt;img src=x "
                        "onerror=&quot;x()&quot;&gt;&amp;"),
              std::string::npos)
        << page;
}

// What customers may leave in the records' folder is listed as unreadable, at once.
TEST(StatusPage, PlantedFilesAreUnreadableRecordsNeitherFollowedNorWaitedOn) {
    test::TempDir share;
    const auto folder = share / "状态";
    std::filesystem::create_directory(folder);
    test::WriteBytes(folder / "GOOD.ini", Record("2027-01-02T15:00:00"));
    test::WriteBytes(folder / "HUGE.ini", std::string(kStatusRecordLimit + 1, 'x'));
    test::WriteBytes(folder / "BINARY.ini", std::string("[mivodesk]\r\ntime=\0\x01\xff", 20));
    std::filesystem::create_directory(folder / "FOLDER.ini");
    test::WriteBytes(folder / "notes.txt", "not a record");
#ifndef _WIN32
    test::WriteBytes(share / "secret", Record("2027-01-02T15:00:00"));
    std::filesystem::create_symlink(share / "secret", folder / "LINK.ini");
    ASSERT_EQ(::mkfifo(PathToUtf8(folder / "FIFO.ini").c_str(), 0644), 0);
#endif
    const auto started = std::chrono::steady_clock::now();
    const auto records = ReadStatusRecords(share.Path());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    std::vector<std::string> names;
    for (const auto& record : records) {
        names.push_back(record.computer);
        EXPECT_EQ(record.text.has_value(), record.computer == "GOOD") << record.computer;
    }
#ifdef _WIN32
    EXPECT_EQ(names, (std::vector<std::string>{"BINARY", "FOLDER", "GOOD", "HUGE"}));
#else
    EXPECT_EQ(names,
              (std::vector<std::string>{"BINARY", "FIFO", "FOLDER", "GOOD", "HUGE", "LINK"}));
#endif
}

TEST(StatusPage, TheRecordsAreReadOnlyUpToTheirLimitInAll) {
    test::TempDir share;
    const auto folder = share / "状态";
    std::filesystem::create_directory(folder);
    const std::string padding(kStatusRecordLimit - 200, 'x');
    const std::size_t fitting = kStatusRecordsLimit / (kStatusRecordLimit - 100);
    for (std::size_t i = 0; i < fitting + 3; ++i) {
        test::WriteBytes(folder / ("PC-" + std::to_string(1000 + i) + ".ini"),
                         RecordWithFields(Record("2027-01-02T15:00:00"), kComposerSection,
                                          {{"background", padding}}));
    }
    const auto records = ReadStatusRecords(share.Path());
    ASSERT_EQ(records.size(), fitting + 3);
    std::size_t read = 0;
    for (const auto& record : records) read += record.text ? 1 : 0;
    EXPECT_LE(read, fitting);
    EXPECT_GE(read, fitting - 1);
}

TEST(StatusPage, UpdateWritesTheRecordAndRebuildsADamagedOrDeletedPage) {
    test::TempDir share;
    std::filesystem::create_directories(share / "状态");
    test::WriteBytes(StatusRecordIn(share.Path(), "PC-02"), Record("2027-01-02T15:00:00", "1"));

    auto update = UpdateStatus(share.Path(), "PC-01", kComposerSection,
                               {{"time", "2027-01-02T15:59:00"}, {"exit", "0"}}, kNow, 3000ms);
    EXPECT_TRUE(update.recordWritten);
    EXPECT_TRUE(update.pageWritten);
    EXPECT_EQ(update.trouble, "");
    const auto record = test::ReadBytes(share / "状态" / "PC-01.ini");
    EXPECT_EQ(RecordValue(record, kComposerSection, "time"), "2027-01-02T15:59:00");
    const auto page = StatusPageIn(share.Path());
    std::string html = test::ReadBytes(page);
    EXPECT_NE(RowOf(html, "PC-01"), std::string::npos) << html;
    EXPECT_LT(RowOf(html, "PC-02"), RowOf(html, "PC-01"));  // the one in trouble first

    test::WriteBytes(page, "<html>cut off");
    update = UpdateStatus(share.Path(), "PC-02", kFetcherSection, {{"exit", "0"}}, kNow, 3000ms);
    EXPECT_TRUE(update.pageWritten);
    html = test::ReadBytes(page);
    EXPECT_NE(RowOf(html, "PC-01"), std::string::npos) << html;
    EXPECT_NE(RowOf(html, "PC-02"), std::string::npos) << html;

    std::filesystem::remove(page);
    UpdateStatus(share.Path(), "PC-01", kComposerSection, {{"exit", "0"}}, kNow, 3000ms);
    EXPECT_NE(RowOf(test::ReadBytes(page), "PC-02"), std::string::npos);
}

// Thirty computers that finish at the same moment: whichever puts its page in place last, the
// page holds every record, also the ones written while it was being built.
TEST(StatusPage, AfterAWaveOfComputersAtOnceThePageHoldsEveryOne) {
#if defined(__SANITIZE_ADDRESS__)
    // Here the computers are threads of one process, and on Linux each update runs in a copy of
    // the process made by fork: a copy made while another thread is inside AddressSanitizer's
    // allocator waits on its lock for ever. A café's computers are processes of their own, as in
    // StatusPageWave; this wave runs in the other builds.
    GTEST_SKIP() << "threads that fork while others allocate deadlock in AddressSanitizer";
#endif
    constexpr int kComputers = 30;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        test::TempDir share;
        std::latch start(kComputers);
        std::vector<StatusUpdate> updates(kComputers);
        // Thirty on one machine wait for one another far longer than thirty on a network do; the
        // limit is no part of what is checked.
        {
            std::vector<std::jthread> computers;
            for (int i = 0; i < kComputers; ++i) {
                computers.emplace_back([&, i] {
                    start.arrive_and_wait();
                    updates[i] = UpdateStatus(
                        share.Path(), "PC-" + std::to_string(10 + i), kComposerSection,
                        {{"time", "2027-01-02T15:59:00"}, {"exit", "0"}}, kNow, 20000ms);
                });
            }
        }
        const std::string page = test::ReadBytes(StatusPageIn(share.Path()));
        for (int i = 0; i < kComputers; ++i) {
            EXPECT_TRUE(updates[i].recordWritten) << updates[i].trouble;
            EXPECT_NE(RowOf(page, "PC-" + std::to_string(10 + i)), std::string::npos) << i;
        }
    }
}

#ifndef _WIN32
// A file server that takes every request and answers none: the update gives up at its limit,
// says so, and leaves nothing of this process waiting for it.
TEST(StatusPage, AFileServerThatHangsCostsTheLimitOnce) {
    const test::HangingShare hanging;
    if (!hanging.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    const auto started = std::chrono::steady_clock::now();
    const auto update =
        UpdateStatus(hanging.Path(), "PC-01", kComposerSection, {{"exit", "0"}}, kNow, 1500ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 3s);
    EXPECT_TRUE(update.timedOut);
    EXPECT_FALSE(update.recordWritten);
    EXPECT_EQ(update.trouble, "the shared folder " + PathToUtf8(hanging.Path()) +
                                  " did not answer within 2 s (the status page)");
}
#endif

// The cost of a page for a café of a hundred computers, as each logon pays it.
TEST(StatusPage, APageOfAHundredRecordsIsBuiltQuickly) {
    test::TempDir share;
    std::filesystem::create_directories(share / "状态");
    for (int i = 0; i < 100; ++i) {
        std::string record = Record("2027-01-02T15:00:00", i % 10 == 3 ? "1" : "0");
        record = RecordWithFields(record, kComposerSection,
                                  {{"background", "desk/dawn.jpg"},
                                   {"screen", "1920x1080"},
                                   {"forecast", "panel drawn"},
                                   {"error", "2027-01-02T15:00:00 找不到文件夹 (missing folder)"}});
        test::WriteBytes(StatusRecordIn(share.Path(), "PC-" + std::to_string(100 + i)), record);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto update =
        UpdateStatus(share.Path(), "PC-100", kComposerSection, {{"exit", "0"}}, kNow, 3000ms);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_TRUE(update.pageWritten) << update.trouble;
    const std::string page = test::ReadBytes(StatusPageIn(share.Path()));
    EXPECT_NE(page.find("共 100 台电脑，其中 10 台需要注意"), std::string::npos);
    EXPECT_LT(took, 1000ms);
    std::cout << "record and page for 100 computers: " << took.count() << " us\n";
}

// A file where the records' folder should be, or a folder that is not there: no record, no page,
// the trouble said, and nothing thrown.
TEST(StatusPage, AFolderThatCannotTakeTheRecordIsTroubleForTheLogOnly) {
    test::TempDir share;
    test::WriteBytes(share / "状态", "a file in the folder's place");
    const auto update =
        UpdateStatus(share.Path(), "PC-01", kComposerSection, {{"exit", "0"}}, kNow, 3000ms);
    EXPECT_FALSE(update.recordWritten);
    EXPECT_FALSE(update.pageWritten);
    EXPECT_NE(update.trouble.find("状态"), std::string::npos) << update.trouble;

    const auto gone = UpdateStatus(share / "no such folder", "PC-01", kComposerSection,
                                   {{"exit", "0"}}, kNow, 3000ms);
    EXPECT_FALSE(gone.recordWritten);
    EXPECT_FALSE(gone.trouble.empty());
}

}  // namespace
}  // namespace mivo::platform
