#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/settings.hpp"
#include "composer/weather_panel.hpp"
#include "platform/profile.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using platform::Color;
using test::Rgba;
namespace key = weather_key;

// Both the colour of a fresh canvas and the colour of the forecast's text, so a white pixel means
// text only where the dark panel lies beneath.
constexpr Color kWhite{255, 255, 255};
// Dark in all three channels, the highest being 60, so the panel stays far below the 160 at which
// TextPixels starts to count.
constexpr Color kPanel{30, 40, 60};
// Each condition picture is one flat colour, so where it was drawn shows in the pixels.
const std::map<std::string, Color> kPictureColours = {
    {"多云", {200, 0, 0}}, {"小雨", {0, 160, 0}}, {"晴", {0, 0, 220}}, {"无图", {200, 0, 200}}};
// Small enough that the three pictures do not touch: they start 5, 63 and 121 below the panel's
// top, so the first ends at 45, well before the second.
constexpr int kPictureSize = 40;

using Values = std::map<std::string_view, std::string>;

// Returned by value, so a test can blank, erase or replace entries in its own copy before writing
// it. The map's keys are views and do not own their names; the values are owned strings.
Values FullForecast() {
    return {{key::Today, "15日（今天）"},     {key::City, "福州"},
            {key::TodayCondition, "多云"},    {key::TodayTemperature, "8°C~18°C"},
            {key::TodayWind, "3-4级"},        {key::Tomorrow, "16日（明天）"},
            {key::TomorrowCondition, "小雨"}, {key::TomorrowTemperature, "11°C~17°C"},
            {key::TomorrowWind, "微风"},      {key::DayAfter, "17日（后天）"},
            {key::DayAfterCondition, "晴"},   {key::DayAfterTemperature, "9°C~20°C"},
            {key::DayAfterWind, "微风"}};
}

// Googletest makes a new fixture object for each test, so folder, canvas, text buffer and counter
// start fresh there, but not between the passes of a loop inside a test.
class WeatherPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Creates the program folder along with data, which has to exist before a weather file is
        // written or a fetcher is copied into it.
        std::filesystem::create_directories(exe_ / "data");
        std::filesystem::create_directories(Pictures());
        WritePicture("bk", 200, 180, kPanel);
        // The colour table doubles as the list of pictures on disk: a condition outside it has no
        // picture unless the test writes one itself.
        for (const auto& [name, colour] : kPictureColours) {
            WritePicture(name, kPictureSize, kPictureSize, colour);
        }
    }

    std::filesystem::path Pictures() const { return exe_ / "weatherpic"; }

    // The name goes in without its extension; an empty name therefore gives a file called just
    // ".png", which two tests make use of.
    void WritePicture(const std::string& name, int width, int height, Color colour) const {
        test::WriteBytes(Pictures() / PathFromUtf8(name + ".png"),
                         test::PngBytes(width, height,
                                        test::Solid(Rgba{colour.red, colour.green, colour.blue})));
    }

    // Writes the entries it is given and removes none, so a test for an absent key has to erase it
    // from the map before its first write.
    void WriteWeather(const Values& values) const {
        platform::ProfileFile file(WeatherFile(exe_));
        for (const auto& [name, value] : values) file.WriteString(kWeatherSection, name, value);
    }

    // The callback captures this fixture, so a layer must not outlive the test. The fetcher's wait
    // limit is not set here and keeps its default; the test that needs a short one changes the
    // returned layer.
    WeatherLayer Layer(int noticePanelHeight = 0) {
        return WeatherLayer{.canvas = canvas_,
                            .screen = {0, 0, canvas_.Width(), canvas_.Height()},
                            .exePath = exe_,
                            .noticePanelHeight = noticePanelHeight,
                            .textBuffer = textBuffer_,
                            .font = {"", 9, false, kWhite},
                            .openHelpPage = [this] { ++helpPages_; }};
    }

    // The panel's place for the test's 200 x 180 background on the 1920-wide canvas.
    static WeatherPanelPlace Place(int noticePanelHeight = 0) {
        // With no notice panel this gives x = 1920 - 200 - 10 = 1710 and y = 40; a notice panel of
        // height 100 moves y to 2 * 100 + 40 = 240.
        return PlaceWeatherPanel({0, 0, 1920, 1080}, noticePanelHeight, 200, 180);
    }

    // True when the condition picture of that colour lies at (x, y): its left part is checked,
    // where the text's leading blanks leave it uncovered.
    bool PictureAt(int x, int y, Color colour) const {
        // Samples near the top, at the middle and near the bottom, so a picture shifted down or
        // cut short is noticed. For size 40 the rows are 1, 20 and 38.
        for (const int dy : {1, kPictureSize / 2, kPictureSize - 2}) {
            for (const int dx : {1, 8}) {
                if (!(canvas_.PixelAt(x + dx, y + dy) == colour)) return false;
            }
        }
        return true;
    }

    // Light pixels of text inside the rectangle, outside the given picture columns.
    int TextPixels(const platform::Rect& rect) const {
        int count = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left + kPictureSize; x < rect.right; ++x) {
                const Color pixel = canvas_.PixelAt(x, y);
                if (pixel.red > 160 && pixel.green > 160 && pixel.blue > 160) ++count;
            }
        }
        return count;
    }

    // True when the panel's background shows unchanged outside the text rectangle: nothing was
    // drawn beyond it.
    bool NothingOutsideTheTextRectangle(const WeatherPanelPlace& place) const {
        for (int y = place.y; y < place.y + 180; ++y) {
            for (int x = place.x; x < place.x + 200; ++x) {
                const bool inText = x >= place.text.left && x < place.text.right &&
                                    y >= place.text.top && y < place.text.bottom;
                if (!inText && !(canvas_.PixelAt(x, y) == kPanel)) return false;
            }
        }
        return true;
    }

    // Samples one pixel in 7 both ways to stay quick on a large canvas. A panel or a 40-pixel
    // picture cannot fall between the samples, though a single thin stroke could.
    bool CanvasUntouched() const {
        for (int y = 0; y < canvas_.Height(); y += 7) {
            for (int x = 0; x < canvas_.Width(); x += 7) {
                if (!(canvas_.PixelAt(x, y) == kWhite)) return false;
            }
        }
        return true;
    }

    // Has to be declared before exe_, whose initializer uses it: members are initialized in order
    // of declaration.
    test::TempDir temp_;
    // A program folder with a blank and Chinese in its name, as a café's may have.
    std::filesystem::path exe_ = temp_ / "网吧 mivo";
    platform::Canvas canvas_{1920, 1080};
    LayerText textBuffer_;
    int helpPages_ = 0;
};

