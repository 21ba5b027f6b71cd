// The whole system: mivodesk, copied with everything `cmake --install` put beside it, runs the real
// wmivo against a loopback server that serves a forecast page, draws the panel and saves
// data/mivo.bmp; the help page goes to the recording browser stand-in.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/text.hpp"
#include "composer/weather_panel.hpp"
#include "platform/browser.hpp"
#include "platform/canvas.hpp"
#include "tests/support/forecast_server.hpp"
#include "tests/support/picture_fixtures.hpp"
#ifndef _WIN32
#include "tests/support/hanging_share_linux.hpp"
#endif
#include "tests/support/browser_stand_in.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::test {
namespace {

using namespace std::chrono_literals;
using platform::Color;

constexpr Color kWhite{255, 255, 255};
constexpr Color kPanel{30, 40, 60};
constexpr Color kNotice{90, 90, 90};
constexpr int kPanelWidth = 200;
constexpr int kPanelHeight = 180;
constexpr int kPictureSize = 40;
// The fixture page's conditions, one flat colour each.
constexpr Color kToday{200, 0, 0};      // 多云
constexpr Color kTomorrow{0, 160, 0};   // 小雨
constexpr Color kDayAfter{0, 0, 220};   // 晴
constexpr Color kOutside{255, 255, 0};  // a picture outside weatherpic/

// The saved wallpaper: a 32-bit bottom-up BMP.
class Wallpaper {
  public:
    explicit Wallpaper(const std::filesystem::path& path) : bytes_(ReadBytes(path)) {
        offset_ = Field(10);
        width_ = static_cast<int>(Field(18));
        height_ = static_cast<int>(Field(22));
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Color At(int x, int y) const {
        const std::size_t row = static_cast<std::size_t>(height_ - 1 - y);
        const std::size_t at = offset_ + (row * static_cast<std::size_t>(width_) + x) * 4;
        return {Byte(at + 2), Byte(at + 1), Byte(at)};
    }

  private:
    std::uint32_t Field(std::size_t at) const {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes_.data() + at, sizeof value);
        return value;
    }
    std::uint8_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }

    std::string bytes_;
    std::size_t offset_ = 0;
    int width_ = 0;
    int height_ = 0;
};

