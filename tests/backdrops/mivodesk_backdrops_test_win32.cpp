// mivodesk as a real program with a stand-in shell: the saved wallpaper holds a backdrop under
// every desktop icon, also when the shell comes up only after the run started, as at a logon; a
// damaged backdrop picture ends the run with the decoder's error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "common/text.hpp"
#include "composer/icon_backdrops.hpp"
#include "composer/version_name.hpp"
#include "platform/canvas.hpp"
#include "tests/support/desktop_state.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/stand_in_shell.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using platform::Color;

constexpr Color kGreen{0, 128, 0};
constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};

// mivodesk in a tree with a plain green background, one backdrop in ico/, the other layers empty
// and no logo.
class BackdropTree {
  public:
    explicit BackdropTree(std::string_view backdropBytes) {
        for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg", "data", "mivo"}) {
            std::filesystem::create_directory(dir_ / folder);
        }
        test::WriteBytes(dir_ / "desk" / "green.bmp",
                         test::BmpBytes(8, 8, test::Solid({0, 128, 0, 255})));
        test::WriteBytes(dir_ / "ico" / "backdrop.png", backdropBytes);
        test::WriteBytes(dir_ / "mivo" / "nooem.png", "");
        const auto program = PathFromUtf8(MIVO_MIVODESK);
        std::filesystem::copy_file(program, dir_.Path() / program.filename());
        program_ = dir_.Path() / program.filename();
    }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

    // iconViewWait: MIVO_ICON_VIEW_WAIT_MS, how long the run waits for a shell still starting.
    test::ProgramRun Run(std::optional<std::chrono::milliseconds> iconViewWait = {}) const {
        test::ProgramOptions options;
        options.workingFolder = dir_.Path();
        if (iconViewWait)
            options.environment = {
                {"MIVO_ICON_VIEW_WAIT_MS", std::to_string(iconViewWait->count())}};
        return test::RunProgram(program_, {}, options);
    }

    // The saved wallpaper, read back with the platform's own BMP decoder.
    platform::Canvas Wallpaper() const {
        const auto wallpaper = platform::Picture::Load(dir_ / "data" / "mivo.bmp");
        platform::Canvas saved(wallpaper.Width(), wallpaper.Height());
        saved.Draw(wallpaper, 0, 0);
        return saved;
    }

    std::string RunLog() const { return test::ReadBytes(dir_ / "data" / "mivo.log"); }

  private:
    test::TempDir dir_;
    std::filesystem::path program_;
};

// 20 x 10, left half red, right half blue.
std::string HalvesBackdrop() {
    return test::PngBytes(20, 10, [](int x, int) {
        return x < 10 ? test::Rgba{255, 0, 0, 255} : test::Rgba{0, 0, 255, 255};
    });
}

// The shell of Windows 8 to 11 23H2 (the view under a top-level WorkerW) and of 11 24H2 (under
// Progman, beside a WorkerW child).
TEST(MivodeskBackdrops, WallpaperHoldsABackdropUnderEveryIcon) {
    for (const char* layout : {"workerw", "progman-24h2"}) {
        SCOPED_TRACE(layout);
        const BackdropTree tree(HalvesBackdrop());
        test::StandInShell shell(layout, {{300, 200}, {310, 200}, {0, 0}});
        const auto run = tree.Run();
        ASSERT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
        ASSERT_EQ(run.exitCode, 0);

        const platform::Canvas saved = tree.Wallpaper();
        const BackdropOffset offset = BackdropOffsetFor(GetWindowsVersionName());
        const int x = 300 - offset.dx, y = 200 - offset.dy;
        EXPECT_EQ(saved.PixelAt(x, y), kRed);
        EXPECT_EQ(saved.PixelAt(x + 10, y + 9), kRed);  // the later icon's left half on top
        EXPECT_EQ(saved.PixelAt(x + 29, y), kBlue);
        EXPECT_EQ(saved.PixelAt(x + 30, y), kGreen);
        EXPECT_EQ(saved.PixelAt(x - 1, y), kGreen);
        EXPECT_EQ(saved.PixelAt(0, 0), kBlue);  // the corner icon, clipped at the top left
        EXPECT_EQ(saved.PixelAt(20 - offset.dx, 0), kGreen);
        EXPECT_EQ(saved.PixelAt(500, 500), kGreen);
    }
}

// The user's shell is Explorer while the object lives: the run waits for its icon view (the tests'
// prefix otherwise declares a shell of its own, which has none to wait for).
class ExplorerIsTheShell {
  public:
    ExplorerIsTheShell()
        : user_(test::RegistryRoot::CurrentUser, test::kWinlogonKey, "Shell", "explorer.exe") {}

  private:
    test::RegistryValueForTest user_;
};

