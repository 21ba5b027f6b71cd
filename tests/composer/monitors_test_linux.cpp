// mivodesk on a real X server with two RandR monitors (Xvnc, set up by xrandr --setmonitor): one
// wallpaper over both, the background on each monitor, the corner layers on the primary one.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "platform/canvas.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/x_server_linux.hpp"

namespace mivo {
namespace {

using platform::Color;

constexpr Color kWhite{255, 255, 255};
constexpr Color kSky{20, 60, 160};     // the background
constexpr Color kInfo{200, 30, 30};    // the info picture, 200 x 100
constexpr Color kNotice{30, 140, 30};  // the notice panel, 300 x 200

// The saved wallpaper: its size and its pixels.
class SavedBitmap {
  public:
    explicit SavedBitmap(const std::filesystem::path& path) : bytes_(test::ReadBytes(path)) {
        std::memcpy(&offset_, bytes_.data() + 10, 4);
        std::memcpy(&width_, bytes_.data() + 18, 4);
        std::memcpy(&height_, bytes_.data() + 22, 4);
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Color At(int x, int y) const {
        const std::size_t at =
            offset_ + (static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4;
        return {Byte(at + 2), Byte(at + 1), Byte(at)};
    }

  private:
    std::uint8_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }
    std::string bytes_;
    std::uint32_t offset_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// A program folder with solid pictures for the background, the info picture and the notice panel.
class MonitorsTree {
  public:
    MonitorsTree() {
        for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg", "mivo", "data"}) {
            std::filesystem::create_directories(dir_ / folder);
        }
        Picture("desk/sky.png", 64, 36, kSky);
        Picture("info/card.png", 200, 100, kInfo);
        Picture("gg/panel.png", 300, 200, kNotice);
        test::WriteBytes(dir_ / "data/gg.txt",
                         "\xEF\xBB\xBF"
                         "notice");
        const auto program = PathFromUtf8(MIVO_MIVODESK);
        program_ = dir_.Path() / program.filename();
        std::filesystem::copy_file(program, program_);
    }

    // mivodesk on the display, in a GNOME session whose settings stay inside the tree.
    SavedBitmap Run(const std::string& display) const {
        test::ProgramOptions options;
        options.workingFolder = dir_.Path();
        options.environment = {{"DISPLAY", display},
                               {"XDG_CURRENT_DESKTOP", "GNOME"},
                               {"GSETTINGS_BACKEND", "keyfile"},
                               {"XDG_CONFIG_HOME", PathToUtf8(dir_.Path() / "config")}};
        const auto run = test::RunProgram(program_, {}, options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        return SavedBitmap(dir_.Path() / "data" / "mivo.bmp");
    }

  private:
    void Picture(const std::string& relative, int width, int height, Color colour) const {
        test::WriteBytes(
            dir_ / relative,
            test::PngBytes(width, height, test::Solid({colour.red, colour.green, colour.blue})));
    }

    test::TempDir dir_;
    std::filesystem::path program_;
};

// An Xvnc screen with the monitors xrandr sets up, each given as "[*]NAME WxH+X+Y OUTPUT"
// (a star marks the primary).
struct MonitorSpec {
    std::string name, geometry, output;
};

// mivodesk's wallpaper on that screen; nothing when the server or xrandr failed.
std::optional<SavedBitmap> WallpaperOn(int width, int height,
                                       const std::vector<MonitorSpec>& monitors) {
    const test::XServer server(test::XvncCommand(width, height));
    if (server.Name().empty()) return std::nullopt;
    for (const auto& monitor : monitors) {
        if (!server.RunClient(
                {"xrandr", "--setmonitor", monitor.name, monitor.geometry, monitor.output})) {
            return std::nullopt;
        }
    }
    return MonitorsTree().Run(server.Name());
}

std::string Show(Color c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// The corner layers of a 1920 x 1080 primary monitor whose left edge is at primaryLeft: the info
// picture 20 from its right edge and 40 from its bottom, the notice panel 10 from its right edge
// and 20 from its top.
void ExpectCornerLayersOn(const SavedBitmap& saved, int primaryLeft) {
    const int right = primaryLeft + 1920;
    EXPECT_EQ(Show(saved.At(right - 220, 940)), Show(kInfo));
    EXPECT_EQ(Show(saved.At(right - 21, 1039)), Show(kInfo));
    EXPECT_EQ(Show(saved.At(right - 19, 1039)), Show(kSky));
    EXPECT_EQ(Show(saved.At(right - 310, 20)), Show(kNotice));
    EXPECT_EQ(Show(saved.At(right - 11, 219)), Show(kNotice));
    EXPECT_EQ(Show(saved.At(right - 9, 219)), Show(kSky));
}

TEST(TwoMonitors, PrimaryOnTheRight) {
    const auto wallpaper = WallpaperOn(
        3840, 1080,
        {{"L", "1920/508x1080/286+0+0", "none"}, {"*R", "1920/508x1080/286+1920+0", "VNC-0"}});
    ASSERT_TRUE(wallpaper) << "Xvnc with two monitors did not start";
    const SavedBitmap& saved = *wallpaper;
    ASSERT_EQ(saved.Width(), 3840);
    ASSERT_EQ(saved.Height(), 1080);
    // The background fills both halves, corner to corner.
    for (const auto& [x, y] :
         {std::pair{0, 0}, {1919, 1079}, {1920, 0}, {3839, 1079}, {960, 540}}) {
        EXPECT_EQ(Show(saved.At(x, y)), Show(kSky)) << x << ", " << y;
    }
    ExpectCornerLayersOn(saved, 1920);
    // The left monitor shows the background alone where the corner layers would be on it.
    EXPECT_EQ(Show(saved.At(1920 - 220, 940)), Show(kSky));
    EXPECT_EQ(Show(saved.At(1920 - 310, 20)), Show(kSky));
}

TEST(TwoMonitors, PrimaryOnTheLeftBesideASmallerMonitor) {
    // A 1280 x 1024 monitor right of the primary: the 56 rows below it are seen by no one.
    const auto wallpaper = WallpaperOn(
        3200, 1080,
        {{"*L", "1920/508x1080/286+0+0", "VNC-0"}, {"R", "1280/338x1024/270+1920+0", "none"}});
    ASSERT_TRUE(wallpaper) << "Xvnc with two monitors did not start";
    const SavedBitmap& saved = *wallpaper;
    ASSERT_EQ(saved.Width(), 3200);
    ASSERT_EQ(saved.Height(), 1080);
    for (const auto& [x, y] : {std::pair{0, 0}, {1919, 1079}, {1920, 0}, {3199, 1023}}) {
        EXPECT_EQ(Show(saved.At(x, y)), Show(kSky)) << x << ", " << y;
    }
    EXPECT_EQ(Show(saved.At(1920, 1024)), Show(kWhite));
    EXPECT_EQ(Show(saved.At(3199, 1079)), Show(kWhite));
    ExpectCornerLayersOn(saved, 0);
    EXPECT_EQ(Show(saved.At(3200 - 220, 1024 - 140)), Show(kSky));
}

}  // namespace
}  // namespace mivo