std::string FixturePage() { return ReadBytes(TestDataFile("fixtures/fuzhou.html")); }

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy(TestDataFile("installed"), tree_,
                              std::filesystem::copy_options::recursive);
        // Only the notice panel (when a test adds one) and the weather panel are drawn, on white.
        for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg"}) {
            std::filesystem::remove_all(tree_ / folder);
            std::filesystem::create_directories(tree_ / folder);
        }
        WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=福州\r\n");
    }

    void UseFlatPictures() const {
        WritePicture(tree_ / "weatherpic" / "bk.png", kPanelWidth, kPanelHeight, kPanel);
        WritePicture(tree_ / "weatherpic" / PathFromUtf8("多云.png"), kPictureSize, kPictureSize,
                     kToday);
        WritePicture(tree_ / "weatherpic" / PathFromUtf8("小雨.png"), kPictureSize, kPictureSize,
                     kTomorrow);
        WritePicture(tree_ / "weatherpic" / PathFromUtf8("晴.png"), kPictureSize, kPictureSize,
                     kDayAfter);
    }

    static void WritePicture(const std::filesystem::path& path, int width, int height,
                             Color colour) {
        WriteBytes(path,
                   PngBytes(width, height, Solid(Rgba{colour.red, colour.green, colour.blue})));
    }

    void AddNoticePanel(int height) const {
        WritePicture(tree_ / "gg" / "notice.png", 300, height, kNotice);
        WriteBytes(tree_ / "data" / "gg.txt", "");
    }

    std::filesystem::path Composer() const {
#ifdef _WIN32
        return tree_ / "mivodesk.exe";
#else
        return tree_ / "mivodesk";
#endif
    }

    // The recording stand-in in the fetcher's place; it hands over forecast.ini, when the tree
    // holds one, as the weather file.
    void UseRecordingFetcher() const {
        std::filesystem::copy_file(test::TestProgram("mivo_weather_child"),
                                   composer::FetcherProgram(tree_),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // What the stand-in recorded (its folder, then its arguments), once it has written it: it
    // may still be running after a composer that failed.
    std::vector<std::string> RecordedByTheFetcher() const {
        const auto record = tree_ / "recorded.txt";
        // A minute: Wine may be slow to start a program on a busy machine.
        for (int wait = 0; wait < 600 && !std::filesystem::exists(record); ++wait) {
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(100ms);  // written in one go, but give it time to close
        std::vector<std::string> lines;
        if (!std::filesystem::exists(record)) return lines;
        std::istringstream text(ReadBytes(record));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // The composer's options against the server.
    static ProgramOptions ComposerOptions(const ForecastServer& server) {
        ProgramOptions options;
        // Linux: no X display and no desktop session, so the screen has the headless size and
        // the wallpaper of whoever runs the tests stays as it is.
        options.environment = {{"MIVO_FORECAST_BASE_URL", server.BaseURL()},
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""},
                               {"XDG_CURRENT_DESKTOP", ""}};
        options.timeout = 120s;
        return options;
    }

    // Runs mivodesk with the server answering every request with the page.
    void RunComposer(const std::string& page) {
        ServerAnswer answer;
        answer.body = page;
        ForecastServer server(answer);
        const ProgramRun run = RunProgram(Composer(), {}, ComposerOptions(server));
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        ASSERT_TRUE(run.errorTexts.empty()) << run.errorTexts.front();
    }

    Wallpaper Saved() const { return Wallpaper(tree_ / "data" / "mivo.bmp"); }

    // The page that ships in help/, opened by its file address. Windows hands the browser the
    // file itself, as its path.
    std::vector<std::string> HelpPages(std::size_t count) const {
        const auto page = tree_ / "help" / "weather.html";
        EXPECT_TRUE(std::filesystem::is_regular_file(page));
#ifdef _WIN32
        return std::vector<std::string>(count, PathToUtf8(page));
#else
        return std::vector<std::string>(count, platform::FileAddress(page));
#endif
    }

    // The panel's place on the saved wallpaper, for the flat background.
    static composer::WeatherPanelPlace Place(const Wallpaper& saved, int noticeHeight) {
        return composer::PlaceWeatherPanel({0, 0, saved.Width(), saved.Height()}, noticeHeight,
                                           kPanelWidth, kPanelHeight);
    }

    // The picture's left part, which the text's leading blanks leave uncovered.
    static bool PictureAt(const Wallpaper& saved, int x, int y, Color colour) {
        for (const int dy : {1, kPictureSize / 2, kPictureSize - 2}) {
            for (const int dx : {1, 8}) {
                if (!(saved.At(x + dx, y + dy) == colour)) return false;
            }
        }
        return true;
    }

    // Light text pixels inside the text rectangle, right of the pictures.
    static int TextPixels(const Wallpaper& saved, const platform::Rect& rect) {
        int count = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left + kPictureSize; x < rect.right; ++x) {
                const Color pixel = saved.At(x, y);
                if (pixel.red > 160 && pixel.green > 160 && pixel.blue > 160) ++count;
            }
        }
        return count;
    }

    // The background shows unchanged everywhere outside the text rectangle.
    static bool NothingOutsideTheTextRectangle(const Wallpaper& saved,
                                               const composer::WeatherPanelPlace& place) {
        for (int y = place.y; y < place.y + kPanelHeight; ++y) {
            for (int x = place.x; x < place.x + kPanelWidth; ++x) {
                const bool inText = x >= place.text.left && x < place.text.right &&
                                    y >= place.text.top && y < place.text.bottom;
                if (!inText && !(saved.At(x, y) == kPanel)) return false;
            }
        }
        return true;
    }

    // No forecast to draw: no panel where it would be, and one help page.
    void ExpectNoPanelAndOneHelpPage(BrowserStandIn& browser) const {
        const Wallpaper saved = Saved();
        EXPECT_EQ(saved.At(Place(saved, 0).x + 2, 42), kWhite);
        EXPECT_EQ(browser.OpenedAddresses(1), HelpPages(1));
    }

    // Today's picture was missing: the panel's background alone, no text, one help page.
    void ExpectTheBackgroundAlone(BrowserStandIn& browser) const {
        const Wallpaper saved = Saved();
        const auto place = Place(saved, 0);
        EXPECT_EQ(saved.At(place.x + 22, place.y + 8), kPanel);
        EXPECT_EQ(TextPixels(saved, place.text), 0);
        EXPECT_EQ(browser.OpenedAddresses(1), HelpPages(1));
    }

    TempDir temp_;
    // A folder name with a blank and Chinese: the fetcher's quoted path must survive both.
    std::filesystem::path tree_ = temp_ / "网吧 mivo";
};

