// mivodesk as a real program in a tree with the demo kit: the wallpaper file, the settings, the
// applied wallpaper, and the error report when a folder is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text.hpp"
#include "composer/main.hpp"
#include "platform/browser.hpp"
#include "platform/computer_name.hpp"
#include "platform/folder_listing.hpp"
#include "platform/profile.hpp"
#include "platform/run_log.hpp"
#include "tests/support/demo_tree.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/read_only_share.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"
#ifdef _WIN32
#include "tests/support/desktop_state.hpp"
#else
#include <sys/stat.h>
#endif

namespace mivo::composer {
namespace {

using test::DemoTree;

// The demo kit with the error boxes on, as an operator has it while testing: the kit itself ships
// quiet.
struct TestingTree : DemoTree {
    TestingTree() : DemoTree(MIVO_DEMO_KIT, MIVO_MIVODESK) {
        platform::ProfileFile(Path() / "data" / "mivo.ini").WriteString("mivo", "错误提示", "1");
    }
};

// The starter kit's settings keep errors off the customers' screens.
TEST(Mivodesk, TheStarterKitShowsNoErrorBoxes) {
    const DemoTree tree(MIVO_DEMO_KIT, MIVO_MIVODESK);
    EXPECT_FALSE(platform::ErrorPromptsWanted(tree.Path() / "data" / "mivo.ini"));
}

struct BmpInfo {
    std::uint32_t fileSize, offset, headerSize;
    std::int32_t width, height;
    std::uint16_t bitsPerPixel;
    std::uint32_t compression;
};

BmpInfo ReadBmpInfo(const std::string& bytes) {
    BmpInfo info{};
    std::memcpy(&info.fileSize, bytes.data() + 2, 4);
    std::memcpy(&info.offset, bytes.data() + 10, 4);
    std::memcpy(&info.headerSize, bytes.data() + 14, 4);
    std::memcpy(&info.width, bytes.data() + 18, 4);
    std::memcpy(&info.height, bytes.data() + 22, 4);
    std::memcpy(&info.bitsPerPixel, bytes.data() + 28, 2);
    std::memcpy(&info.compression, bytes.data() + 30, 4);
    return info;
}

// Pixel (x, y) of a bottom-up 32-bit BMP, as red, green, blue.
std::array<int, 3> BmpPixel(const std::string& bytes, const BmpInfo& info, int x, int y) {
    const std::size_t at =
        info.offset + (static_cast<std::size_t>(info.height - 1 - y) * info.width + x) * 4;
    return {static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 1]),
            static_cast<unsigned char>(bytes[at])};
}

#ifdef _WIN32
constexpr int kScreenWidth = 1024;  // Wine's null display driver
constexpr int kScreenHeight = 768;
#else
constexpr int kScreenWidth = 1920;  // no X display: the headless size
constexpr int kScreenHeight = 1080;
#endif

test::ProgramOptions Options(const DemoTree& tree) {
    test::ProgramOptions options;
    options.workingFolder = tree.Path();
#ifndef _WIN32
    // No X display, and a GNOME session whose settings live in a key file inside the tree, read
    // and written by the real gsettings.
    options.environment = {{"DISPLAY", ":4711"},
                           {"XDG_CURRENT_DESKTOP", "GNOME"},
                           {"GSETTINGS_BACKEND", "keyfile"},
                           {"XDG_CONFIG_HOME", PathToUtf8(tree.Path() / "config")}};
#endif
    return options;
}

// The run log's last line.
std::string LastLogLine(const DemoTree& tree) {
    const std::string log = test::ReadBytes(tree.Path() / "data" / "mivo.log");
    const auto end = log.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    return log.substr(log.rfind('\n', end) + 1, end - log.rfind('\n', end));
}