// A logon task starts mivodesk before Explorer has made the desktop, or before it has filled it.
TEST(MivodeskBackdrops, AShellThatComesUpDuringTheRunGetsItsBackdrops) {
    const ExplorerIsTheShell explorer;
    const struct {
        const char* what;
        test::ShellStart start;
    } cases[] = {
        {"the desktop made 2 s after the run started", {.viewAfterMilliseconds = 2000}},
        // Within the half second the view must stay unchanged, so not missed.
        {"the desktop made after 1.5 s, its second item 0.3 s later",
         {.viewAfterMilliseconds = 1500, .restAfterMilliseconds = 300}},
        // There at the start, but just made: it is waited for all the same.
        {"the desktop there with its first item, its second 0.3 s later",
         {.restAfterMilliseconds = 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BackdropTree tree(HalvesBackdrop());
        test::StandInShell shell("progman", {{300, 200}, {600, 400}}, c.start);
        const auto run = tree.Run(std::chrono::seconds(10));
        ASSERT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
        ASSERT_EQ(run.exitCode, 0);
        const platform::Canvas saved = tree.Wallpaper();
        const BackdropOffset offset = BackdropOffsetFor(GetWindowsVersionName());
        EXPECT_EQ(saved.PixelAt(300 - offset.dx, 200 - offset.dy), kRed);
        EXPECT_EQ(saved.PixelAt(600 - offset.dx, 400 - offset.dy), kRed);
        EXPECT_EQ(tree.RunLog().find("icon view"), std::string::npos) << tree.RunLog();
    }
}

// Explorer had filled its desktop before the run (a second logon in the session): the view is
// read at once, so the run takes about as long as with a shell that has no view to wait for, not
// the half second a filling view is given to settle.
TEST(MivodeskBackdrops, AViewFilledBeforeTheRunIsReadAtOnce) {
    const BackdropTree tree(HalvesBackdrop());
    test::StandInShell shell("progman", {{300, 200}, {600, 400}});
    // The shell's desktop thread has run for longer than a starting shell's would have.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    const auto fastest = [&tree](bool explorer) {
        auto best = std::chrono::steady_clock::duration::max();
        for (int run = 0; run < 3; ++run) {
            std::optional<ExplorerIsTheShell> declared;
            if (explorer) declared.emplace();
            const auto start = std::chrono::steady_clock::now();
            const auto result = tree.Run(std::chrono::seconds(10));
            best = std::min(best, std::chrono::steady_clock::now() - start);
            EXPECT_EQ(result.exitCode, 0);
        }
        return best;
    };
    const auto withoutWait = fastest(false);
    const auto withExplorer = fastest(true);
    const platform::Canvas saved = tree.Wallpaper();
    const BackdropOffset offset = BackdropOffsetFor(GetWindowsVersionName());
    EXPECT_EQ(saved.PixelAt(300 - offset.dx, 200 - offset.dy), kRed);
    EXPECT_EQ(saved.PixelAt(600 - offset.dx, 400 - offset.dy), kRed);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    EXPECT_LT(withExplorer, withoutWait + milliseconds(300))
        << duration_cast<milliseconds>(withExplorer).count() << " ms against "
        << duration_cast<milliseconds>(withoutWait).count() << " ms";
}

TEST(MivodeskBackdrops, AShellThatNeverComesUpEndsTheWaitAtItsBound) {
    const ExplorerIsTheShell explorer;
    const BackdropTree tree(HalvesBackdrop());
    const auto start = std::chrono::steady_clock::now();
    const auto run = tree.Run(std::chrono::milliseconds(1500));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(tree.Wallpaper().PixelAt(300, 200), kGreen);
    const std::string log = tree.RunLog();
    EXPECT_NE(log.find("; the desktop had no icon view after 1.5 s; "), std::string::npos) << log;
    EXPECT_NE(log.find("; exit 0"), std::string::npos) << log;
}

// Without Explorer (the prefix's own shell) there is nothing to wait for, whatever the bound.
TEST(MivodeskBackdrops, AShellOfTheCafesOwnIsNotWaitedFor) {
    const BackdropTree tree(HalvesBackdrop());
    const auto start = std::chrono::steady_clock::now();
    const auto run = tree.Run(std::chrono::seconds(30));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(tree.RunLog().find("icon view"), std::string::npos) << tree.RunLog();
}

TEST(MivodeskBackdrops, HungShellGetsNoBackdropsAndTheRunCarriesOn) {
    const BackdropTree tree(HalvesBackdrop());
    test::StandInShell shell("progman-hung", {{300, 200}});
    const auto start = std::chrono::steady_clock::now();
    const auto run = tree.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
    ASSERT_EQ(run.exitCode, 0);
    const auto wallpaper = platform::Picture::Load(tree / "data" / "mivo.bmp");
    platform::Canvas saved(wallpaper.Width(), wallpaper.Height());
    saved.Draw(wallpaper, 0, 0);
    const BackdropOffset offset = BackdropOffsetFor(GetWindowsVersionName());
    EXPECT_EQ(saved.PixelAt(300 - offset.dx, 200 - offset.dy), kGreen);
}

TEST(MivodeskBackdrops, DamagedBackdropIsReportedAndNothingIsSaved) {
    const BackdropTree tree("\x89PNG\r\n\x1a\n-- damaged --");
    test::StandInShell shell("progman", {{300, 200}});
    const auto run = tree.Run();
    ASSERT_EQ(run.errorTexts.size(), 1u);
    EXPECT_NE(run.errorTexts[0].find("backdrop.png"), std::string::npos) << run.errorTexts[0];
    EXPECT_EQ(run.errorTitles[0], "mivodesk");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(tree / "data" / "mivo.bmp"));
}

}  // namespace
}  // namespace mivo::composer
