// The settings file (composer/settings): its keys, their defaults, the flag rule, and the error
// when it can't be written.
#include <gtest/gtest.h>

#include <string>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/settings.hpp"
#include "platform/profile.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using test::TempDir;

// A flag is true when the whole text is one integer other than zero, with an optional sign or a
// 0x, 0X or $ prefix. Text that is only partly a number counts as false instead of raising an
// error: "1.5" isn't read as 1, and " 1" fails on its leading blank. 99999999999 doesn't fit in 32
// bits and is false too.
TEST(SettingsFlag, LargeIconsFlagFollowsTheIntegerRule) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"1", true},
        {"2", true},
        {"-1", true},
        {"0x10", true},
        {"0X1", true},
        {"$10", true},
        {"+7", true},
        {"0", false},
        {"", false},
        {"true", false},
        {"yes", false},
        {"0x", false},
        {"0x0", false},
        {"1.5", false},
        {" 1", false},
        {"0xZZ", false},
        {"99999999999", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IniFlag(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Settings, FirstRunGivesDefaultsAndWritesTheTwoKeys) {
    TempDir dir;
    const auto file = dir / "mivo.ini";
    // The folder is new, so no file exists yet. The second argument is what ends up as the BUG
    // value, checked below.
    const Settings settings = ReadAndStampSettings(file, "file:///C:/mivo/help/weather.html");
    EXPECT_EQ(settings.city, "");
    EXPECT_EQ(settings.cafeName, "mivo");
    EXPECT_FALSE(settings.bigIcons);
    EXPECT_EQ(settings.fontName, "宋体");

    const std::string text = test::ReadText(file);
    EXPECT_NE(text.find("[mivo]"), std::string::npos) << text;
    EXPECT_NE(text.find("版权="), std::string::npos) << text;
    EXPECT_NE(text.find("BUG="), std::string::npos) << text;
    platform::ProfileFile profile(file);
    EXPECT_EQ(profile.ReadString("mivo", "BUG", ""), "file:///C:/mivo/help/weather.html");
    // Exactly the two written keys: nothing read is written back.
    EXPECT_EQ(profile.ReadString("mivo", "网吧名称", "missing"), "missing");
}

// An empty name is kept as "", while a missing key gives the default "mivo".
TEST(Settings, PresentButEmptyNameIsEmptyAndValuesAreRead) {
    TempDir dir;
    const auto file = dir / "mivo.ini";
    test::WriteUtf16Text(file, "[mivo]\r\n网吧名称=\r\n城市=福州\r\n大图标=0x1\r\n字体=黑体\r\n");
    const Settings settings = ReadAndStampSettings(file, "");
    EXPECT_EQ(settings.cafeName, "");
    EXPECT_EQ(settings.city, "福州");
    EXPECT_TRUE(settings.bigIcons);
    EXPECT_EQ(settings.fontName, "黑体");
    // Stamping writes into this same file, so the keys that were already there have to survive it.
    EXPECT_EQ(platform::ProfileFile(file).ReadString("mivo", "城市", ""), "福州") << "kept";
}

TEST(Settings, UnwritableFileNamesItsPath) {
    TempDir dir;
    const auto file = dir / "data" / "mivo.ini";  // no data folder
    try {
        ReadAndStampSettings(file, "");
        // Without this, a call that throws nothing would pass the test unnoticed.
        FAIL() << "no error";
    } catch (const MivoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to write to " + PathToUtf8(std::filesystem::absolute(file)));
    }
}

}  // namespace
}  // namespace mivo::composer