TEST(Mivodesk, DemoKitGivesTheWallpaperAndAppliesIt) {
    const TestingTree tree;
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();

    const auto wallpaper = tree.Path() / "data" / "mivo.bmp";
    const std::string bytes = test::ReadBytes(wallpaper);
    const BmpInfo info = ReadBmpInfo(bytes);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(info.fileSize, bytes.size());
    EXPECT_EQ(info.offset, 54u);
    EXPECT_EQ(info.headerSize, 40u);
    EXPECT_EQ(info.width, kScreenWidth);
    EXPECT_EQ(info.height, kScreenHeight);
    EXPECT_EQ(info.bitsPerPixel, 32);
    EXPECT_EQ(info.compression, 0u);
    ASSERT_EQ(bytes.size(), 54u + 4u * kScreenWidth * kScreenHeight);

    // The kit's banner (600 x 60, gold border) sits centred at y = 5 on a dark sky; the notice
    // panel's light border at (W - 310, 20); the info card's orange border at (W - 260, H - 160).
    const int bannerX = HalfToEven(kScreenWidth - 600, 2);
    EXPECT_GT(BmpPixel(bytes, info, bannerX + 300, 5)[0], 200);
    EXPECT_LT(BmpPixel(bytes, info, bannerX + 300, 3)[0], 120);
    EXPECT_GT(BmpPixel(bytes, info, kScreenWidth - 310 + 150, 20)[2], 130);
    EXPECT_LT(BmpPixel(bytes, info, kScreenWidth - 310 + 150, 18)[2], 130);
    EXPECT_LT(BmpPixel(bytes, info, kScreenWidth - 260, kScreenHeight - 100)[2], 80);
    EXPECT_GT(BmpPixel(bytes, info, kScreenWidth - 262, kScreenHeight - 100)[2], 100);

    platform::ProfileFile settings(tree.Path() / "data" / "mivo.ini");
    // The help page that ships in help/, as a local file's address.
    EXPECT_EQ(settings.ReadString("mivo", "BUG", ""),
              platform::FileAddress(tree.Path() / "help" / "weather.html"));
    EXPECT_FALSE(settings.ReadString("mivo", "版权", "").empty());
    EXPECT_EQ(settings.ReadString("mivo", "网吧名称", ""), "星光网吧")
        << "the sample's own keys stay";

    // The run log: the screen, the picture picked for each layer, no city, success.
    const std::string line = LastLogLine(tree);
    const std::string screen =
        "screen " + std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    EXPECT_NE(line.find(" mivodesk "), std::string::npos) << line;
    EXPECT_NE(line.find(screen + "; pictures desk/"), std::string::npos) << line;
    for (const char* picture : {"info/info.png", "bj/banner.png", "gg/notice.png"}) {
        EXPECT_NE(line.find(picture), std::string::npos) << line;
    }
    EXPECT_NE(line.find("; weather: no city; "), std::string::npos) << line;
    // What the desktop reported back after it was set (Wine: no IDesktopWallpaper).
#ifdef _WIN32
    EXPECT_NE(line.find("; wallpaper applied through SystemParametersInfo; "), std::string::npos)
        << line;
#else
    EXPECT_NE(line.find("; wallpaper applied through gsettings; "), std::string::npos) << line;
#endif
    EXPECT_TRUE(line.ends_with("; exit 0")) << line;

#ifdef _WIN32
    EXPECT_EQ(test::DesktopRegistryValue("WallpaperStyle"), "0");
    EXPECT_EQ(test::DesktopRegistryValue("TileWallpaper"), "0");
    EXPECT_TRUE(EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(wallpaper)))
        << test::CurrentWallpaperSetting();
#else
    const std::string keyfile =
        test::ReadBytes(tree.Path() / "config" / "glib-2.0" / "settings" / "keyfile");
    EXPECT_NE(keyfile.find("picture-uri='file://" + PathToUtf8(wallpaper) + "'"), std::string::npos)
        << keyfile;
    EXPECT_NE(keyfile.find("picture-uri-dark='file://"), std::string::npos) << keyfile;
    EXPECT_NE(keyfile.find("picture-options='centered'"), std::string::npos) << keyfile;
#endif
}

std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::recursive_directory_iterator(folder)) {
        ++files;
    }
    return files;
}

TEST(Mivodesk, SecondRunReplacesTheWallpaperFile) {
    const TestingTree tree;
    const auto wallpaper = tree.Path() / "data" / "mivo.bmp";
    test::WriteBytes(wallpaper, "an old wallpaper");
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(std::filesystem::file_size(wallpaper), 54u + 4u * kScreenWidth * kScreenHeight);
#ifdef _WIN32
    EXPECT_EQ(FilesIn(tree.Path() / "data"), 8u)
        << "gg.txt, sf.txt, mivo.ini, mivo.bmp, mivo.log, cache/ with the prepared "
           "background and the layers' rows: no temporary file left";
#else
    // The replaced wallpaper stays aside until the next run frees it while it draws.
    const auto aside = tree.Path() / "data" / "mivo.bmp.old";
    EXPECT_EQ(test::ReadBytes(aside), "an old wallpaper");
    EXPECT_EQ(FilesIn(tree.Path() / "data"), 13u)
        << "gg.txt, sf.txt, mivo.ini, mivo.bmp, mivo.bmp.old, mivo.log, cache/ with the "
           "prepared background, the kept texts, the three layers' pictures kept decoded and "
           "the layers' rows: no temporary file left";
    const std::string first = test::ReadBytes(wallpaper);
    const auto again = test::RunProgram(tree.Program(), {}, Options(tree));
    EXPECT_EQ(again.exitCode, 0) << again.standardError;
    EXPECT_EQ(test::ReadBytes(aside), first) << "the oldest wallpaper is gone";
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path() / "data")) {
        const std::string name = PathToUtf8(entry.path().filename());
        EXPECT_TRUE(!name.starts_with("mivo.bmp") || name == "mivo.bmp" || name == "mivo.bmp.old")
            << name;
    }
