// The café's content on its shared folder: settings, picture folders and notices that win over
// the PC's own per key and per item, a zone's over the café's, and the PC's own whenever the
// shared folder is missing, slow or holds what must not be read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/text.hpp"
#include "composer/machine_number.hpp"
#include "composer/main.hpp"
#include "platform/clock.hpp"
#include "tests/fetcher/installed_wmivo.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/read_only_share.hpp"
#include "tests/support/test_support.hpp"
#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/hanging_share_linux.hpp"
#endif

namespace mivo::composer {
namespace {

using platform::Color;
using test::Rgba;
using test::Solid;

constexpr Rgba kRed{200, 0, 0, 255};
constexpr Rgba kGreen{0, 150, 0, 255};
constexpr Rgba kBlue{0, 0, 180, 255};
constexpr Rgba kGrey{90, 90, 90, 255};

Color Opaque(Rgba rgba) { return {rgba.red, rgba.green, rgba.blue}; }

// A program folder beside a shared folder (a local one standing in for the file server's).
class CafeTree {
  public:
    CafeTree() {
        for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg", "mivo", "data"}) {
            std::filesystem::create_directories(dir_ / "pc" / folder);
        }
        std::filesystem::create_directories(Content());
        Settings("");
    }
    std::filesystem::path Program() const { return dir_ / "pc"; }
    std::filesystem::path Share() const { return dir_ / "share"; }
    std::filesystem::path Content() const { return Share() / PathFromUtf8("内容"); }
    // The PC's own settings, with the shared folder set.
    void Settings(const std::string& keys) const { SettingsSharing(Share(), keys); }
    void SettingsSharing(const std::filesystem::path& share, const std::string& keys) const {
        Write(Program() / "data" / "mivo.ini",
              "[mivo]\r\n共享目录=" + PathToUtf8(share) + "\r\n" + keys);
    }
    static void Picture(const std::filesystem::path& file, Rgba colour) {
        std::filesystem::create_directories(file.parent_path());
        test::WriteBytes(file, test::PngBytes(64, 48, Solid(colour)));
    }
    static void Write(const std::filesystem::path& file, std::string_view utf8) {
        std::filesystem::create_directories(file.parent_path());
        test::WriteBytes(file, "\xEF\xBB\xBF" + std::string(utf8));
    }