// The blanks are part of the layout and differ by line: today's condition is indented by 13 like
// the headings, the later conditions and the wind lines by 11. The two empty lines between the
// days count towards the eleven.
TEST(WeatherText, ElevenLinesWithTheirRunsOfBlanks) {
    test::TempDir folder;
    platform::ProfileFile file(folder / "w.ini");
    for (const auto& [name, value] : FullForecast()) file.WriteString(kWeatherSection, name, value);
    const std::string b13(13, ' ');
    const std::string b11(11, ' ');
    EXPECT_EQ(WeatherText(WeatherFileReader(file.Path())),
              b13 + "15日（今天）      福州\r\n" +  //
                  b13 + "多云 8°C~18°C\r\n" +       //
                  b11 + "风力:3-4级\r\n" +          //
                  "\r\n" +                          //
                  b13 + "16日（明天）\r\n" +        //
                  b11 + "小雨 11°C~17°C\r\n" +      //
                  b11 + "风力:微风\r\n" +           //
                  "\r\n" +                          //
                  b13 + "17日（后天）\r\n" +        //
                  b11 + "晴 9°C~20°C\r\n" +         //
                  b11 + "风力:微风\r\n");

    // Missing keys leave their places empty; values are not trimmed.
    test::TempDir other;
    platform::ProfileFile sparse(other / "w.ini");
    sparse.WriteString(kWeatherSection, key::Today, "今天");
    const std::string text = WeatherText(WeatherFileReader(sparse.Path()));
    // The inner find locates the end of the first line and the outer one the end of the second, so
    // just two lines are compared. The six blanks before the city and the one before the
    // temperature remain although both values are missing.
    EXPECT_EQ(text.substr(0, text.find("\r\n", text.find("\r\n") + 2) + 2),
              b13 + "今天      \r\n" + b13 + " \r\n");
}

// Right and top margins are fixed while the notice panel's height counts twice: for 1366 wide and
// a 150 x 160 background, x = 1366 - 150 - 10 = 1206, y = 2 * 100 + 40 = 240, and the text ends at
// 240 + 160 = 400.
TEST(PlaceWeatherPanel, RightAlignedBelowTheNoticePanel) {
    const WeatherPanelPlace withoutNotice = PlaceWeatherPanel({0, 0, 1920, 1080}, 0, 200, 180);
    EXPECT_EQ(withoutNotice.x, 1710);
    EXPECT_EQ(withoutNotice.y, 40);
    EXPECT_EQ(withoutNotice.text.left, 1730);
    EXPECT_EQ(withoutNotice.text.top, 45);
    EXPECT_EQ(withoutNotice.text.right, 1900);
    EXPECT_EQ(withoutNotice.text.bottom, 220);
    const WeatherPanelPlace belowNotice = PlaceWeatherPanel({0, 0, 1366, 768}, 100, 150, 160);
    EXPECT_EQ(belowNotice.x, 1206);
    EXPECT_EQ(belowNotice.y, 240);
    EXPECT_EQ(belowNotice.text.bottom, 400);
}