#ifndef _WIN32
// The café's file server stops answering inside the system: the fetcher gives up on it and
// fetches, the composer draws the forecast and ends, each within its access limit; nothing waits
// for the stuck accesses, so the next logon does not either.
TEST_F(EndToEnd, AFileServerThatHangsCostsTheLogonItsAccessLimitOnly) {
    const test::HangingShare hanging;
    if (!hanging.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    UseFlatPictures();
    WriteUtf16Text(tree_ / "data" / "mivo.ini",
                   "[mivo]\r\n城市=福州\r\n共享目录=" + PathToUtf8(hanging.Path()) + "\r\n");
    for (int logon = 0; logon < 2; ++logon) {
        SCOPED_TRACE(logon);
        const auto started = std::chrono::steady_clock::now();
        RunComposer(FixturePage());
        const auto taken = std::chrono::steady_clock::now() - started;
        // The composer's first look at 内容 and the fetcher's read of the café's settings: 2 s
        // each; neither program touches the folder again.
        EXPECT_LT(taken, 8s);
        const Wallpaper saved = Saved();
        EXPECT_TRUE(PictureAt(saved, Place(saved, 0).x + 20, Place(saved, 0).y + 5, kToday));
        std::cout << "mivodesk with a hanging share: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(taken).count()
                  << " ms\n";
    }
}
#endif

TEST_F(EndToEnd, PanelOfTheFetchedForecastBelowTheNoticePanel) {
    UseFlatPictures();
    for (const int noticeHeight : {0, 100}) {
        SCOPED_TRACE(noticeHeight);
        if (noticeHeight > 0) AddNoticePanel(noticeHeight);
        BrowserStandIn browser;
        RunComposer(FixturePage());
        const Wallpaper saved = Saved();
        const auto place = Place(saved, noticeHeight);
        EXPECT_EQ(place.x, saved.Width() - kPanelWidth - 10);
        EXPECT_EQ(place.y, 2 * noticeHeight + 40);
        EXPECT_EQ(saved.At(place.x, place.y), kPanel);
        EXPECT_EQ(saved.At(place.x + kPanelWidth - 1, place.y + kPanelHeight - 1), kPanel);
        EXPECT_EQ(saved.At(place.x - 1, place.y), kWhite);
        EXPECT_EQ(saved.At(place.x, place.y + kPanelHeight), kWhite);
        EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 5, kToday));
        EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 63, kTomorrow));
        EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 121, kDayAfter));
        EXPECT_GT(TextPixels(saved, place.text), 100);
        EXPECT_TRUE(NothingOutsideTheTextRectangle(saved, place));
        if (noticeHeight > 0) {
            EXPECT_EQ(saved.At(saved.Width() - 300, 25), kNotice);
        }
        EXPECT_EQ(browser.OpenedAddresses(0), HelpPages(0));
    }
}