  private:
    test::TempDir dir_;
};

std::filesystem::path Utf8(std::string_view text) { return PathFromUtf8(text); }

bool Said(const RunReport& report, std::string_view part) {
    for (const auto& line : report.content) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string AllSaid(const RunReport& report) {
    std::string all;
    for (const auto& line : report.content) all += line + " | ";
    return all;
}

void MakePreview(TFrmMain& form, const std::string& computer, const test::TempDir& staging) {
    form.SetPreview({ZoneChoice{computer, false, {}}, staging.Path()});
}

TEST(CafeContent, SharedSettingsWinPerKeyAndAreNeverWritten) {
    CafeTree tree;
    tree.Settings("网吧名称=本机网吧\r\n字体=黑体\r\n");
    test::WriteUtf16Text(tree.Content() / "mivo.ini",
                         "[mivo]\r\n网吧名称=星光网吧\r\n大图标=1\r\n");
    const std::string shared = test::ReadBytes(tree.Content() / "mivo.ini");
    TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
    form.PrepareRun();
    EXPECT_EQ(form.CafeName(), "星光网吧");
    EXPECT_EQ(form.FontName(), "黑体");  // the shared file lacks it
    EXPECT_TRUE(form.BigIcons());
    EXPECT_EQ(form.IconBackdropList().Directory(), tree.Program() / "icobig");
    EXPECT_TRUE(Said(form.Report(), "网吧名称 from 内容/mivo.ini")) << AllSaid(form.Report());
    // The stamps go to the PC's own file; the shared one is left as it was.
    EXPECT_NE(test::ReadText(tree.Program() / "data" / "mivo.ini").find("BUG="), std::string::npos);
    EXPECT_EQ(test::ReadBytes(tree.Content() / "mivo.ini"), shared);
}

TEST(CafeContent, FoldersAndNoticesReplaceThePcsOwnPerItem) {
    CafeTree tree;
    tree.Picture(tree.Program() / "desk" / "own.png", kBlue);
    tree.Picture(tree.Program() / "bj" / "own.png", kGreen);
    tree.Picture(tree.Program() / "gg" / "own.png", kGrey);
    tree.Write(tree.Program() / "data" / "gg.txt", "本机通知");
    tree.Picture(tree.Content() / "desk" / "shared.png", kRed);
    std::filesystem::create_directories(tree.Content() / "bj");  // present and empty
    tree.Write(tree.Content() / "gg.txt", "共享通知");
    test::TempDir staging;
    TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
    MakePreview(form, "PC01", staging);
    form.PrepareRun();
    form.DrawBackgroundAndIconBackdrops();
    form.DrawBanner();
    form.DrawNoticePanel();
    EXPECT_EQ(form.WallpaperCanvas().PixelAt(400, 300), Opaque(kRed));
    // The shared bj/ is empty: no banner, although the PC has one.
    EXPECT_EQ(form.WallpaperCanvas().PixelAt(400, 10), Opaque(kRed));
    EXPECT_EQ(form.LastLayerText(), "共享通知");
    EXPECT_EQ(form.Report().pictures.front(), "内容/desk/shared.png");
    EXPECT_EQ(form.Report().pictures.back(), "gg/own.png");

    // The PC's own sf.txt still counts where the shared folder has none.
    tree.Write(tree.Program() / "data" / "sf.txt", "本机第二条");
    TFrmMain second(tree.Program(), platform::ScreenSize{800, 600});
    MakePreview(second, "PC01", staging);
    second.PrepareRun();
    second.DrawNoticePanel();
    EXPECT_EQ(second.LastLayerText(), "本机第二条");
}

TEST(CafeContent, AZoneWinsOverTheCafeForItsComputersOnly) {
    CafeTree tree;
    tree.Settings("文字大小=1.5\r\n");
    tree.Write(tree.Content() / "mivo.ini",
               "[mivo]\n网吧名称=星光网吧\n字体=楷体\n填充方式=裁剪\n");
    // A zone sets the look of its screens, never the shared folder they come from.
    tree.Write(tree.Content() / Utf8("分区.ini"),
               "[包间]\n电脑=VIP*, B01-B12\n网吧名称=星光网吧·包间\n文字大小=2\n填充方式=拉伸\n"
               "天气预警=1\n共享目录=D:\\elsewhere\n[电竞区]\n电脑=E*\n");
    tree.Picture(tree.Content() / "desk" / "cafe.png", kRed);
    tree.Picture(tree.Content() / Utf8("分区/包间/desk/zone.png"), kGreen);
    const struct {
        const char* computer;
        const char* zone;
        const char* name;
        Rgba background;
        bool zoneLook;  // 包间's text scale, fill and warnings, else 内容's and the PC's own
    } cases[] = {{"vip07", "zone 包间", "星光网吧·包间", kGreen, true},
                 {"B05", "zone 包间", "星光网吧·包间", kGreen, true},
                 {"E1", "zone 电竞区", "星光网吧", kRed, false},
                 {"B13", "no zone", "星光网吧", kRed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.computer);
        test::TempDir staging;
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        MakePreview(form, c.computer, staging);
        form.PrepareRun();
        form.DrawBackgroundAndIconBackdrops();
        EXPECT_EQ(form.CafeName(), c.name);
        EXPECT_EQ(form.FontName(), "楷体");
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(10, 10), Opaque(c.background));
        EXPECT_EQ(form.Report().content.front(), c.zone);
        EXPECT_EQ(form.Report().zone.empty() ? "no zone" : "zone " + form.Report().zone, c.zone);
        EXPECT_EQ(form.TextScale(), c.zoneLook ? 2.0 : 1.5);
        EXPECT_EQ(form.CropsBackground(), !c.zoneLook);
        EXPECT_EQ(form.WeatherWarnings(), c.zoneLook);
        EXPECT_EQ(Said(form.Report(), "分区 包间: key 共享目录 is not one a zone sets"), c.zoneLook)
            << AllSaid(form.Report());
    }
}

TEST(CafeContent, ASharedFolderThatIsGoneOrOutOfTimeCostsOnlyItsContent) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        bool gone;
        ContentLimits limits;
        const char* said;
    } cases[] = {
        {"gone", true, {milliseconds(2000), milliseconds(3000)}, "no 内容 on the shared folder"},
        // An access that does not answer in time: the folder is left alone from then on.
        {"no answer", false, {milliseconds(0), milliseconds(3000)}, "no answer within 0 ms"},
        {"no time left",
         false,
         {milliseconds(2000), milliseconds(0)},
         "time for this run is used up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CafeTree tree;
        tree.Settings("网吧名称=本机网吧\r\n");
        tree.Picture(tree.Program() / "desk" / "own.png", kBlue);
        tree.Write(tree.Content() / "mivo.ini", "[mivo]\n网吧名称=星光网吧\n");
        tree.Picture(tree.Content() / "desk" / "shared.png", kRed);
        if (c.gone) std::filesystem::remove_all(tree.Share());
        test::TempDir staging;
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        form.SetPreview({ZoneChoice{"PC01", false, {}}, staging.Path()});
        form.SetContentLimits(c.limits);
        const auto started = std::chrono::steady_clock::now();
        form.PrepareRun();
        form.DrawBackgroundAndIconBackdrops();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(form.CafeName(), "本机网吧");
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(10, 10), Opaque(kBlue));
        EXPECT_TRUE(Said(form.Report(), c.said)) << AllSaid(form.Report());
    }
}