// The program's path needs its quotes because the folder has a blank in its name. The city has
// none, so "福 州" reaches the fetcher as two arguments, which the layer test confirms with a real
// process.
TEST(FetcherCommandLine, QuotedFetcherThenTheCityUnquoted) {
    const std::filesystem::path exe = PathFromUtf8("/网吧 mivo");
    EXPECT_EQ(FetcherCommandLine(exe, "福 州"),
              "\"" + PathToUtf8(exe / "data" / FetcherProgram(exe).filename()) + "\" 福 州");
}

TEST_F(WeatherPanelTest, DrawsBackgroundThreePicturesAndTextBelowTheNoticePanel) {
    for (const int noticeHeight : {0, 100}) {
        SCOPED_TRACE(noticeHeight);
        // A fresh canvas for each height, since the first pass leaves a panel at y = 40 that would
        // still be there when the second one draws at 240.
        canvas_ = platform::Canvas(1920, 1080);
        WriteWeather(FullForecast());
        DrawForecast(Layer(noticeHeight));
        const auto place = Place(noticeHeight);
        EXPECT_EQ(place.y, 2 * noticeHeight + 40);
        EXPECT_EQ(canvas_.PixelAt(place.x + 2, place.y + 2), kPanel);
        EXPECT_EQ(canvas_.PixelAt(place.x - 1, place.y + 2), kWhite);
        EXPECT_TRUE(PictureAt(place.x + 20, place.y + 5, kPictureColours.at("多云")));
        EXPECT_TRUE(PictureAt(place.x + 20, place.y + 63, kPictureColours.at("小雨")));
        EXPECT_TRUE(PictureAt(place.x + 20, place.y + 121, kPictureColours.at("晴")));
        EXPECT_GT(TextPixels(place.text), 50);
        EXPECT_TRUE(NothingOutsideTheTextRectangle(place));
        // The text left in the shared buffer has to be exactly what WeatherText builds from the
        // same file, so wrapping or clipping on the canvas does not alter it.
        EXPECT_EQ(textBuffer_.Text(), WeatherText(WeatherFileReader(WeatherFile(exe_))));
    }
    EXPECT_EQ(helpPages_, 0);
}

// 文字大小: the panel is drawn at the text's scale, its background, pictures and places with it,
// so that each day's lines of text stay beside that day's picture, and none is cut off.
TEST_F(WeatherPanelTest, AScaledTextGetsAPanelScaledWithIt) {
    WriteWeather(FullForecast());
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        canvas_ = platform::Canvas(1920, 1080);
        WeatherLayer layer = Layer(100);
        layer.scale = scale;
        layer.font.pointSize = ScaledPointSize(9, scale);
        DrawForecast(layer);
        const auto length = [scale](int pixels) { return ScaledPanelLength(pixels, scale); };
        const auto place =
            PlaceWeatherPanel({0, 0, 1920, 1080}, 100, length(200), length(180), scale);
        EXPECT_EQ(place.x, 1920 - 10 - length(200));
        EXPECT_EQ(canvas_.PixelAt(place.x + 2, place.y + length(180) - 2), kPanel);
        EXPECT_EQ(canvas_.PixelAt(place.x - 1, place.y + 2), kWhite);
        const int tops[] = {5, 63, 121};
        const char* conditions[] = {"多云", "小雨", "晴"};
        for (int day = 0; day < 3; ++day) {
            SCOPED_TRACE(day);
            const int top = place.y + length(tops[day]);
            const int pictureX = place.x + length(20);
            EXPECT_TRUE(PictureAt(pictureX, top, kPictureColours.at(conditions[day])));
            // The picture has the scaled size: its colour still shows near its far corner.
            EXPECT_EQ(canvas_.PixelAt(pictureX + 2, top + length(kPictureSize) - 2),
                      kPictureColours.at(conditions[day]));
            // The day's three lines lie in its row, right of its picture.
            const platform::Rect row{pictureX + length(kPictureSize), top, place.text.right,
                                     top + length(58)};
            EXPECT_GT(TextPixels(row), 30 * scale * scale);
        }
    }
}