// With "天气预警=1" the fetcher gets the station's warnings with the forecast and the composer
// draws them under the panel: orange for the gravest of a yellow and an orange one; grey when the
// data host refuses, never nothing.
TEST_F(EndToEnd, WarningsFetchedWithTheForecastAreDrawnUnderThePanel) {
    UseFlatPictures();
    WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=福州\r\n天气预警=1\r\n");
    const struct {
        const char* what;
        std::string status;
        Color band;
    } cases[] = {
        {"two in force", "200 OK", {255, 128, 0}},
        {"refused", "403 Forbidden", {96, 96, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerAnswer answer;
        answer.body = FixturePage();
        answer.paths.push_back({"/dingzhi/101230101.html",
                                ReadBytes(TestDataFile("fixtures/dingzhi_two.js")), c.status});
        BrowserStandIn browser;
        {
            ForecastServer server(answer);
            const ProgramRun run = RunProgram(Composer(), {}, ComposerOptions(server));
            ASSERT_FALSE(run.timedOut);
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
            EXPECT_EQ(server.Requests().size(), 2u);
        }
        const Wallpaper saved = Saved();
        const auto place = Place(saved, 0);
        const int bandTop = place.y + kPanelHeight + 4;
        EXPECT_EQ(saved.At(place.x, place.y + kPanelHeight + 1), kWhite) << "the gap";
        EXPECT_EQ(saved.At(place.x, bandTop), c.band);
        EXPECT_EQ(saved.At(place.x + kPanelWidth - 1, bandTop + 2), c.band);
        EXPECT_EQ(saved.At(place.x + kPanelWidth, bandTop + 2), kWhite);
        EXPECT_TRUE(NothingOutsideTheTextRectangle(saved, place));
        EXPECT_EQ(browser.OpenedAddresses(0), HelpPages(0));
    }
}

// The fetcher starts at the start of the composition, so it downloads while the layers are drawn:
// a background that cannot be decoded ends the run, yet the fetcher had been started already.
// The fetcher starts before the background is drawn; when a layer then fails, the run ends it
// (this stand-in would write its record after three seconds) and the log says so.
TEST_F(EndToEnd, AFailedRunEndsTheFetcherItStartedBeforeTheBackground) {
    UseFlatPictures();
    UseRecordingFetcher();
    WriteBytes(tree_ / "desk" / "broken.jpg", "not a picture at all");
    WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=hang\r\n");
    WriteUtf16Text(tree_ / "data" / "mivoweather.ini", "[mivo]\r\n今天=14日（今天）\r\n");
    ProgramOptions options;
    options.environment = {{"DISPLAY", ""}, {"XDG_CURRENT_DESKTOP", ""}};
    options.timeout = 120s;
    const ProgramRun run = RunProgram(Composer(), {}, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u);
    EXPECT_NE(run.errorTexts.front().find("broken.jpg"), std::string::npos);
    const std::string log = ReadBytes(tree_ / "data" / "mivo.log");
    EXPECT_NE(log.find("; weather: not reached; wmivo, started for the forecast, was ended since "
                       "the run failed; error: "),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(tree_ / "data" / "mivoweather.ini"))
        << "the old forecast goes before the fetcher starts";
    EXPECT_FALSE(std::filesystem::exists(tree_ / "data" / "mivo.bmp"));
    std::this_thread::sleep_for(3500ms);
    EXPECT_FALSE(std::filesystem::exists(tree_ / "recorded.txt")) << "the fetcher went on";
}

// A run that fails after the forecast was drawn has no fetcher left to end, and says nothing of
// one.
TEST_F(EndToEnd, AFailureAfterTheForecastEndsNoFetcher) {
    UseFlatPictures();
    UseRecordingFetcher();
    WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=福州\r\n");
    // The wallpaper's place is taken by a folder: the save fails once the fetcher has ended.
    std::filesystem::create_directories(tree_ / "data" / "mivo.bmp" / "taken");
    WriteUtf16Text(tree_ / "forecast.ini",
                   "[mivo]\r\n今天=14日（今天）\r\n城市=福州\r\n今天情况=多云\r\n"
                   "今天度数=8°C~18°C\r\n明天情况=小雨\r\n后天情况=晴\r\n");
    ProgramOptions options;
    options.environment = {{"DISPLAY", ""}, {"XDG_CURRENT_DESKTOP", ""}};
    options.timeout = 120s;
    const ProgramRun run = RunProgram(Composer(), {}, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u);
    EXPECT_NE(run.errorTexts.front().find("mivo.bmp"), std::string::npos) << run.errorTexts.front();
    const auto recorded = RecordedByTheFetcher();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1], "福州");
    const std::string log = ReadBytes(tree_ / "data" / "mivo.log");
    EXPECT_EQ(log.find("was ended"), std::string::npos) << log;
}