TEST(CafeContent, APictureThatCannotBeDrawnGivesWayToThePcsOwnFolder) {
    CafeTree tree;
    tree.Picture(tree.Program() / "desk" / "own.png", kBlue);
    std::filesystem::create_directories(tree.Content() / "desk");
    test::WriteBytes(tree.Content() / "desk" / "cut.png", "not a picture");
    test::TempDir staging;
    TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
    MakePreview(form, "PC01", staging);
    form.PrepareRun();
    form.DrawBackgroundAndIconBackdrops();
    EXPECT_EQ(form.WallpaperCanvas().PixelAt(10, 10), Opaque(kBlue));
    EXPECT_TRUE(Said(form.Report(), "no picture of 内容/desk could be drawn"))
        << AllSaid(form.Report());
    ASSERT_EQ(form.Report().skipped.size(), 1u);
    EXPECT_EQ(form.Report().skipped[0].rfind("内容/desk/cut.png", 0), 0u);
}

#ifndef _WIN32
TEST(CafeContent, LinksAndFifosInTheContentAreRefusedWithoutWaiting) {
    CafeTree tree;
    tree.Picture(tree.Program() / "desk" / "own.png", kBlue);
    tree.Picture(tree.Program() / "bj" / "own.png", kGreen);
    tree.Picture(tree.Program() / "gg" / "own.png", kGrey);
    tree.Write(tree.Program() / "data" / "gg.txt", "本机通知");
    // desk/ a link to a folder of pictures, bj/ a folder whose one picture is a link, gg.txt a
    // FIFO that nobody writes, mivo.ini a link to a settings file.
    test::TempDir elsewhere;
    CafeTree::Picture(elsewhere.Path() / "desk" / "red.png", kRed);
    CafeTree::Write(elsewhere.Path() / "mivo.ini", "[mivo]\n网吧名称=链接\n");
    std::filesystem::create_directory_symlink(elsewhere.Path() / "desk", tree.Content() / "desk");
    std::filesystem::create_directories(tree.Content() / "bj");
    std::filesystem::create_symlink(elsewhere.Path() / "desk" / "red.png",
                                    tree.Content() / "bj" / "red.png");
    std::filesystem::create_symlink(elsewhere.Path() / "mivo.ini", tree.Content() / "mivo.ini");
    ASSERT_EQ(::mkfifo((tree.Content() / "gg.txt").c_str(), 0600), 0);
    test::TempDir staging;
    const auto started = std::chrono::steady_clock::now();
    TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
    MakePreview(form, "PC01", staging);
    form.PrepareRun();
    form.DrawBackgroundAndIconBackdrops();
    form.DrawBanner();
    form.DrawNoticePanel();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(form.CafeName(), "mivo");
    EXPECT_EQ(form.WallpaperCanvas().PixelAt(10, 10), Opaque(kBlue));
    EXPECT_EQ(form.LastLayerText(), "本机通知");
    EXPECT_TRUE(Said(form.Report(), "内容/desk is a link, not followed")) << AllSaid(form.Report());
    EXPECT_TRUE(Said(form.Report(), "内容/mivo.ini is a link")) << AllSaid(form.Report());
    EXPECT_TRUE(Said(form.Report(), "内容/gg.txt")) << AllSaid(form.Report());
    // The shared bj/ holds no regular picture: it counts as present and empty.
    EXPECT_EQ(form.WallpaperCanvas().PixelAt(400, 10), Opaque(kBlue));
}
#endif