// Pictures and the weather file copied from a Windows PC, in Windows' cases: all found.
TEST_F(WeatherPanelTest, NamesAreFoundInAnyCase) {
    // From here on Pictures() names a folder that differs in case from the one on disk, so a
    // case-sensitive file system finds the pictures only if the lookup ignores case.
    std::filesystem::rename(Pictures(), exe_ / "WeatherPic");
    for (const auto& entry : std::filesystem::directory_iterator(exe_ / "WeatherPic")) {
        auto upper = entry.path();
        upper.replace_extension(".PNG");
        std::filesystem::rename(entry.path(), upper);
    }
    // The loop has already turned the extension into capitals, hence "bk.PNG" as the source. The
    // background thus tests a base name in another case, the conditions an extension.
    std::filesystem::rename(exe_ / "WeatherPic" / "bk.PNG", exe_ / "WeatherPic" / "BK.png");
    WriteWeather(FullForecast());
    // Has to follow WriteWeather, which creates the file under its usual name.
    std::filesystem::rename(exe_ / "data" / "mivoweather.ini", exe_ / "data" / "MivoWeather.INI");

    DrawForecast(Layer());
    const auto place = Place();
    EXPECT_EQ(canvas_.PixelAt(place.x + 2, place.y + 2), kPanel);
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 5, kPictureColours.at("多云")));
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 121, kPictureColours.at("晴")));
    EXPECT_EQ(helpPages_, 0);
}

// The forecast's text is drawn in the layer's whole font, whatever the layers before left.
TEST_F(WeatherPanelTest, TextIsDrawnInTheLayersWholeFont) {
    WriteWeather(FullForecast());
    for (const bool bold : {true, false}) {
        // Face, size, weight and colour all differ from the layer's font, so one that is not set
        // shows up. Both weights are tried because code that can switch bold on but not off would
        // pass with true alone.
        canvas_.CurrentFont() = {"Other", 14, !bold, Color{1, 2, 3}};
        WeatherLayer layer = Layer();
        layer.font = {"宋体", 9, bold, kWhite};
        DrawForecast(layer);
        EXPECT_EQ(canvas_.CurrentFont().face, "宋体");
        EXPECT_EQ(canvas_.CurrentFont().pointSize, 9);
        EXPECT_EQ(canvas_.CurrentFont().color, kWhite);
        EXPECT_EQ(canvas_.CurrentFont().bold, bold);
    }
}

// The missing file comes first because the second pass creates it. A file with an empty heading
// has to behave like no file at all, even though its other entries are complete.
TEST_F(WeatherPanelTest, WithoutTodaysHeadingOnlyTheHelpPage) {
    for (const bool fileExists : {false, true}) {
        SCOPED_TRACE(fileExists);
        if (fileExists) {
            Values values = FullForecast();
            values[key::Today] = "";
            WriteWeather(values);
        }
        helpPages_ = 0;
        DrawForecast(Layer());
        EXPECT_EQ(helpPages_, 1);
        EXPECT_TRUE(CanvasUntouched());
        EXPECT_EQ(textBuffer_.Text(), "mmo1");
    }
}

// Today's picture decides about the rest: without it the drawing stops after the background, so
// neither the later pictures nor the text appear, although tomorrow's picture exists.
TEST_F(WeatherPanelTest, WithoutTodaysPictureTheBackgroundAlone) {
    Values values = FullForecast();
    values[key::TodayCondition] = "冻雨";  // no such picture in the folder
    WriteWeather(values);
    DrawForecast(Layer());
    EXPECT_EQ(helpPages_, 1);
    const auto place = Place();
    EXPECT_EQ(canvas_.PixelAt(place.x + 2, place.y + 2), kPanel);
    EXPECT_EQ(TextPixels(place.text), 0);
    EXPECT_FALSE(PictureAt(place.x + 20, place.y + 63, kPictureColours.at("小雨")));
}

// Unlike today's, a missing later picture does not stop the drawing. Two missing ones make two
// help page calls, while today's picture and the text still appear. The sampled points lie 2 right
// and 3 down inside the places left empty.
TEST_F(WeatherPanelTest, EachMissingLaterPictureOpensTheHelpPageAndTheRestIsDrawn) {
    Values values = FullForecast();
    values[key::TomorrowCondition] = "冻雨";
    values[key::DayAfterCondition] = "浮尘";
    WriteWeather(values);
    DrawForecast(Layer());
    EXPECT_EQ(helpPages_, 2);
    const auto place = Place();
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 5, kPictureColours.at("多云")));
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 66), kPanel);
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 124), kPanel);
    EXPECT_GT(TextPixels(place.text), 50);
}