// The fetcher started first is still waited for: this one writes its forecast only after half a
// second, and the panel is drawn from it, over the background, as before.
TEST_F(EndToEnd, PanelOfAFetcherStartedFirstIsDrawnOverTheBackground) {
    constexpr Color kBackground{10, 120, 90};
    UseFlatPictures();
    UseRecordingFetcher();
    WritePicture(tree_ / "desk" / "flat.png", 64, 36, kBackground);
    WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=slow\r\n");
    WriteUtf16Text(tree_ / "forecast.ini",
                   "[mivo]\r\n今天=14日（今天）\r\n城市=福州\r\n今天情况=多云\r\n"
                   "今天度数=8°C~18°C\r\n明天情况=小雨\r\n后天情况=晴\r\n");
    BrowserStandIn browser;
    RunComposer(FixturePage());
    const auto recorded = RecordedByTheFetcher();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1], "slow");
    const Wallpaper saved = Saved();
    const auto place = Place(saved, 0);
    EXPECT_EQ(saved.At(place.x, place.y), kPanel);
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 5, kToday));
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 63, kTomorrow));
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 121, kDayAfter));
    EXPECT_GT(TextPixels(saved, place.text), 50);
    EXPECT_EQ(saved.At(place.x - 2, place.y + 30), kBackground);
    EXPECT_EQ(saved.At(5, 500), kBackground);
    EXPECT_EQ(browser.OpenedAddresses(0), HelpPages(0));
}

TEST_F(EndToEnd, UnknownCityLeavesNoWeatherFileNotEvenTheOldOne) {
    UseFlatPictures();
    WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=火星\r\n");
    WriteUtf16Text(
        tree_ / "data" / "mivoweather.ini",
        "[mivo]\r\n今天=14日（今天）\r\n今天情况=多云\r\n明天情况=小雨\r\n后天情况=晴\r\n");
    BrowserStandIn browser;
    RunComposer(FixturePage());
    EXPECT_FALSE(std::filesystem::exists(tree_ / "data" / "mivoweather.ini"));
    ExpectNoPanelAndOneHelpPage(browser);
    // Both programs' lines in the log, the fetcher's first: it ends before the composer.
    const std::string log = ReadBytes(tree_ / "data" / "mivo.log");
    const auto fetcher = log.find("city 火星; not in the station list;");
    const auto composer = log.find("weather: help page opened: no forecast;");
    EXPECT_NE(fetcher, std::string::npos) << log;
    EXPECT_NE(composer, std::string::npos) << log;
    EXPECT_LT(fetcher, composer) << log;
}

// Quiet mode: no browser opens on a customer's screen; the log says why it would have.
TEST_F(EndToEnd, QuietModeOpensNoHelpPageAndTheLogSaysWhy) {
    UseFlatPictures();
    WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=火星\r\n错误提示=0\r\n");
    BrowserStandIn browser;
    RunComposer(FixturePage());
    EXPECT_EQ(browser.OpenedAddresses(0), HelpPages(0));
    const std::string log = ReadBytes(tree_ / "data" / "mivo.log");
    EXPECT_NE(log.find("weather: no help page (quiet mode): no forecast;"), std::string::npos)
        << log;
}

// A site that answers late holds nothing back: the wallpaper is applied without the panel after a
// few seconds, then, once the forecast has come, with it; the log says both. A site that fails
// late leaves the first wallpaper as it is.
TEST_F(EndToEnd, ASlowSiteGetsTheWallpaperFirstAndThePanelWhenTheForecastComes) {
    UseFlatPictures();
    // The failing site first: the answered forecast would be kept and stand in for it.
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers);
        std::filesystem::remove(tree_ / "data" / "mivo.bmp");
        std::filesystem::remove(tree_ / "data" / "mivo.log");
        ServerAnswer answer;
        answer.body = FixturePage();
        if (!answers) answer.status = "500 Internal Server Error";
        answer.delay = 8s;
        // Quiet, as the starter kit ships: the failing fetcher's box would wait for somebody.
        WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=福州\r\n错误提示=0\r\n");
        ForecastServer server(answer);
        std::atomic<bool> done = false;
        ProgramRun run;
        std::thread composer([&] {
            run = RunProgram(Composer(), {}, ComposerOptions(server));
            done = true;
        });
        // The first wallpaper, as the customer sees it while the site is silent.
        const auto bmp = tree_ / "data" / "mivo.bmp";
        std::string first;
        while (!done && first.empty()) {
            std::this_thread::sleep_for(50ms);
            std::error_code error;
            if (std::filesystem::exists(bmp, error)) first = ReadBytes(bmp);
        }
        const bool firstBeforeTheEnd = !first.empty();
        composer.join();
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        ASSERT_TRUE(firstBeforeTheEnd) << "no wallpaper while the forecast was awaited";
        EXPECT_GE(run.elapsed, 8s);
        WriteBytes(temp_ / "first.bmp", first);
        const Wallpaper early(temp_ / "first.bmp");
        const auto place = Place(early, 0);
        EXPECT_EQ(early.At(place.x + 2, place.y + 2), kWhite);

        const Wallpaper saved = Saved();
        const std::string log = ReadBytes(tree_ / "data" / "mivo.log");
        EXPECT_NE(log.find("; wallpaper applied without the forecast after 3 s: the fetcher had "
                           "not ended"),
                  std::string::npos)
            << log;
        if (answers) {
            EXPECT_EQ(saved.At(place.x + 2, place.y + 2), kPanel);
            EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 5, kToday));
            EXPECT_NE(log.find("; forecast added and the wallpaper applied again"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(saved.At(place.x + 2, place.y + 2), kWhite);
            EXPECT_NE(log.find("; no forecast came to add to the wallpaper"), std::string::npos)
                << log;
        }
    }
}