#ifndef _WIN32
// A file server that takes the request and never answers: the run waits one access limit, then
// leaves the folder alone and draws the PC's own content.
TEST(CafeContent, AHungSharedFolderCostsOneAccessLimit) {
    test::HangingShare share;
    if (!share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    CafeTree tree;
    tree.SettingsSharing(share.Path() / "mivo", "网吧名称=本机网吧\r\n");
    tree.Picture(tree.Program() / "desk" / "own.png", kBlue);
    tree.Picture(tree.Program() / "gg" / "own.png", kGrey);
    tree.Write(tree.Program() / "data" / "gg.txt", "本机通知");
    test::TempDir staging;
    const auto started = std::chrono::steady_clock::now();
    {
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        form.SetContentLimits({std::chrono::milliseconds(500), std::chrono::milliseconds(3000)});
        form.PrepareRun();
        form.DrawBackgroundAndIconBackdrops();
        form.DrawNoticePanel();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, std::chrono::milliseconds(450));
        EXPECT_LT(took, std::chrono::milliseconds(1500));
        EXPECT_EQ(form.CafeName(), "本机网吧");
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(10, 10), Opaque(kBlue));
        EXPECT_EQ(form.LastLayerText(), "本机通知");
        EXPECT_TRUE(Said(form.Report(), "no answer within 500 ms")) << AllSaid(form.Report());
    }
}
#endif

TEST(CafeContent, PreparedBackgroundsNoticeAPictureChangedOnTheServer) {
    CafeTree tree;
    const auto picture = tree.Content() / "desk" / "shared.png";
    tree.Picture(picture, kRed);
    const auto run = [&](bool& decoded) {
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        form.PrepareRun();
        form.DrawBackgroundAndIconBackdrops();
        form.StorePreparedBackgrounds();
        decoded = form.BackgroundPicture().has_value();
        return form.WallpaperCanvas().PixelAt(10, 10);
    };
    bool decoded = false;
    EXPECT_EQ(run(decoded), Opaque(kRed));
    EXPECT_TRUE(decoded);
    EXPECT_EQ(run(decoded), Opaque(kRed));
    EXPECT_FALSE(decoded);  // from its prepared background, the shared picture not read again
    test::WriteBytes(picture, test::PngBytes(64, 49, Solid(kGreen)));
    std::filesystem::last_write_time(
        picture, std::filesystem::last_write_time(picture) + std::chrono::seconds(5));
    EXPECT_EQ(run(decoded), Opaque(kGreen));
    EXPECT_TRUE(decoded);
}

