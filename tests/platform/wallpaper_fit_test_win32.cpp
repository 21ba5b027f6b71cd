// The wallpaper apply on Windows, through the system's own settings: the registry values for one
// monitor and for several, and the picture taken by whichever route the system has (Wine has no
// IDesktopWallpaper, so there it is SystemParametersInfo); the same path set again, and a group
// policy that owns the wallpaper.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/operator_advice.hpp"
#include "common/text.hpp"
#include "platform/wallpaper.hpp"
#include "platform/win32_text.hpp"
#include "platform/windows_version.hpp"
#include "tests/support/desktop_state.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

TEST(WallpaperApply, CentredForOneMonitorSpannedOrTiledForSeveral) {
    test::TempDir dir;
    const auto file = dir / "wall.bmp";
    test::WriteBytes(file, test::BmpBytes(4, 2, test::Solid({20, 60, 160})));

    // Windows 7 has no span style: it tiles from the primary monitor's corner instead.
    const bool tiled = SpannedWallpaperIsTiled();
    struct Case {
        WallpaperFit fit;
        const char* wallpaperStyle;
        const char* tileWallpaper;
    };
    const Case cases[] = {
        {WallpaperFit::Centred, "0", "0"},
        {WallpaperFit::Spanned, tiled ? "0" : "22", tiled ? "1" : "0"},
        {WallpaperFit::Centred, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit == WallpaperFit::Centred ? "centred" : "spanned");
        EXPECT_TRUE(SetWallpaper(file, c.fit).Applied());
        EXPECT_EQ(test::DesktopRegistryValue("WallpaperStyle"), c.wallpaperStyle);
        EXPECT_EQ(test::DesktopRegistryValue("TileWallpaper"), c.tileWallpaper);
        EXPECT_TRUE(EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(file)))
            << test::CurrentWallpaperSetting();
    }
}

// Windows 11 24H2 would keep its cached copy of the path it already has: there a second name of
// the file is set first and removed after, and what is left is the file itself, run after run.
// Elsewhere the file is set once and no second name is made: what a killed run may have left in
// its place stays as it was.
TEST(WallpaperApply, TheSamePathAgainGetsASecondNameOnlyWhereTheShellCachesIt) {
    const auto system = RunningWindowsBuild();
    ASSERT_TRUE(system.has_value());
    const bool cached = WallpaperIsCachedByPath(*system);
    SCOPED_TRACE(cached ? "the shell caches by path" : "the shell takes the same path afresh");
    test::TempDir dir;
    std::filesystem::create_directory(dir / "data");
    const auto file = dir / "data" / "mivo.bmp";
    const auto refresh = dir / "data" / "mivo-refresh.bmp";
    test::WriteBytes(file, test::BmpBytes(4, 2, test::Solid({20, 60, 160})));
    const auto filesLeft = [&] {
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
            left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        return left;
    };
    const std::vector<std::filesystem::path> onlyTheFile{"mivo.bmp"};
    const std::vector<std::filesystem::path> bothNames{"mivo-refresh.bmp", "mivo.bmp"};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // The third run finds what a run killed mid-apply left.
        if (run == 2) test::WriteBytes(refresh, "left by a killed run");
        EXPECT_TRUE(SetWallpaper(file, WallpaperFit::Centred).Applied());
        EXPECT_TRUE(EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(file)))
            << test::CurrentWallpaperSetting();
        EXPECT_EQ(test::DesktopRegistryValue("Wallpaper"), PathToUtf8(file));
        EXPECT_EQ(filesLeft(), run == 2 && !cached ? bothNames : onlyTheFile);
        if (run == 2 && !cached) {
            EXPECT_EQ(test::ReadBytes(refresh), "left by a killed run");
        }
        EXPECT_EQ(test::ReadBytes(file), test::BmpBytes(4, 2, test::Solid({20, 60, 160})));
    }
    std::filesystem::remove(refresh);
    // A folder in the second name's place: no second name this time, the file is set all the same.
    std::filesystem::create_directory(refresh);
    EXPECT_TRUE(SetWallpaper(file, WallpaperFit::Centred).Applied());
    EXPECT_TRUE(EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(file)));
    EXPECT_TRUE(std::filesystem::is_directory(refresh));
}