#ifdef _WIN32
// The fetcher's box, found by its title and its program: a box of this tree's wmivo.
struct FetcherBox {
    std::filesystem::path program;
    HWND window = nullptr;
};

BOOL CALLBACK FindFetcherBox(HWND window, LPARAM parameter) {
    auto& box = *reinterpret_cast<FetcherBox*>(parameter);
    wchar_t className[16] = {};
    wchar_t caption[16] = {};
    GetClassNameW(window, className, 16);
    GetWindowTextW(window, caption, 16);
    if (wcscmp(className, L"#32770") != 0 || wcscmp(caption, L"wmivo") != 0 ||
        !IsWindowVisible(window)) {
        return TRUE;
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner);
    if (process == nullptr) return TRUE;
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != FALSE;
    CloseHandle(process);
    std::error_code error;
    if (!named || !std::filesystem::equivalent(image, box.program, error)) return TRUE;
    box.window = window;
    return FALSE;
}

// Boxes on while testing (错误提示=1) and a failing site: the fetcher's box for the operator stays
// open on the customer's screen, and the wallpaper does not wait for it. It is applied without
// the panel within seconds while the box is open; closed, the fetcher ends with nothing to add.
TEST_F(EndToEnd, TheFetchersOpenBoxDoesNotHoldTheWallpaperBack) {
    UseFlatPictures();
    WriteUtf16Text(tree_ / "data" / "mivo.ini", "[mivo]\r\n城市=福州\r\n错误提示=1\r\n");
    BrowserStandIn browser;
    ServerAnswer answer;
    answer.body = FixturePage();
    answer.status = "500 Internal Server Error";
    ForecastServer server(answer);
    std::atomic<bool> done = false;
    ProgramRun run;
    const auto started = std::chrono::steady_clock::now();
    std::thread composer([&] {
        run = RunProgram(Composer(), {}, ComposerOptions(server));
        done = true;
    });
    FetcherBox box{composer::FetcherProgram(tree_)};
    const auto bmp = tree_ / "data" / "mivo.bmp";
    bool wallpaperWhileTheBoxIsOpen = false;
    std::chrono::steady_clock::duration untilTheWallpaper{};
    while (!done && std::chrono::steady_clock::now() - started < 60s) {
        std::this_thread::sleep_for(50ms);
        if (box.window == nullptr) EnumWindows(FindFetcherBox, reinterpret_cast<LPARAM>(&box));
        std::error_code error;
        if (box.window != nullptr && std::filesystem::exists(bmp, error)) {
            untilTheWallpaper = std::chrono::steady_clock::now() - started;
            wallpaperWhileTheBoxIsOpen = IsWindowVisible(box.window) != FALSE;
            break;
        }
    }
    // Closed as the operator would: the fetcher goes on to its help page and ends.
    if (box.window != nullptr) PostMessageW(box.window, WM_COMMAND, IDOK, 0);
    composer.join();
    ASSERT_NE(box.window, nullptr) << "the fetcher showed no box";
    EXPECT_TRUE(wallpaperWhileTheBoxIsOpen) << "no wallpaper while the box was open";
    EXPECT_LT(untilTheWallpaper, 15s);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;

    const Wallpaper saved = Saved();
    const auto place = Place(saved, 0);
    EXPECT_EQ(saved.At(place.x + 2, place.y + 2), kWhite);
    const std::string log = ReadBytes(tree_ / "data" / "mivo.log");
    EXPECT_NE(log.find("; wallpaper applied without the forecast after 3 s: the fetcher had "
                       "not ended"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("; no forecast came to add to the wallpaper"), std::string::npos) << log;
    EXPECT_EQ(browser.OpenedAddresses(1), HelpPages(1));
}
#endif

TEST_F(EndToEnd, PageWithoutAForecastGivesAnEmptyTodayAndNoPanel) {
    UseFlatPictures();
    BrowserStandIn browser;
    RunComposer("<html><body>维护中</body></html>");
    EXPECT_TRUE(std::filesystem::exists(tree_ / "data" / "mivoweather.ini"));
    ExpectNoPanelAndOneHelpPage(browser);
}

// The site failing later the same day: the forecast fetched earlier is drawn, no help page.
TEST_F(EndToEnd, ForecastFetchedEarlierTodayIsDrawnWhenTheSiteFails) {
    UseFlatPictures();
    RunComposer(FixturePage());
    BrowserStandIn browser;
    RunComposer("<html><body>维护中</body></html>");
    const Wallpaper saved = Saved();
    const auto place = Place(saved, 0);
    EXPECT_EQ(saved.At(place.x, place.y), kPanel);
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 5, kToday));
    EXPECT_EQ(browser.OpenedAddresses(0), HelpPages(0));
}