TEST_F(WeatherPanelTest, AChangeOfWeatherWithoutAPictureOfItsOwnUsesTheFirstWeathers) {
    // Given the colour of 晴, so tomorrow's pixels tell whether the full name was tried first: blue
    // means its own picture, green would mean 小雨's.
    WritePicture("小雨转晴", kPictureSize, kPictureSize, kPictureColours.at("晴"));
    Values values = FullForecast();
    values[key::TodayCondition] = "多云转小雨";   // no picture of its own: 多云's
    values[key::TomorrowCondition] = "小雨转晴";  // a picture of its own wins
    values[key::DayAfterCondition] = "冻雨转晴";  // neither 冻雨转晴 nor 冻雨: missing
    // Short temperatures, so that no line wraps over the pictures' left part.
    values[key::TodayTemperature] = values[key::TomorrowTemperature] = "1°C";
    WriteWeather(values);
    DrawForecast(Layer());
    EXPECT_EQ(helpPages_, 1);
    const auto place = Place();
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 5, kPictureColours.at("多云")));
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 63, kPictureColours.at("晴")));
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 124), kPanel);
    // The text keeps the whole condition.
    EXPECT_NE(textBuffer_.Text().find("多云转小雨 1°C"), std::string::npos) << textBuffer_.Text();

    // Nothing before "转" names no picture; neither does a first weather that is a path.
    for (const char* condition : {"转晴", "../secret转晴"}) {
        test::WriteBytes(exe_ / "secret.png", test::PngBytes(kPictureSize, kPictureSize,
                                                             test::Solid(Rgba{255, 255, 0})));
        // With this file present, an empty part before "转" would find a picture if it were looked
        // up, so the missing picture below shows that it is not.
        WritePicture("", kPictureSize, kPictureSize, kPictureColours.at("晴"));
        values[key::TodayCondition] = condition;
        WriteWeather(values);
        helpPages_ = 0;
        canvas_ = platform::Canvas(1920, 1080);
        DrawForecast(Layer());
        // One call, not two, although the day after still has no picture: today's missing picture
        // ends the drawing before that day is reached.
        EXPECT_EQ(helpPages_, 1) << condition;
        EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 8), kPanel) << condition;
    }
}

// An absent key and an empty value take different paths: the first falls back to 无图, drawn in its
// own colour, while the second is used as a name. The single help page call comes from tomorrow's
// empty value.
TEST_F(WeatherPanelTest, AbsentConditionUsesTheNoPicturePictureButAnEmptyOneDoesNot) {
    Values values = FullForecast();
    values.erase(key::TodayCondition);
    values[key::TomorrowCondition] = "";  // looks for ".png", which is not there
    WriteWeather(values);
    DrawForecast(Layer());
    EXPECT_EQ(helpPages_, 1);
    const auto place = Place();
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 5, kPictureColours.at("无图")));
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 66), kPanel);
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 121, kPictureColours.at("晴")));
}

// The counterpart to the test before: an empty value is an ordinary file name once ".png" exists,
// so nothing is missing and no help page opens.
TEST_F(WeatherPanelTest, EmptyConditionDrawsThePictureNamedDotPngWhenThereIsOne) {
    WritePicture("", kPictureSize, kPictureSize, kPictureColours.at("晴"));
    Values values = FullForecast();
    values[key::TomorrowCondition] = "";
    WriteWeather(values);
    DrawForecast(Layer());
    EXPECT_EQ(helpPages_, 0);
    EXPECT_TRUE(PictureAt(Place().x + 20, Place().y + 63, kPictureColours.at("晴")));
}

TEST_F(WeatherPanelTest, ConditionThatIsNotAPlainFileNameOpensNoFileOutsideThePictures) {
    // Pictures that a path out of weatherpic/ would reach.
    test::WriteBytes(exe_ / "secret.png",
                     test::PngBytes(kPictureSize, kPictureSize, test::Solid(Rgba{255, 255, 0})));
    test::WriteBytes(exe_ / "data" / "secret.png",
                     test::PngBytes(kPictureSize, kPictureSize, test::Solid(Rgba{255, 255, 0})));
    // Both targets exist as yellow pictures, so bare panel at those places means the names were
    // refused, not that a file was lacking.
    Values values = FullForecast();
    values[key::TomorrowCondition] = "../secret";
    values[key::DayAfterCondition] = "..\\data\\secret";
    WriteWeather(values);
    DrawForecast(Layer());
    EXPECT_EQ(helpPages_, 2);
    const auto place = Place();
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 66), kPanel);
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 124), kPanel);

    helpPages_ = 0;
    // Tested separately because joining a folder with a full path using std::filesystem drops the
    // folder, which would lead straight to the yellow picture. As today's condition it ends the
    // drawing, hence one help page call instead of two.
    values[key::TodayCondition] = PathToUtf8(exe_ / "secret");  // a full path
    WriteWeather(values);
    canvas_ = platform::Canvas(1920, 1080);
    DrawForecast(Layer());
    EXPECT_EQ(helpPages_, 1);
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 8), kPanel);
}