#endif
}

TEST(Mivodesk, TheRunLogNamesTheMissingFolderAndErrorPromptsOffShowNoBox) {
    for (const bool prompts : {true, false}) {
        SCOPED_TRACE(prompts);
        const TestingTree tree;
        std::filesystem::remove_all(tree.Path() / "gg");
        platform::ProfileFile(tree.Path() / "data" / "mivo.ini")
            .WriteString("mivo", "错误提示", prompts ? "1" : "0");
        const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errorTexts.size(), prompts ? 1u : 0u) << run.standardError;
        EXPECT_FALSE(std::filesystem::exists(tree.Path() / "data" / "mivo.bmp"));
        const std::string line = LastLogLine(tree);
        const std::string advice =
            "找不到图片文件夹 gg：请按使用说明在 mivodesk 旁边把它建好（空文件夹也可以）。";
        EXPECT_NE(line.find("; error: " + advice +
                            " The specified file was not found. (missing folder: " +
                            PathToUtf8(tree.Path() / "gg") + ");"),
                  std::string::npos)
            << line;
        EXPECT_EQ(run.errorAdvice, std::vector<std::string>(prompts ? 1 : 0, advice));
        // The run ended before the weather layer: it says so, not "no city".
        EXPECT_NE(line.find("; weather: not reached; "), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("; exit 1")) << line;
    }
}

// With the café's shared folder set, the operator finds the run's line there as well.
TEST(Mivodesk, TheRunLogLineGoesToTheSharedFolderToo) {
    const TestingTree tree;
    const test::TempDir share;
    std::filesystem::remove_all(tree.Path() / "gg");
    platform::ProfileFile settings(tree.Path() / "data" / "mivo.ini");
    settings.WriteString("mivo", "错误提示", "0");
    settings.WriteString("mivo", "共享目录", PathToUtf8(share.Path()));
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    EXPECT_EQ(run.exitCode, 1);
    const auto sharedLog =
        platform::SharedRunLogIn(share.Path(), platform::ComputerName().value_or(""));
    const std::string line = LastLogLine(tree);
    EXPECT_TRUE(line.find(" mivodesk ") != std::string::npos) << line;
    EXPECT_NE(test::ReadBytes(sharedLog).find(line + "\n"), std::string::npos);
}