TEST(WallpaperApply, AGroupPolicyOnTheWallpaperIsNotFoughtButReported) {
    test::TempDir dir;
    const auto before = dir / "before.bmp";
    const auto file = dir / "mivo.bmp";
    test::WriteBytes(before, test::BmpBytes(4, 2, test::Solid({20, 60, 160})));
    test::WriteBytes(file, test::BmpBytes(4, 2, test::Solid({200, 60, 16})));
    const struct {
        const char* policy;
        const char* named;
    } cases[] = {{"\\\\corp\\share\\brand.jpg", "\\\\corp\\share\\brand.jpg"}, {"", "no picture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        ASSERT_TRUE(SetWallpaper(before, WallpaperFit::Centred).Applied());
        {
            const test::RegistryValueForTest policy(
                test::RegistryRoot::CurrentUser,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "Wallpaper",
                std::string(c.policy));
            const WallpaperResult refused = SetWallpaper(file, WallpaperFit::Spanned);
            EXPECT_EQ(refused.outcome, WallpaperOutcome::Refused) << "no error raised";
            EXPECT_EQ(refused.message, "The wallpaper was saved to " + PathToUtf8(file) +
                                           " but a group policy sets the desktop's wallpaper (" +
                                           c.named + ")");
            // Nothing was touched: neither the picture nor the style values.
            EXPECT_TRUE(
                EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(before)));
            EXPECT_EQ(test::DesktopRegistryValue("WallpaperStyle"), "0");
            EXPECT_EQ(test::DesktopRegistryValue("TileWallpaper"), "0");
        }
        // The policy removed: the wallpaper is set as ever.
        EXPECT_TRUE(SetWallpaper(file, WallpaperFit::Centred).Applied());
        EXPECT_TRUE(EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(file)));
    }
}