// The panel's background, missing or damaged, costs the panel and nothing else; each says which.
TEST_F(WeatherPanelTest, MissingOrDamagedBackgroundCostsOnlyThePanel) {
    WriteWeather(FullForecast());
    std::filesystem::remove(Pictures() / "bk.png");
    std::string outcome;
    EXPECT_NO_THROW(outcome = DrawForecast(Layer()));
    EXPECT_EQ(outcome, "no panel, help page opened: weatherpic/bk.png is missing");
    EXPECT_EQ(helpPages_, 1);
    EXPECT_TRUE(CanvasUntouched());

    test::WriteBytes(Pictures() / "bk.png", "a text file with a picture's name");
    EXPECT_NO_THROW(outcome = DrawForecast(Layer()));
    EXPECT_TRUE(
        outcome.starts_with("no panel, help page opened: weatherpic/bk.png cannot be read ("))
        << outcome;
    EXPECT_NE(outcome.find("bk.png\": "), std::string::npos) << outcome;  // the decoder's reason
    EXPECT_EQ(helpPages_, 2);
    EXPECT_TRUE(CanvasUntouched());
}

// A damaged condition picture leaves its own place empty; the rest of the panel is drawn.
TEST_F(WeatherPanelTest, DamagedConditionPictureLeavesItsPlaceEmpty) {
    WriteWeather(FullForecast());
    test::WriteBytes(Pictures() / PathFromUtf8("小雨.png"),
                     std::string("\x89PNG\r\n\x1a\n", 8) + "cut short");
    const std::string outcome = DrawForecast(Layer());
    EXPECT_TRUE(
        outcome.starts_with("panel drawn, help page opened: weatherpic/小雨.png cannot be read"))
        << outcome;
    EXPECT_EQ(helpPages_, 1);
    const auto place = Place();
    EXPECT_TRUE(PictureAt(place.x + 20, place.y + 5, kPictureColours.at("多云")));
    EXPECT_EQ(canvas_.PixelAt(place.x + 22, place.y + 66), kPanel);
    EXPECT_GT(TextPixels(place.text), 50);
}

// The layer with a stand-in fetcher: the recording child, put where the fetcher belongs. It
// writes no weather file, so every run ends with the help page.
// The warnings' band, drawn under the panel with "天气预警=1".
class WarningBandTest : public WeatherPanelTest {
  protected:
    void WriteWarnings(const std::vector<std::pair<std::string, std::string>>& entries) const {
        platform::ProfileFile file(WeatherFile(exe_));
        for (const auto& [name, value] : entries) file.WriteString(kWarningSection, name, value);
    }

    std::string Draw(bool warnings = true) {
        WriteWeather(FullForecast());
        WeatherLayer layer = Layer();
        layer.warnings = warnings;
        return DrawForecast(layer);
    }

    // The band's rectangle for lines lines under the test's panel.
    static platform::Rect Band(int lines) {
        const auto place = Place();
        return {place.x, place.y + 180 + 4, place.x + 200, place.y + 180 + 4 + lines * 16 + 8};
    }

    // Pixels of the band that are neither its fill nor near the text colour: none for a band
    // drawn whole in its colours. And the count of text pixels.
    void ExpectBand(const platform::Rect& band, Color fill, Color text) const {
        // Text pixels: near the text's colour, far from the fill's.
        const auto near = [](Color a, Color b) {
            return std::abs(a.red - b.red) + std::abs(a.green - b.green) +
                       std::abs(a.blue - b.blue) <
                   120;
        };
        int textPixels = 0;
        for (int y = band.top; y < band.bottom; ++y) {
            for (int x = band.left; x < band.right; ++x) {
                if (near(canvas_.PixelAt(x, y), text)) ++textPixels;
            }
        }
        EXPECT_GT(textPixels, 30) << "no text in the band";
        for (const int x : {band.left, band.left + 2, band.right - 1}) {
            EXPECT_EQ(canvas_.PixelAt(x, band.top), fill) << x;
            EXPECT_EQ(canvas_.PixelAt(x, band.bottom - 1), fill) << x;
        }
    }