// The café's read-only setup: the share's logs/ and 状态/ cannot be written by the PC. The run
// goes on as without them, with no box even where boxes are on, and its own log says so.
TEST(Mivodesk, ASharedFolderThePcMayOnlyReadCostsNoBoxAndNoWallpaper) {
    const test::ReadOnlyShare share;
    if (!share.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    const TestingTree tree;
    platform::ProfileFile(tree.Path() / "data" / "mivo.ini")
        .WriteString("mivo", "共享目录", PathToUtf8(share.Path()));
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
    EXPECT_TRUE(std::filesystem::exists(tree.Path() / "data" / "mivo.bmp"));
    EXPECT_TRUE(std::filesystem::is_empty(share.Served()));
    const std::string line = LastLogLine(tree);
    EXPECT_NE(line.find(" mivodesk "), std::string::npos) << line;
    // The reason is the refusal, not what a look after it found.
    const std::string refused =
        "; status page: cannot make " + PathToUtf8(share.Path() / PathFromUtf8("状态")) + ": ";
    ASSERT_NE(line.find(refused), std::string::npos) << line;
    EXPECT_EQ(line.find(refused + platform::SystemErrorText(
                                      std::make_error_code(std::errc::no_such_file_or_directory))),
              std::string::npos)
        << line;
    std::cout << line << "\n";
}

// A folder copied from Windows keeps Windows' cases: the data folder, the settings and the run log
// are read and written under the names they have, and nothing is made beside them under new ones.
TEST(Mivodesk, TheDataFilesAreFoundInAnyCase) {
    const struct {
        const char *data, *settings, *log;
    } cases[] = {
        {"DATA", "MIVO.INI", "MIVO.LOG"},
        {"Data", "Mivo.Ini", "mivo.Log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const TestingTree tree;
        const auto data = tree.Path() / c.data;
        std::filesystem::rename(tree.Path() / "data", data);
        std::filesystem::rename(data / "mivo.ini", data / c.settings);
        test::WriteBytes(data / c.log, "an earlier run\n");

        const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        const platform::ProfileFile settings(data / c.settings);
        EXPECT_FALSE(settings.ReadString("mivo", "BUG", "").empty()) << "stamped where it is";
        // Quiet mode read from the settings as they are named: the failure is only logged.
        platform::ProfileFile(data / c.settings).WriteString("mivo", "错误提示", "0");
        std::filesystem::remove_all(tree.Path() / "gg");
        const auto failed = test::RunProgram(tree.Program(), {}, Options(tree));
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_TRUE(failed.errorTexts.empty()) << failed.errorTexts.front();

        const std::string log = test::ReadBytes(data / c.log);
        EXPECT_TRUE(log.starts_with("an earlier run\n")) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
        // Compared without regard to case, which Windows keeps or drops as it likes: a second
        // file or folder under a new case shows as a name twice.
        const auto namesIn = [](const std::filesystem::path& folder) {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                names.push_back(AsciiLower(PathToUtf8(entry.path().filename())));
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> expected = {"cache",    "gg.txt",   "mivo.bmp",
                                                   "mivo.ini", "mivo.log", "sf.txt"};
        EXPECT_EQ(namesIn(data), expected);
        const auto top = namesIn(tree.Path());
        EXPECT_EQ(std::count(top.begin(), top.end(), "data"), 1) << "a second data folder";
    }
}

#ifndef _WIN32
// Customers may write in data/ on Linux. What they plant there is neither followed nor waited on:
// a FIFO or a link as the run log is left alone and the run goes on; a link or a FIFO as a notice
// text is refused with the reason, never drawn. The wallpaper, which shows the notices, is
// readable by its owner only.
TEST(Mivodesk, FilesPlantedInDataAreNeitherFollowedNorWaitedOn) {
    const struct {
        const char* name;
        bool fifo;  // else a link to a private file
        int exitCode;
        const char* reason;  // of the error, when there is one
    } cases[] = {
        {"mivo.log", true, 0, ""},
        {"mivo.log", false, 0, ""},
        {"gg.txt", true, 1, "It is not a regular file"},
        {"sf.txt", false, 1, "It is a link to another file, which is not followed in this folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fifo ? " as a FIFO" : " as a link"));
        const TestingTree tree;
        const auto planted = tree.Path() / "data" / c.name;
        const auto secret = tree.Path() / "private.txt";
        test::WriteBytes(secret, "private");
        std::filesystem::remove(planted);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
        } else {
            std::filesystem::create_symlink(secret, planted);
        }
        test::ProgramOptions options = Options(tree);
        options.timeout = std::chrono::seconds(20);
        const auto run = test::RunProgram(tree.Program(), {}, options);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError;
        EXPECT_EQ(test::ReadBytes(secret), "private");
        const auto wallpaper = tree.Path() / "data" / "mivo.bmp";
        if (c.exitCode == 0) {
            EXPECT_EQ(
                std::filesystem::status(wallpaper).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(wallpaper));
        ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
        EXPECT_EQ(run.errorTexts[0],
                  "Cannot open file \"" + PathToUtf8(planted) + "\". " + c.reason + ".");
        // The operator is told how to give the PCs their notices instead.
        if (!c.fifo) {
            EXPECT_EQ(run.errorAdvice,
                      std::vector<std::string>{
                          "文件“sf.txt”是一个链接，data 文件夹里的链接不会被打开：请把文件本身放进 "
                          "data 文件夹（几台电脑共用同一份通知时，把它复制到每台电脑上）。"});
        }
    }
}
#endif

// A logon task and a Startup shortcut, a double-click, a second session: runs that overlap in one
// folder. Five at once on a fresh installation, whose settings are stamped for the first time, in
// UTF-8 as Notepad saves it and in UTF-16: one run does the job and the others leave it to it.
// No box, every key of the operator's kept and the section once, one whole wallpaper and no
// temporary file, every log line whole.
TEST(Mivodesk, RunsStartedTogetherLeaveTheJobToOneAndLoseNothing) {
    constexpr int kRuns = 5;
    constexpr int kRoundsPerEncoding = 10;
    const std::string settings =
        "[mivo]\r\n网吧名称=星光网吧\r\n城市=\r\n大图标=0\r\n错误提示=1\r\n";
    for (const bool utf16 : {false, true}) {
        for (int round = 0; round < kRoundsPerEncoding; ++round) {
            SCOPED_TRACE((utf16 ? "UTF-16, round " : "UTF-8, round ") + std::to_string(round));
            const TestingTree tree;
            const auto data = tree.Path() / "data";
            if (utf16) {
                test::WriteUtf16Text(data / "mivo.ini", settings);
            } else {
                test::WriteBytes(data / "mivo.ini", settings);
            }
            std::vector<test::ProgramRun> runs(kRuns);
            {
                std::vector<std::jthread> starters;
                for (auto& run : runs) {
                    starters.emplace_back([&run, &tree] {
                        run = test::RunProgram(tree.Program(), {}, Options(tree));
                    });
                }
            }
            for (const auto& run : runs) {
                EXPECT_FALSE(run.timedOut);
                EXPECT_EQ(run.exitCode, 0) << run.standardError;
                EXPECT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
            }
            const std::string text = test::ReadText(data / "mivo.ini");
            for (const char* line : {"网吧名称=星光网吧", "城市=", "大图标=0", "错误提示=1"}) {
                EXPECT_NE(text.find(line), std::string::npos) << line << " lost:\n" << text;
            }
            EXPECT_EQ(text.find("[mivo]"), text.rfind("[mivo]")) << text;
            EXPECT_FALSE(
                platform::ProfileFile(data / "mivo.ini").ReadString("mivo", "BUG", "").empty());
            EXPECT_EQ(std::filesystem::file_size(data / "mivo.bmp"),
                      54u + 4u * kScreenWidth * kScreenHeight);
            for (const auto& entry : std::filesystem::directory_iterator(data)) {
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
            }
            std::istringstream log(test::ReadBytes(data / "mivo.log"));
            int lines = 0;
            for (std::string line; std::getline(log, line); ++lines) {
                EXPECT_TRUE(line.starts_with("20") && line.find(" mivodesk ") == 19 &&
                            line.ends_with("; exit 0"))
                    << line;
            }
            EXPECT_EQ(lines, kRuns);
        }
    }
}

#ifndef _WIN32
// A picture folder the user may not read: the box says what the system says, and the log line
// also names the folder. Run as "nobody", since root reads every folder.
TEST(Mivodesk, TheRunLogNamesAFolderThatCouldNotBeRead) {
    const TestingTree tree;
    using std::filesystem::perms;
    std::filesystem::permissions(tree.Path(), perms::owner_all | perms::group_read |
                                                  perms::group_exec | perms::others_read |
                                                  perms::others_exec);
    std::filesystem::permissions(tree.Path() / "data", perms::all);
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path() / "data")) {
        std::filesystem::permissions(entry.path(), perms::all);
    }
    platform::ProfileFile(tree.Path() / "data" / "mivo.ini").WriteString("mivo", "错误提示", "0");
    std::filesystem::permissions(tree.Path() / "gg", perms::owner_all);
    const auto run = test::RunProgram(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", PathToUtf8(tree.Program())},
        Options(tree));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_NE(LastLogLine(tree).find("。 Permission denied. (folder that could not be read: " +
                                     PathToUtf8(tree.Path() / "gg") + ");"),
              std::string::npos)
        << LastLogLine(tree);
}
#endif

TEST(Mivodesk, ARunLogThatCannotBeWrittenDoesNotFailTheRun) {
    for (const bool readOnlyFile : {true, false}) {
        SCOPED_TRACE(readOnlyFile);
        const TestingTree tree;
        const auto log = tree.Path() / "data" / "mivo.log";
        if (readOnlyFile) {
            test::WriteBytes(log, "earlier runs\n");
            std::filesystem::permissions(log, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
        } else {
            std::filesystem::create_directory(log);  // nothing can open it as a file
        }
        const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
        EXPECT_TRUE(std::filesystem::exists(tree.Path() / "data" / "mivo.bmp"));
        std::filesystem::permissions(log, std::filesystem::perms::owner_all);
    }
}

TEST(Mivodesk, MissingFolderIsReportedAndNothingIsSaved) {
    const TestingTree tree;
    std::filesystem::remove_all(tree.Path() / "gg");
    const auto wallpaper = tree.Path() / "data" / "mivo.bmp";
    test::WriteBytes(wallpaper, "the previous wallpaper");
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_EQ(run.errorTexts[0], "The specified file was not found.");
    EXPECT_EQ(run.errorTitles[0], "mivodesk");
    EXPECT_EQ(test::ReadBytes(wallpaper), "the previous wallpaper");
}

// Damaged files beside the kit's good pictures: every run makes the wallpaper, and the log here
// and in the shared folder names each damaged file it met, with its reason.
TEST(Mivodesk, DamagedPicturesCostNoWallpaperAndTheLogNamesThem) {
    const TestingTree tree;
    const test::TempDir share;
    platform::ProfileFile(tree.Path() / "data" / "mivo.ini")
        .WriteString("mivo", "共享目录", PathToUtf8(share.Path()));
    for (const char* name : {"新横幅.png", "旧横幅.png", "坏.bmp"}) {
        test::WriteBytes(tree.Path() / "bj" / PathFromUtf8(name), "a text file, not a picture");
    }
    bool skippedSeen = false;
    for (int run = 0; run < 6 && !skippedSeen; ++run) {
        std::filesystem::remove(tree.Path() / "data" / "mivo.bmp");
        const auto result = test::RunProgram(tree.Program(), {}, Options(tree));
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_TRUE(result.errorTexts.empty()) << result.errorTexts.front();
        EXPECT_TRUE(std::filesystem::exists(tree.Path() / "data" / "mivo.bmp"));
        const std::string line = LastLogLine(tree);
        const std::string skipped =
            "; skipped a picture that cannot be read, replace or remove it: bj/";
        if (line.find(skipped) == std::string::npos) continue;
        skippedSeen = true;
        EXPECT_NE(line.find("(Cannot read the picture \"" + PathToUtf8(tree.Path() / "bj")),
                  std::string::npos)
            << line;
        const auto sharedLog =
            platform::SharedRunLogIn(share.Path(), platform::ComputerName().value_or(""));
        EXPECT_NE(test::ReadBytes(sharedLog).find(line + "\n"), std::string::npos);
    }
    EXPECT_TRUE(skippedSeen) << "six runs never picked one of three damaged banners of four";
}

TEST(Mivodesk, TooLargePictureIsRefusedAndThePreviousWallpaperStays) {
    const TestingTree tree;
    const auto desk = tree.Path() / "desk";
    std::filesystem::remove_all(desk);
    std::filesystem::create_directories(desk);
    test::WriteBytes(desk / "huge.png", test::PngClaiming(65500, 65500));
    const auto wallpaper = tree.Path() / "data" / "mivo.bmp";
    test::WriteBytes(wallpaper, "the previous wallpaper");
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_EQ(run.errorTexts[0],
              "The picture \"" + PathToUtf8(desk / "huge.png") +
                  "\" is too large: 65500 x 65500.");  // the report ends it with a full stop
    EXPECT_EQ(test::ReadBytes(wallpaper), "the previous wallpaper");
}

TEST(Mivodesk, UnsavableWallpaperIsReportedWithItsPath) {
    const TestingTree tree;
    const auto wallpaper = tree.Path() / "data" / "mivo.bmp";
    std::filesystem::create_directories(wallpaper / "in the way");
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_TRUE(
        run.errorTexts[0].starts_with("Cannot create file \"" + PathToUtf8(wallpaper) + "\". "))
        << run.errorTexts[0];
}

// --- Prepared backgrounds --------------------------------------------------------------------

// The kit with one background only, so that every run draws the same wallpaper.
std::filesystem::path KeepOneBackground(const DemoTree& tree) {
    const auto keep = tree.Path() / "desk" / "dawn.jpg";
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path() / "desk")) {
        if (entry.path() != keep) std::filesystem::remove(entry.path());
    }
    return keep;
}

std::filesystem::path EntryOf(const DemoTree& tree, const std::string& picture, int width,
                              int height) {
    return tree.Path() / "data" / "cache" /
           PathFromUtf8(picture + "@" + std::to_string(width) + "x" + std::to_string(height) +
                        ".bgrx");
}

std::string RunForTheWallpaper(const DemoTree& tree) {
    const auto run = test::RunProgram(tree.Program(), {}, Options(tree));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
    return test::ReadBytes(tree.Path() / "data" / "mivo.bmp");
}

TEST(MivodeskPrepared, PreparedRunIsByteIdenticalToAColdRunAndUsedOnlyWhileCurrent) {
    const TestingTree tree;
    const auto picture = KeepOneBackground(tree);
    const auto entry = EntryOf(tree, "dawn.jpg", kScreenWidth, kScreenHeight);
    const std::string cold = RunForTheWallpaper(tree);
    ASSERT_TRUE(std::filesystem::exists(entry)) << "a cold run stores the prepared background";
    EXPECT_TRUE(RunForTheWallpaper(tree) == cold) << "the prepared run differs";

    // The entry is what the run shows: paint its pixels one colour.
    std::string painted = test::ReadBytes(entry);
    for (std::size_t at = 40; at + 4 <= painted.size(); at += 4) {
        painted.replace(at, 4, "\x60\x40\x20\xFF");
    }
    test::WriteBytes(entry, painted);
    const std::string fromPainted = RunForTheWallpaper(tree);
    const BmpInfo info = ReadBmpInfo(fromPainted);
    EXPECT_EQ(BmpPixel(fromPainted, info, 5, kScreenHeight / 2),
              (std::array<int, 3>{0x20, 0x40, 0x60}));

    // A touched picture makes the entry stale: decoded again, and the entry made anew.
    std::filesystem::last_write_time(
        picture, std::filesystem::last_write_time(picture) - std::chrono::hours(2));
    EXPECT_TRUE(RunForTheWallpaper(tree) == cold) << "the stale entry was used";
    EXPECT_NE(test::ReadBytes(entry), painted);
    EXPECT_TRUE(RunForTheWallpaper(tree) == cold);
}

// The texts a run draws are kept for the next, which draws the same ones as laid out; a notice
// that changed is laid out anew, as a run without kept texts lays it out.
TEST(MivodeskPrepared, KeptTextsGiveTheSameWallpaperAndAChangedNoticeIsLaidOutAnew) {
    const TestingTree tree;
    KeepOneBackground(tree);
    const std::string first = RunForTheWallpaper(tree);
    EXPECT_TRUE(RunForTheWallpaper(tree) == first) << "the run with the texts kept differs";

    test::WriteBytes(tree.Path() / "data" / "gg.txt", "今晚八点 网吧比赛\r\nTonight at eight");
    const std::string changed = RunForTheWallpaper(tree);
    EXPECT_FALSE(changed == first) << "the old notice was drawn";
    std::filesystem::remove(tree.Path() / "data" / "cache" / "texts.kept");
    EXPECT_TRUE(RunForTheWallpaper(tree) == changed) << "differs from the notice laid out anew";
}

// The rows the last run's layers drew on are only a hint to the save: whatever the file says,
// the wallpaper is the same.
TEST(MivodeskPrepared, TheLayersRowsOfTheLastRunChangeNothingButTheSavesOrder) {
    const TestingTree tree;
    KeepOneBackground(tree);
    const std::string cold = RunForTheWallpaper(tree);
    const auto hint = tree.Path() / "data" / "cache" / "layer-rows.txt";
    const std::string kept = test::ReadBytes(hint);
    EXPECT_FALSE(kept.empty()) << "the layers' rows are kept";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"as kept", kept},
        {"every row", "0 " + std::to_string(kScreenHeight) + "\n"},
        {"none", ""},
        {"rows elsewhere", "100 140\n300 310\n"},
        {"out of shape", "x\n-5 3\n700 99999\n1 2 3\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteBytes(hint, c.text);
        EXPECT_TRUE(RunForTheWallpaper(tree) == cold);
        EXPECT_EQ(test::ReadBytes(hint), kept) << "this run's are kept";
    }
}