// A preview draws the forecast at hand, downloads nothing and leaves the weather file; the
// shared folder's weatherpic/ replaces the PC's own.
TEST(CafeContent, APreviewDrawsTheForecastAtHandWithTheSharedWeatherPictures) {
    CafeTree tree;
    tree.Settings("城市=福州\r\n");
    const auto weatherFile = tree.Program() / "data" / "mivoweather.ini";
    test::WriteUtf16Text(weatherFile, "[mivo]\r\n今天=14日（今天）\r\n今天情况=晴\r\n");
    const std::string forecast = test::ReadBytes(weatherFile);
    const auto picture = [](const std::filesystem::path& file, int w, int h, Rgba colour) {
        std::filesystem::create_directories(file.parent_path());
        test::WriteBytes(file, test::PngBytes(w, h, Solid(colour)));
    };
    picture(tree.Program() / "weatherpic" / "bk.png", 200, 180, kBlue);
    picture(tree.Content() / "weatherpic" / "bk.png", 200, 180, kGreen);
    picture(tree.Content() / "weatherpic" / Utf8("晴.png"), 40, 40, kRed);
    test::TempDir staging;
    TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
    MakePreview(form, "PC01", staging);
    form.PrepareRun();
    form.DrawWeatherPanel();
    EXPECT_EQ(form.Report().weather.rfind("panel drawn", 0), 0u)
        << form.Report().weather << " | " << AllSaid(form.Report());
    EXPECT_EQ(form.WallpaperCanvas().PixelAt(595, 100), Opaque(kGreen));
    EXPECT_EQ(form.WallpaperCanvas().PixelAt(790 - 200 + 25, 50), Opaque(kRed));
    EXPECT_EQ(test::ReadBytes(weatherFile), forecast);
}

// A preview's panel is the café's shared forecast when the fetcher would take it (this city's and
// station's, in the fetcher's shape, of today), else this PC's own; data/ is left as it was.
TEST(CafeContent, APreviewDrawsTheSharedForecastOnlyWhenTheFetcherWouldTakeIt) {
    CafeTree tree;
    tree.Settings("城市=福州\r\n");
    const auto data = tree.Program() / "data";
    test::WriteUtf16Text(data / "mivoweather.ini",
                         "[mivo]\r\n今天=14日（今天）\r\n今天情况=雨\r\n");
    const auto pictures = tree.Program() / "weatherpic";
    std::filesystem::create_directories(pictures);
    test::WriteBytes(pictures / "bk.png", test::PngBytes(200, 180, Solid(kBlue)));
    test::WriteBytes(pictures / Utf8("晴.png"), test::PngBytes(40, 40, Solid(kRed)));
    test::WriteBytes(pictures / Utf8("雨.png"), test::PngBytes(40, 40, Solid(kGrey)));
    const std::string now = platform::LocalIsoTime();
    std::string advert = fetcher::KeptText("福州", now, "PC-02");
    advert.replace(advert.find("今天情况=晴"), std::string("今天情况=晴").size(),
                   "今天情况=免费上网加QQ");
    const struct {
        const char* name;
        std::string shared;  // the published forecast; empty: none
        bool sharedDrawn;
        const char* said;  // nullptr: nothing said of it
        // A folder in 101230101.ini's place: the café publishes to 101230101-2.ini.
        bool nameTaken;
    } cases[] = {
        {"a valid shared one", fetcher::KeptText("福州", now, "PC-02"), true, nullptr, false},
        {"a valid one under the next name", fetcher::KeptText("福州", now, "PC-02"), true, nullptr,
         true},
        {"a forged one", advert, false, "is no forecast of this computer's", false},
        {"another city's", fetcher::KeptText("厦门", now, "PC-02"), false,
         "is no forecast of this computer's", false},
        {"one of an earlier day", fetcher::KeptText("福州", "2000-01-01T08:00:00", "PC-02"), false,
         nullptr, false},
        {"none", "", false, nullptr, false},
    };
    const auto dataBefore = [&] {
        std::string listing;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            listing += PathToUtf8(entry.path()) + " " + test::ReadBytes(entry.path()) + "\n";
        }
        return listing;
    };
    const std::string before = dataBefore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree.Share() / "101230101.ini");
        std::filesystem::remove(tree.Share() / "101230101-2.ini");
        if (c.nameTaken) std::filesystem::create_directory(tree.Share() / "101230101.ini");
        const auto published = tree.Share() / (c.nameTaken ? "101230101-2.ini" : "101230101.ini");
        if (!c.shared.empty()) test::WriteUtf16Text(published, c.shared);
        test::TempDir staging;
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        MakePreview(form, "PC01", staging);
        form.PrepareRun();
        form.DrawWeatherPanel();
        const std::string weather = form.Report().weather;
        EXPECT_EQ(weather.rfind("panel drawn", 0), 0u)
            << weather << " | " << AllSaid(form.Report());
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(790 - 200 + 25, 50),
                  Opaque(c.sharedDrawn ? kRed : kGrey));
        EXPECT_EQ(weather.ends_with("the shared folder's forecast"), c.sharedDrawn) << weather;
        if (c.said != nullptr) {
            EXPECT_TRUE(Said(form.Report(), c.said)) << AllSaid(form.Report());
        }
        EXPECT_EQ(dataBefore(), before);
    }
}

