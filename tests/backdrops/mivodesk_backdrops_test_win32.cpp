// mivodesk as a real program with a stand-in shell: the saved wallpaper holds a backdrop under
// every desktop icon, and a damaged backdrop picture ends the run with the decoder's error.
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "composer/icon_backdrops.hpp"
#include "composer/windows_version.hpp"
#include "platform/canvas.hpp"
#include "tests/backdrops/stand_in_shell.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/run_program.hpp"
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

    test::ProgramRun Run() const {
        test::ProgramOptions options;
        options.workingFolder = dir_.Path();
        return test::RunProgram(program_, {}, options);
    }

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

TEST(MivodeskBackdrops, WallpaperHoldsABackdropUnderEveryIcon) {
    const BackdropTree tree(HalvesBackdrop());
    test::StandInShell shell("workerw", {{300, 200}, {310, 200}, {0, 0}});
    const auto run = tree.Run();
    ASSERT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
    ASSERT_EQ(run.exitCode, 0);

    // The saved file, read back with the platform's own BMP decoder.
    const auto wallpaper = platform::Picture::Load(tree / "data" / "mivo.bmp");
    platform::Canvas saved(wallpaper.Width(), wallpaper.Height());
    saved.Draw(wallpaper, 0, 0);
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