// A background larger than the screen, shrunk onto it: on Linux it is decoded in two parts at
// once, whose rows come out of order; the wallpaper file and the entry still get every row.
TEST(MivodeskPrepared, ALargeBackgroundsPreparedRunIsByteIdenticalToItsColdRun) {
    const TestingTree tree;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path() / "desk")) {
        std::filesystem::remove(entry.path());
    }
    test::WriteJpeg(tree.Path() / "desk" / "large.jpg", 2400, 1400, [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                          static_cast<std::uint8_t>((y * 53 + x / 7) % 256),
                          static_cast<std::uint8_t>((x * y) % 256), 255};
    });
    const std::string cold = RunForTheWallpaper(tree);
    ASSERT_TRUE(std::filesystem::exists(EntryOf(tree, "large.jpg", kScreenWidth, kScreenHeight)));
    EXPECT_TRUE(RunForTheWallpaper(tree) == cold) << "the prepared run differs";
}

// The wallpaper file is begun from the picked background's entry before the canvas is made: the
// wallpaper shows the entry of the background the run names, whichever it picked.
TEST(MivodeskPrepared, TheWallpaperShowsTheEntryOfTheBackgroundTheRunNames) {
    const TestingTree tree;
    const auto prepare = test::RunProgram(
        tree.Program(),
        {"--prepare", std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight)},
        Options(tree));
    ASSERT_EQ(prepare.exitCode, 0) << prepare.standardError;
    std::map<std::string, std::array<int, 3>> colours;
    for (const auto& picture : std::filesystem::directory_iterator(tree.Path() / "desk")) {
        const std::string name = PathToUtf8(picture.path().filename());
        const auto entry = EntryOf(tree, name, kScreenWidth, kScreenHeight);
        std::string painted = test::ReadBytes(entry);
        ASSERT_FALSE(painted.empty()) << name;
        const int red = 0x30 + 0x20 * static_cast<int>(colours.size());
        for (std::size_t at = 40; at + 4 <= painted.size(); at += 4) {
            painted[at] = 0x10;
            painted[at + 1] = 0x20;
            painted[at + 2] = static_cast<char>(red);
        }
        test::WriteBytes(entry, painted);
        colours[name] = {red, 0x20, 0x10};
    }
    ASSERT_GE(colours.size(), 2u);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        const std::string wallpaper = RunForTheWallpaper(tree);
        const std::string line = LastLogLine(tree);
        const auto named = line.find("desk/");
        ASSERT_NE(named, std::string::npos) << line;
        const std::string name =
            line.substr(named + 5, line.find_first_of(",;", named) - named - 5);
        ASSERT_TRUE(colours.contains(name)) << line;
        EXPECT_EQ(BmpPixel(wallpaper, ReadBmpInfo(wallpaper), 5, kScreenHeight / 2), colours[name])
            << name;
    }
}