// What is wrong in 分区.ini goes to the run log once, not at every logon, and again once the file
// changes; a preview says it every time and remembers nothing.
TEST(CafeContent, ZoneFileProblemsAreSaidOnceForEachVersionOfTheFile) {
    CafeTree tree;
    const auto zones = tree.Content() / Utf8("分区.ini");
    tree.Write(zones, "[包间]\n电脑=B12-B01\n");
    const auto said = [&](bool preview) {
        test::TempDir staging;
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        if (preview) MakePreview(form, "PC01", staging);
        form.PrepareRun();
        return Said(form.Report(), "分区 “包间”");
    };
    EXPECT_TRUE(said(false));
    EXPECT_FALSE(said(false));
    EXPECT_TRUE(said(true));
    EXPECT_FALSE(said(false));
    tree.Write(zones, "[包间]\n电脑=B12-B01\n[包间]\n电脑=VIP*\n");
    EXPECT_TRUE(said(false));
    EXPECT_FALSE(said(false));
}

TEST(CafeContent, AWritableContentFolderIsSaidOnceADay) {
    CafeTree tree;
    tree.Picture(tree.Program() / "desk" / "own.png", kBlue);
    const auto said = [&] {
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        form.PrepareRun();
        return Said(form.Report(), "内容 is writable");
    };
    EXPECT_TRUE(said());
    EXPECT_FALSE(said());
    // The look leaves nothing behind in 内容.
    EXPECT_TRUE(std::filesystem::is_empty(tree.Content()));

    // A file left under the look's name by an earlier run is no answer either way: it is said,
    // and the file is gone.
    CafeTree leftOver;
    const std::string probe = ".mivo-check-" + KeepDigitsAndDots(GetComputerNameText()) + ".tmp";
    test::WriteBytes(leftOver.Content() / Utf8(probe), "");
    TFrmMain form(leftOver.Program(), platform::ScreenSize{800, 600});
    form.PrepareRun();
    EXPECT_TRUE(Said(form.Report(), "内容 is writable")) << AllSaid(form.Report());
    EXPECT_TRUE(std::filesystem::is_empty(leftOver.Content()));
}

// 内容 as the café should give it, read-only for the PCs' user: drawn from, and not said to be
// writable, not even when a file stands under the name the look would create.
TEST(CafeContent, AContentFolderThePcMayOnlyReadIsDrawnAndNotSaidWritable) {
    const test::ReadOnlyShare share;
    if (!share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    const auto content = share.Served() / Utf8("内容");
    CafeTree::Picture(content / "desk" / "shared.png", kRed);
    CafeTree::Write(content / "mivo.ini", "[mivo]\r\n网吧名称=共享网吧\r\n");
    for (const bool leftOver : {false, true}) {
        SCOPED_TRACE(leftOver ? "a file under the look's name" : "nothing under it");
        CafeTree tree;
        tree.SettingsSharing(share.Path(), "");
        tree.Picture(tree.Program() / "desk" / "own.png", kBlue);
        const std::string probe =
            ".mivo-check-" + KeepDigitsAndDots(GetComputerNameText()) + ".tmp";
        if (leftOver) test::WriteBytes(content / Utf8(probe), "");
        TFrmMain form(tree.Program(), platform::ScreenSize{800, 600});
        form.PrepareRun();
        form.DrawBackgroundAndIconBackdrops();
        EXPECT_EQ(form.CafeName(), "共享网吧");
        EXPECT_EQ(form.WallpaperCanvas().PixelAt(10, 10), Opaque(kRed));
        EXPECT_FALSE(Said(form.Report(), "内容 is writable")) << AllSaid(form.Report());
    }
}

}  // namespace
}  // namespace mivo::composer
