// mivodesk as a real program where something else decides the desktop's background: a group policy
// that sets the wallpaper (the run saves its file and fails, without fighting the policy), and a
// slideshow or Windows Spotlight as the background type (set as ever, and noted in the run log).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.hpp"
#include "platform/profile.hpp"
#include "tests/support/demo_tree.hpp"
#include "tests/support/desktop_state.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

// Both key paths are relative to the current user's root, which is passed beside them below.
constexpr const char* kPolicyKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr const char* kWallpapersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Wallpapers";

// The program gets no arguments; it runs in its own tree, where the tests put its settings and
// look for its log and picture.
test::ProgramRun RunIn(const test::DemoTree& tree) {
    test::ProgramOptions options;
    options.workingFolder = tree.Path();
    return test::RunProgram(tree.Program(), {}, options);
}

// The last line without its newline, or an empty string if the log holds nothing but newlines. For
// "a\nb\n", end is 2 and start is 1, so one character from position 2 is taken: "b".
std::string LastLogLine(const test::DemoTree& tree) {
    const std::string log = test::ReadBytes(tree.Path() / "data" / "mivo.log");
    const auto end = log.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const auto start = log.rfind('\n', end);
    // With a single line, start is npos and the unsigned subtraction wraps to end + 1, which is
    // the full length: for "ab", end is 1 and the count is 2.
    return log.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

TEST(MivodeskWallpaperOverrides, AGroupPolicyWallpaperLeavesTheFileSavedAndTheRunFailed) {
    // Both modes must fail alike and log the same; they differ only in whether an error box
    // appears.
    for (const bool prompts : {true, false}) {
        SCOPED_TRACE(prompts ? "error box" : "quiet mode");
        const test::DemoTree tree(MIVO_DEMO_KIT, MIVO_MIVODESK);
        platform::ProfileFile(tree.Path() / "data" / "mivo.ini")
            .WriteString("mivo", "错误提示", prompts ? "1" : "0");
        // The registry's value: Wine keeps SPI_GETDESKWALLPAPER's answer for the process's life.
        const auto before = test::DesktopRegistryValue("Wallpaper");
        // Set before the program starts and held until this round ends, so the policy is in force
        // for the whole run.
        const test::RegistryValueForTest policy(test::RegistryRoot::CurrentUser, kPolicyKey,
                                                "Wallpaper", std::string("C:\\corp\\brand.bmp"));
        const auto run = RunIn(tree);
        // Fatal, because the exit code and the log of a run that was cut off would say nothing
        // about the policy.
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        const auto wallpaper = tree.Path() / "data" / "mivo.bmp";
        // Built once because the same text is expected in the error box and in the log line.
        const std::string message = "The wallpaper was saved to " + PathToUtf8(wallpaper) +
                                    " but a group policy sets the desktop's wallpaper "
                                    "(C:\\corp\\brand.bmp)";
        if (prompts) {
            // The count is fatal so that errorTexts[0] exists.
            ASSERT_EQ(run.errorTexts.size(), 1u);
            EXPECT_EQ(run.errorTexts[0], message);
        } else {
            EXPECT_TRUE(run.errorTexts.empty());
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(wallpaper));
        EXPECT_EQ(test::DesktopRegistryValue("Wallpaper"), before);  // the policy's to decide
        const std::string line = LastLogLine(tree);
        // The log has the advice in Chinese, with the path relative to the tree, and then the
        // English message with the full path. Quiet mode must leave both here, as no box shows
        // them.
        EXPECT_NE(
            line.find(
                "墙纸已经做好，保存在 data\\mivo.bmp，但没能设成桌面墙纸：组策略指定了桌面墙纸，"
                "请在组策略里取消“桌面墙纸”这一项。 " +
                message + ";"),
            std::string::npos)
            << line;
        EXPECT_TRUE(line.ends_with("; exit 1")) << line;
    }
}

TEST(MivodeskWallpaperOverrides, ASlideshowOrSpotlightIsNotedInTheRunLog) {
    const struct {
        // An empty type is the case without the registry value, which must read like type 0: no
        // note.
        std::optional<std::uint32_t> type;
        const char* note;  // nullptr: none
    } cases[] = {
        {2,
         "; the desktop's background is still a slideshow (BackgroundType 2), which replaces "
         "the wallpaper; "},
        {3,
         "; the desktop's background is still Windows Spotlight (BackgroundType 3), which "
         "replaces the wallpaper; "},
        {0, nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type ? std::to_string(*c.type) : "no value");
        const test::DemoTree tree(MIVO_DEMO_KIT, MIVO_MIVODESK);
        // An optional, so that either branch can construct it and it still lives through the run
        // and the checks below.
        std::optional<test::RegistryValueForTest> type;
        if (c.type) {
            type.emplace(test::RegistryRoot::CurrentUser, kWallpapersKey, "BackgroundType",
                         *c.type);
        } else {
            // The empty optional carries no string, so this case too goes through the test's
            // registry object and doesn't rest on whatever the machine has set.
            type.emplace(test::RegistryRoot::CurrentUser, kWallpapersKey, "BackgroundType",
                         std::optional<std::string>());
        }
        const auto run = RunIn(tree);
        // The streamed text is evaluated only on failure, when the list has an entry, so front()
        // is never called on an empty one.
        ASSERT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
        EXPECT_EQ(run.exitCode, 0);
        // Set as ever: the system turns a slideshow off where it sets a picture.
        EXPECT_EQ(test::DesktopRegistryValue("Wallpaper"),
                  PathToUtf8(tree.Path() / "data" / "mivo.bmp"));
        const std::string line = LastLogLine(tree);
        if (c.note != nullptr) {
            EXPECT_NE(line.find(c.note), std::string::npos) << line;
        } else {
            // These words are common to both notes, so either one appearing here fails the case.
            EXPECT_EQ(line.find("background is still"), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace mivo::composer