TEST(MivodeskPrepared, CacheThatCannotBeWrittenChangesNothing) {
    const TestingTree tree;
    KeepOneBackground(tree);
    const auto cache = tree.Path() / "data" / "cache";
    test::WriteBytes(cache, "a file where the cache folder would be");
    const std::string withoutCache = RunForTheWallpaper(tree);
    EXPECT_EQ(test::ReadBytes(cache), "a file where the cache folder would be");
    std::filesystem::remove(cache);
    EXPECT_TRUE(RunForTheWallpaper(tree) == withoutCache);
}

TEST(MivodeskPrepared, PrepareMakesAnEntryForEveryBackgroundAndAppliesNothing) {
    const TestingTree tree;
    const auto settings = tree.Path() / "data" / "mivo.ini";
    const std::string settingsBefore = test::ReadBytes(settings);
#ifdef _WIN32
    const std::string wallpaperBefore = test::CurrentWallpaperSetting();
#endif
    const auto run =
        test::RunProgram(tree.Program(), {"--prepare", "800x600", "1366x768"}, Options(tree));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    std::size_t pictures = 0;
    for (const auto& picture : std::filesystem::directory_iterator(tree.Path() / "desk")) {
        ++pictures;
        const std::string name = PathToUtf8(picture.path().filename());
        EXPECT_TRUE(std::filesystem::exists(EntryOf(tree, name, 800, 600))) << name;
        EXPECT_TRUE(std::filesystem::exists(EntryOf(tree, name, 1366, 768))) << name;
    }
    EXPECT_GE(pictures, 2u);
    EXPECT_FALSE(std::filesystem::exists(tree.Path() / "data" / "mivo.bmp"));
    EXPECT_EQ(test::ReadBytes(settings), settingsBefore);
#ifdef _WIN32
    EXPECT_EQ(test::CurrentWallpaperSetting(), wallpaperBefore);
#else
    EXPECT_FALSE(std::filesystem::exists(tree.Path() / "config"));
#endif

    const auto wrong = test::RunProgram(tree.Program(), {"--prepare", "big"}, Options(tree));
    EXPECT_EQ(wrong.exitCode, 1);
    ASSERT_FALSE(wrong.errorTexts.empty());
    EXPECT_NE(wrong.errorTexts.back().find("Not a screen size: \"big\""), std::string::npos)
        << wrong.errorTexts.back();
}

}  // namespace
}  // namespace mivo::composer