// The stand-in IDesktopWallpaper (tests/platform/stand_in_desktop_wallpaper_win32.cpp) registered
// in the machine's classes (Wine reads no per-user ones) while the object lives, behaving as mode
// says; its calls go to a log.
class StandInDesktopWallpaper {
  public:
    explicit StandInDesktopWallpaper(const std::string& mode, const std::filesystem::path& log) {
        SetEnvironmentVariableW(L"MIVO_STAND_IN_WALLPAPER", Widen(mode).c_str());
        SetEnvironmentVariableW(L"MIVO_STAND_IN_WALLPAPER_LOG", log.wstring().c_str());
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring dll = PathFromUtf8(MIVO_STAND_IN_WALLPAPER_DLL).wstring();
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                       static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
        const std::wstring model = L"Apartment";
        RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(model.c_str()),
                       static_cast<DWORD>((model.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    ~StandInDesktopWallpaper() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey);
        SetEnvironmentVariableW(L"MIVO_STAND_IN_WALLPAPER", nullptr);
        SetEnvironmentVariableW(L"MIVO_STAND_IN_WALLPAPER_LOG", nullptr);
    }
    StandInDesktopWallpaper(const StandInDesktopWallpaper&) = delete;
    StandInDesktopWallpaper& operator=(const StandInDesktopWallpaper&) = delete;

  private:
    static constexpr const wchar_t* kClassKey =
        L"Software\\Classes\\CLSID\\{C2CF3110-460E-4fc1-B9D0-8A1C0C9CC4BD}";
    static constexpr const wchar_t* kServerKey =
        L"Software\\Classes\\CLSID\\{C2CF3110-460E-4fc1-B9D0-8A1C0C9CC4BD}\\InprocServer32";
};

// After setting, what the desktop reports is read back: the shell's interface first, and where it
// refuses (E_FAIL) or reports another picture, once more through SystemParametersInfo, which
// Wine's desktop reads back truly. Without the interface (Wine's own) the second route is the one.
TEST(WallpaperReadBack, ARefusedOrMisreportedFirstRouteGetsASecondTryThroughTheOther) {
    test::TempDir dir;
    const auto before = dir / "before.bmp";
    const auto file = dir / "mivo.bmp";
    test::WriteBytes(before, test::BmpBytes(4, 2, test::Solid({20, 60, 160})));
    test::WriteBytes(file, test::BmpBytes(4, 2, test::Solid({200, 60, 16})));
    const struct {
        const char* mode;  // nullptr: no stand-in registered
        const char* route;
        bool secondTry;
        const char* calls;
        const char* logText;
    } cases[] = {
        {"keeps", "IDesktopWallpaper", false, "SetPosition\nSetWallpaper\nGetWallpaper\n",
         "wallpaper applied through IDesktopWallpaper"},
        {"refuse", "SystemParametersInfo", true, "SetPosition\nSetWallpaper\n",
         "wallpaper applied on the second try through SystemParametersInfo"},
        {"other", "SystemParametersInfo", true, "SetPosition\nSetWallpaper\nGetWallpaper\n",
         "wallpaper applied on the second try through SystemParametersInfo"},
        {nullptr, "SystemParametersInfo", false, "",
         "wallpaper applied through SystemParametersInfo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "no IDesktopWallpaper");
        ASSERT_TRUE(SetWallpaper(before, WallpaperFit::Centred).Applied());
        const auto log = dir / "calls.log";
        std::filesystem::remove(log);
        WallpaperResult result;
        {
            std::optional<StandInDesktopWallpaper> standIn;
            if (c.mode) standIn.emplace(c.mode, log);
            result = SetWallpaper(file, WallpaperFit::Centred);
        }
        EXPECT_EQ(result.outcome, WallpaperOutcome::Applied) << result.message;
        EXPECT_EQ(result.route, c.route);
        EXPECT_EQ(result.secondTry, c.secondTry);
        EXPECT_EQ(result.LogText(), c.logText);
        EXPECT_EQ(std::filesystem::exists(log) ? test::ReadBytes(log) : std::string(), c.calls);
        // SystemParametersInfo is left alone where the shell took it.
        const auto& systemHas = c.route == std::string("IDesktopWallpaper") ? before : file;
        EXPECT_TRUE(EqualsIgnoringAsciiCase(test::CurrentWallpaperSetting(), PathToUtf8(systemHas)))
            << test::CurrentWallpaperSetting();
    }
}

// Neither route takes it: not applied, with each route's reason, for the error the run ends with.
// Wine's SystemParametersInfo takes any path, but keeps only MAX_PATH characters of a longer one.
TEST(WallpaperReadBack, NeitherRouteTakingItIsNotApplied) {
    test::TempDir dir;
    const auto missing = dir / std::string(300, 'a') / "mivo.bmp";
    const StandInDesktopWallpaper standIn("refuse", dir / "calls.log");
    const WallpaperResult result = SetWallpaper(missing, WallpaperFit::Centred);
    EXPECT_EQ(result.outcome, WallpaperOutcome::Refused);
    const std::string saved = "The wallpaper was saved to " + PathToUtf8(missing) +
                              " but was not applied: IDesktopWallpaper::SetWallpaper failed: ";
    EXPECT_TRUE(result.message.starts_with(saved)) << result.message;
    EXPECT_NE(result.message.find(" (0x80004005); SystemParametersInfo reports C:\\"),
              std::string::npos)
        << result.message;
    EXPECT_EQ(result.LogText(), "wallpaper not applied: " + result.message);
    EXPECT_FALSE(result.Applied());
    // The operator reads first that the wallpaper was made and saved.
    EXPECT_TRUE(OperatorAdvice("mivodesk", result.message).starts_with("墙纸已经做好，保存在"))
        << OperatorAdvice("mivodesk", result.message);
}

TEST(WallpaperApply, ABackgroundTypeOtherThanAPictureIsNamed) {
    const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Wallpapers";
    {
        const test::RegistryValueForTest none(test::RegistryRoot::CurrentUser, key,
                                              "BackgroundType", std::nullopt);
        EXPECT_EQ(BackgroundThatReplacesTheWallpaper(), std::nullopt);
    }
    const struct {
        std::uint32_t type;
        std::optional<std::string> named;
    } cases[] = {{0, std::nullopt},
                 {1, "a solid colour (BackgroundType 1)"},
                 {2, "a slideshow (BackgroundType 2)"},
                 {3, "Windows Spotlight (BackgroundType 3)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const test::RegistryValueForTest type(test::RegistryRoot::CurrentUser, key,
                                              "BackgroundType", c.type);
        EXPECT_EQ(BackgroundThatReplacesTheWallpaper(), c.named);
    }
}

}  // namespace
}  // namespace mivo::platform