TEST_F(EndToEnd, MissingPictureForTodayLeavesTheBackgroundAlone) {
    UseFlatPictures();
    std::filesystem::remove(tree_ / "weatherpic" / PathFromUtf8("多云.png"));
    BrowserStandIn browser;
    RunComposer(FixturePage());
    const Wallpaper saved = Saved();
    const auto place = Place(saved, 0);
    EXPECT_EQ(saved.At(place.x + 22, place.y + 8), kPanel);
    EXPECT_EQ(TextPixels(saved, place.text), 0);
    EXPECT_FALSE(PictureAt(saved, place.x + 20, place.y + 63, kTomorrow));
    EXPECT_EQ(browser.OpenedAddresses(1), HelpPages(1));
}

TEST_F(EndToEnd, MissingPicturesForTheLaterDaysOpenTheHelpPageTwiceAndTheTextIsDrawn) {
    UseFlatPictures();
    std::filesystem::remove(tree_ / "weatherpic" / PathFromUtf8("小雨.png"));
    std::filesystem::remove(tree_ / "weatherpic" / PathFromUtf8("晴.png"));
    BrowserStandIn browser;
    RunComposer(FixturePage());
    const Wallpaper saved = Saved();
    const auto place = Place(saved, 0);
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 5, kToday));
    EXPECT_EQ(saved.At(place.x + 22, place.y + 66), kPanel);
    EXPECT_EQ(saved.At(place.x + 22, place.y + 124), kPanel);
    EXPECT_GT(TextPixels(saved, place.text), 100);
    EXPECT_EQ(browser.OpenedAddresses(2), HelpPages(2));
}

TEST_F(EndToEnd, FetcherThatCannotStartOpensTheHelpPage) {
    UseFlatPictures();
    std::filesystem::remove(composer::FetcherProgram(tree_));
    WriteUtf16Text(tree_ / "data" / "mivoweather.ini", "[mivo]\r\n今天=14日（今天）\r\n");
    BrowserStandIn browser;
    RunComposer(FixturePage());
    EXPECT_FALSE(std::filesystem::exists(tree_ / "data" / "mivoweather.ini"));
    ExpectNoPanelAndOneHelpPage(browser);
}