#ifdef _WIN32
namespace mivo::composer {
namespace {

// An installation too deep for its data folder's files stops with the folder's length, before
// any file is touched: never a run on default settings with quiet mode lost.
TEST(Mivodesk, AnInstallationTooDeepStopsWithFolderPathTooLong) {
    const test::TempDir base;
    std::filesystem::path install = base.Path();
    // The data folder at 235 characters: past the 226 its files leave it, the program still
    // startable (Wine starts none whose path has 260).
    while (install.native().size() < 180) install /= std::string(40, 'd');
    install /= std::string(230 - install.native().size() - 1, 'e');
    ASSERT_EQ(install.native().size(), 230u);
    std::filesystem::create_directories(install / "data");
    const auto program = install / PathFromUtf8(MIVO_MIVODESK).filename();
    std::filesystem::copy_file(PathFromUtf8(MIVO_MIVODESK), program);
    ASSERT_LT(program.native().size(), 260u);
    const auto run = test::RunProgram(program, {}, {});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_TRUE(run.errorTexts.front().starts_with("Folder path too long: "))
        << run.errorTexts.front();
    EXPECT_FALSE(std::filesystem::exists(install / "data" / "mivo.log"));
    EXPECT_FALSE(std::filesystem::exists(install / "data" / "mivo.ini"));
}

}  // namespace
}  // namespace mivo::composer
#endif