    // Nothing but white around the panel and its band: from the panel's top to the canvas's
    // bottom, left of the panel and below the band.
    void ExpectNothingBeyond(const platform::Rect& band) const {
        const auto place = Place();
        for (int y = place.y; y < 1080; y += 2) {
            for (int x = 1400; x < 1920; x += 2) {
                const bool inPanel = x >= place.x && x < place.x + 200 && y < place.y + 180;
                const bool inBand =
                    x >= band.left && x < band.right && y >= band.top && y < band.bottom;
                if (inPanel || inBand) continue;
                if (!(canvas_.PixelAt(x, y) == kWhite)) {
                    ADD_FAILURE() << "drawn at " << x << "," << y;
                    return;
                }
            }
        }
    }
};

TEST_F(WarningBandTest, UnderThePanelInTheGravestLevelsColour) {
    WriteWarnings({{"条数", "2"},
                   {"类别1", "暴雨"},
                   {"颜色1", "蓝色"},
                   {"标题1", "福州市发布暴雨蓝色预警"},
                   {"解除1", "2099-12-16 06:00:00"},
                   {"类别2", "大风"},
                   {"颜色2", "红色"},
                   {"标题2", "福州市发布大风红色预警"},
                   {"解除2", "2099-12-16 06:00:00"}});
    const std::string outcome = Draw();
    EXPECT_EQ(outcome, "panel drawn, warnings drawn: 2 lines");
    ExpectBand(Band(2), {204, 0, 0}, kWhite);
    ExpectNothingBeyond(Band(2));
    // The panel itself is as it was.
    EXPECT_TRUE(NothingOutsideTheTextRectangle(Place()));
}

TEST_F(WarningBandTest, NothingWithoutTheKeyOrWithNoneInForce) {
    const std::vector<std::pair<std::string, std::string>> expired = {
        {"条数", "1"},
        {"颜色1", "红色"},
        {"标题1", "高温红色预警"},
        {"解除1", "2020-07-02 10:00:00"}};
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> section;
        bool key;
        const char* outcome;
    } cases[] = {
        {"no key",
         {{"条数", "1"}, {"颜色1", "红色"}, {"标题1", "大风红色预警"}},
         false,
         "panel drawn"},
        {"none", {{"条数", "0"}}, true, "panel drawn, no warning in force"},
        {"expired since the fetch", expired, true, "panel drawn, no warning in force"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        canvas_ = platform::Canvas(1920, 1080);
        std::filesystem::remove(WeatherFile(exe_));
        WriteWarnings(c.section);
        EXPECT_EQ(Draw(c.key), c.outcome);
        ExpectNothingBeyond({0, 0, 0, 0});
    }
}

TEST_F(WarningBandTest, UnknownWarningsShowAGreyBand) {
    for (const bool section : {true, false}) {
        SCOPED_TRACE(section ? "says unknown" : "no section");
        canvas_ = platform::Canvas(1920, 1080);
        std::filesystem::remove(WeatherFile(exe_));
        if (section) WriteWarnings({{"条数", "未知"}});
        EXPECT_EQ(Draw(), "panel drawn, warnings unknown");
        ExpectBand(Band(1), {96, 96, 96}, kWhite);
        ExpectNothingBeyond(Band(1));
    }
}

TEST_F(WarningBandTest, LongAndHostileTitlesStayInsideTheBand) {
    std::string longTitle;
    for (int i = 0; i < 2000; ++i) longTitle += "雨";
    WriteWarnings({{"条数", "3"},
                   {"颜色1", "黄色"},
                   {"标题1", longTitle},
                   {"颜色2", "黄色"},
                   {"标题2", "<b>..\\..\\x</b> %s %n"},
                   {"颜色3", "蓝色"},
                   {"标题3", "第三条"}});
    EXPECT_EQ(Draw(), "panel drawn, warnings drawn: 3 lines");
    ExpectBand(Band(3), {255, 204, 0}, {0, 0, 0});
    ExpectNothingBeyond(Band(3));
}