TEST_F(EndToEnd, ConditionTextThatLeavesThePictureFolderOpensNoFile) {
    UseFlatPictures();
    // Pictures the page's texts would reach if they were taken as paths.
    WritePicture(tree_ / "secret.png", kPictureSize, kPictureSize, kOutside);
    WritePicture(tree_ / "data" / "secret.png", kPictureSize, kPictureSize, kOutside);
    std::string page = Replaced(FixturePage(), "多云", "../secret");
    page = Replaced(page, "小雨", "..\\data\\secret");
    BrowserStandIn browser;
    RunComposer(page);
    ExpectTheBackgroundAlone(browser);
}

// A page of the weather website as it is today, without marker lines: the forecast list. Today is
// "阴转多云", tomorrow "小雨转中雨", the day after "晴".
TEST_F(EndToEnd, ForecastListWithAChangeOfWeatherDrawnWithTheFirstWeathersPicture) {
    UseFlatPictures();
    // The demo kit's pictures of the first weathers go, 小雨's stays.
    for (const char* name : {"阴.png", "多云.png"}) {
        std::filesystem::remove(tree_ / "weatherpic" / PathFromUtf8(name));
    }
    const std::string page = ReadBytes(TestDataFile("fixtures/list_layout.html"));
    {
        // No picture for 阴 either: today's condition picture is missing.
        BrowserStandIn browser;
        RunComposer(page);
        ExpectTheBackgroundAlone(browser);
    }
    WritePicture(tree_ / "weatherpic" / PathFromUtf8("阴.png"), kPictureSize, kPictureSize, kToday);
    BrowserStandIn browser;
    RunComposer(page);
    const Wallpaper saved = Saved();
    const auto place = Place(saved, 0);
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 5, kToday));
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 63, kTomorrow));
    EXPECT_TRUE(PictureAt(saved, place.x + 20, place.y + 121, kDayAfter));
    EXPECT_GT(TextPixels(saved, place.text), 100);
    EXPECT_EQ(browser.OpenedAddresses(0), HelpPages(0));
}

// The installed demo kit as it is: its pictures are named after the texts the page holds.
TEST_F(EndToEnd, DemoKitPicturesMakeAPanelWithoutTheHelpPage) {
    BrowserStandIn browser;
    RunComposer(FixturePage());
    const Wallpaper saved = Saved();
    const auto bk = platform::Picture::Load(tree_ / "weatherpic" / "bk.png");
    const auto place = composer::PlaceWeatherPanel({0, 0, saved.Width(), saved.Height()}, 0,
                                                   bk.Width(), bk.Height());
    // The kit's translucent plate, blended over the white canvas: bluish grey.
    const Color plate = saved.At(place.text.right + 2, place.y + 30);
    EXPECT_LT(plate.red, 160);
    EXPECT_GT(plate.blue, plate.red + 15);
    EXPECT_EQ(saved.At(place.x - 2, place.y + 30), kWhite);
    EXPECT_EQ(browser.OpenedAddresses(0), HelpPages(0));
}

TEST(DemoKit, HoldsAPictureForEveryConditionOfTheWeatherWebsite) {
    const auto pictures = TestDataFile("installed") / "weatherpic";
    const std::array conditions = {"晴",           "多云",
                                   "阴",           "阵雨",
                                   "雷阵雨",       "雷阵雨伴有冰雹",
                                   "雨夹雪",       "小雨",
                                   "中雨",         "大雨",
                                   "暴雨",         "大暴雨",
                                   "特大暴雨",     "阵雪",
                                   "小雪",         "中雪",
                                   "大雪",         "暴雪",
                                   "雾",           "冻雨",
                                   "沙尘暴",       "小到中雨",
                                   "中到大雨",     "大到暴雨",
                                   "暴雨到大暴雨", "大暴雨到特大暴雨",
                                   "小到中雪",     "中到大雪",
                                   "大到暴雪",     "浮尘",
                                   "扬沙",         "强沙尘暴",
                                   "霾",           "无图"};
    for (const std::string condition : conditions) {
        const auto picture = platform::Picture::Load(pictures / PathFromUtf8(condition + ".png"));
        EXPECT_EQ(picture.Width(), 48) << condition;
        EXPECT_EQ(picture.Height(), 48) << condition;
    }
    const auto background = platform::Picture::Load(pictures / "bk.png");
    EXPECT_EQ(background.Width(), 240);
    EXPECT_EQ(background.Height(), 180);
}

}  // namespace
}  // namespace mivo::test