class WeatherLayerTest : public WeatherPanelTest {
  protected:
    // Checks that the file exists, since a later check that it is gone would otherwise prove
    // nothing. A failed ASSERT leaves this helper but not the test that called it.
    void WriteOldForecast() const {
        WriteWeather(FullForecast());
        ASSERT_TRUE(std::filesystem::exists(WeatherFile(exe_)));
    }
    void InstallStandInFetcher() const {
        std::filesystem::copy_file(test::TestProgram("mivo_weather_child"), FetcherProgram(exe_));
    }
    // Gives an empty list when there is no record, which the tests read as a fetcher that did not
    // run or has not finished.
    std::vector<std::string> Recorded() const {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(exe_ / "recorded.txt")) return lines;
        std::istringstream text(test::ReadBytes(exe_ / "recorded.txt"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(WeatherLayerTest, DeletesTheOldForecastThenRunsTheFetcherInTheProgramFolder) {
    WriteOldForecast();
    InstallStandInFetcher();
    DrawWeatherLayer(Layer(), "福 州");
    const auto recorded = Recorded();
    // Guards the indexing below: one line for the working folder and one for each of the two
    // arguments.
    ASSERT_EQ(recorded.size(), 3u) << "the fetcher did not run";
    // The canonical form resolves symbolic links, which a temporary folder's path may contain, so
    // it can be compared with the folder the child reports.
    EXPECT_EQ(PathFromUtf8(recorded[0]), std::filesystem::canonical(exe_));
    EXPECT_EQ(recorded[1], "福");  // the city goes unquoted, so a blank splits it
    EXPECT_EQ(recorded[2], "州");
    EXPECT_FALSE(std::filesystem::exists(WeatherFile(exe_)));
    EXPECT_EQ(helpPages_, 1);
    EXPECT_TRUE(CanvasUntouched());
}

TEST_F(WeatherLayerTest, FetcherThatCannotStartLeavesNoForecast) {
    WriteOldForecast();
    DrawWeatherLayer(Layer(), "福州");
    EXPECT_FALSE(std::filesystem::exists(WeatherFile(exe_)));
    EXPECT_EQ(helpPages_, 1);
    EXPECT_TRUE(CanvasUntouched());
}

// No station's name starts with "-" or "/": such a "city" would be one of the fetcher's switches,
// which shows a box and waits. The fetcher is not started; the old forecast goes and the help page
// opens, as for any city without a forecast.
TEST_F(WeatherLayerTest, ACityThatLooksLikeASwitchStartsNoFetcher) {
    for (const char* city : {"/?", "--version", "-x", "/help"}) {
        SCOPED_TRACE(city);
        helpPages_ = 0;
        WriteOldForecast();
        InstallStandInFetcher();
        const std::string outcome = DrawWeatherLayer(Layer(), city);
        EXPECT_TRUE(Recorded().empty());
        EXPECT_FALSE(std::filesystem::exists(WeatherFile(exe_)));
        EXPECT_EQ(helpPages_, 1);
        EXPECT_TRUE(CanvasUntouched());
        // The outcome joins two reports with a semicolon: why the fetcher was not started, then
        // why the help page opened.
        EXPECT_EQ(outcome, "city \"" + std::string(city) +
                               "\" is no station's name, the fetcher was not started; help page "
                               "opened: no forecast");
        std::filesystem::remove(FetcherProgram(exe_));
    }
}

// A fetcher that does not end is waited for up to a limit; then the wallpaper goes on without a
// forecast, and what the fetcher writes later is not read.
TEST_F(WeatherLayerTest, AFetcherThatDoesNotEndIsWaitedForUpToALimit) {
    InstallStandInFetcher();
    WeatherLayer layer = Layer();
    layer.fetcherWaitLimit = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    const std::string outcome = DrawWeatherLayer(layer, "hang");
    // Allows far more than the 300 ms limit so that a busy machine does not fail the test. A
    // steady clock is used because changes to the system time do not affect it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(outcome, "help page opened: the fetcher did not end within 300 ms");
    EXPECT_EQ(helpPages_, 1);
    EXPECT_TRUE(CanvasUntouched());
    // The stand-in has not written its record yet; it ends by itself before its folder goes.
    EXPECT_TRUE(Recorded().empty());
    // Without this wait the fixture's folder could be removed while the child still runs in it.
    std::this_thread::sleep_for(std::chrono::seconds(4));
}

// An empty city ends the layer before its first step. The old forecast therefore stays on disk,
// unlike with a refused city, yet it is not drawn and no help page opens.
TEST_F(WeatherLayerTest, WithoutACityNothingHappens) {
    WriteOldForecast();
    InstallStandInFetcher();
    DrawWeatherLayer(Layer(), "");
    EXPECT_TRUE(std::filesystem::exists(WeatherFile(exe_)));
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(helpPages_, 0);
    EXPECT_TRUE(CanvasUntouched());
}

}  // namespace
}  // namespace mivo::composer
