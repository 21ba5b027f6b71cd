// The settings file (composer/settings): its keys, their defaults, the flag rule, and the error
// when it can't be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/settings.hpp"
#include "composer/settings_lines.hpp"
#include "platform/profile.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using test::TempDir;

// A flag is on when the whole text is one nonzero integer, in decimal, with a sign, or in hex
// after "0x", "0X" or "$". Anything left over makes it false, so "1.5", " 1" and "0xZZ" are off,
// and so is a number too large, such as 99999999999. Words like "true" don't count.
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
    // The text is printed in quotes so that a failure in the empty or the leading-space case can
    // be told apart.
    for (const auto& c : cases) EXPECT_EQ(IniFlag(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Settings, FirstRunGivesDefaultsAndWritesTheTwoKeys) {
    TempDir dir;
    // The folder exists but the file does not, so the call has to return defaults and create the
    // file itself.
    const auto file = dir / "mivo.ini";
    const Settings settings = ReadAndStampSettings(file, "file:///C:/mivo/help/weather.html");
    EXPECT_EQ(settings.city, "");
    EXPECT_EQ(settings.cafeName, "mivo");
    EXPECT_FALSE(settings.bigIcons);
    EXPECT_EQ(settings.fontName, "宋体");

    const std::string text = test::ReadText(file);
    EXPECT_NE(text.find("[mivo]"), std::string::npos) << text;
    EXPECT_NE(text.find("版权="), std::string::npos) << text;
    EXPECT_NE(text.find("BUG="), std::string::npos) << text;
    // The second argument of the call comes back under BUG. The default "missing" below tells an
    // absent key from one that is present but empty.
    platform::ProfileFile profile(file);
    EXPECT_EQ(profile.ReadString("mivo", "BUG", ""), "file:///C:/mivo/help/weather.html");
    // Exactly the two written keys: nothing read is written back.
    EXPECT_EQ(profile.ReadString("mivo", "网吧名称", "missing"), "missing");
}

TEST(Settings, PresentButEmptyNameIsEmptyAndValuesAreRead) {
    TempDir dir;
    const auto file = dir / "mivo.ini";
    // An empty name is a choice and stays empty; the default "mivo" is only for an absent key, as
    // in the first-run test. The value 0x1 goes through the flag rule.
    test::WriteUtf16Text(file, "[mivo]\r\n网吧名称=\r\n城市=福州\r\n大图标=0x1\r\n字体=黑体\r\n");
    const Settings settings = ReadAndStampSettings(file, "");
    EXPECT_EQ(settings.cafeName, "");
    EXPECT_EQ(settings.city, "福州");
    EXPECT_TRUE(settings.bigIcons);
    EXPECT_EQ(settings.fontName, "黑体");
    // Read from the file again after the stamping, which must leave the keys already there alone.
    EXPECT_EQ(platform::ProfileFile(file).ReadString("mivo", "城市", ""), "福州") << "kept";
}

TEST(Settings, UnwritableFileNamesItsPath) {
    TempDir dir;
    const auto file = dir / "data" / "mivo.ini";  // no data folder
    try {
        ReadAndStampSettings(file, "");
        // Reached only if nothing was thrown. An exception of another type isn't caught here and
        // fails the test through gtest.
        FAIL() << "no error";
    } catch (const MivoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to write to " + PathToUtf8(std::filesystem::absolute(file)));
    }
}

// Each line the profile functions pass over is named once, with its number and the fix.
TEST(SettingsLines, TyposAreNamedWithTheirLineAndTheFix) {
    // The text is a whole settings file, and the notes are expected in line order.
    struct Case {
        std::string text;
        std::vector<std::string> notes;
    };
    // Lines count from 1, with comments and blank lines included, and may end in "\r\n" or "\n".
    // Quoted text is trimmed: "  福州  " is reported as “福州”. After the broken "[mivo" only that
    // line is named, not the keys under it.
    const Case cases[] = {
        {"[mivo]\r\n城市=福州\r\n; 注释\r\n\r\n网吧名称 = 星空\r\n", {}},
        {"[mivo]\r\n城市＝福州\r\n",
         {"mivo.ini 第 2 "
          "行没有读：“城市＝福州”，等号是全角的“＝”（中文输入法），请改成半角：城市=福州"}},
        {"[mivo\n城市=福州\n网吧名称=星空\n",
         {"mivo.ini 第 1 行没有读：“[mivo”，节名缺少“]”，请改成：[mivo]"}},
        {"【mivo】\r\n",
         {"mivo.ini 第 1 行没有读：“【mivo】”，节名的括号是全角的，请改成半角：[mivo]"}},
        {"城市=福州\r\n[mivo]\r\n",
         {"mivo.ini 第 1 行没有读：“城市=福州”，它在第一个节名之前，不属于任何节，请移到 [mivo] "
          "下面"}},
        {"[mivo]\r\n  福州  \r\n网吧名称＝星空\r\n",
         {"mivo.ini 第 2 行没有读：“福州”，它既不是“名称=值”，也不是“[节名]”",
          "mivo.ini 第 3 行没有读：“网吧名称＝星空”，等号是全角的“＝”（中文输入法），请改成半角："
          "网吧名称=星空"}},
        // A value may hold a full-width sign: the line has its "=".
        {"[mivo]\r\n网吧名称=星＝空\r\n", {}},
    };
    for (const auto& c : cases) {
        // Whole vectors are compared, so an extra, missing or reordered note fails as well as a
        // changed wording.
        EXPECT_EQ(UnreadableSettingsLines(c.text), c.notes) << c.text;
    }
}

// The file is read in the encoding it is kept in; the keys read as before, typos and all.
TEST(SettingsLines, TheFileIsReadInItsEncodingAndTheKeysAsBefore) {
    TempDir dir;
    const auto file = dir / "mivo.ini";
    test::WriteUtf16Text(file, "[mivo]\r\n城市＝福州\r\n网吧名称=星空\r\n");
    const auto notes = UnreadableSettingsLinesIn(file);
    // Fatal on a wrong count, since notes[0] is read next.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("mivo.ini 第 2 行没有读：“城市＝福州”")) << notes[0];
    const Settings settings = ReadAndStampSettings(file, "help");
    // The line with the full-width sign gives no city, so the default stays, while the correct
    // line after it is still read.
    EXPECT_EQ(settings.city, "");
    EXPECT_EQ(settings.cafeName, "星空");

    // UTF-8 with a byte order mark. No note may come of it, so the mark must not be taken as part
    // of the "[mivo]" line.
    test::WriteBytes(file, "\xEF\xBB\xBF[mivo]\n城市=福州\n");
    EXPECT_TRUE(UnreadableSettingsLinesIn(file).empty());
    // A missing file gives no notes and no error.
    EXPECT_TRUE(UnreadableSettingsLinesIn(dir / "missing.ini").empty());
}

TEST(TextScale, ANumberOrAutomaticElseOne) {
    // Automatic is the screen height over 1080, so 1440 gives about 1.33 and 768 about 0.71. A
    // plain number is used as it is, whatever the height. Text that isn't wholly a number, zero, a
    // negative, or a value as large as 5 falls back to 1.
    const struct {
        const char* setting;
        int screenHeight;
        double scale;
    } cases[] = {
        {"", 1080, 1.0},
        {"1.5", 1080, 1.5},
        {"2", 768, 2.0},
        {".8", 1080, 0.8},
        {"自动", 1440, 1440 / 1080.0},
        {"自动", 768, 768 / 1080.0},
        {"0", 1080, 1.0},
        {"-1", 1080, 1.0},
        {"1,5", 1080, 1.0},
        {"5", 1080, 1.0},
        {"1.2.3", 1080, 1.0},
        {"大", 1080, 1.0},
        {"150%", 1080, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TextScaleFor(c.setting, c.screenHeight), c.scale) << c.setting;
    }
    // Sizes are rounded to the nearest point and never drop below 1: 14 × 768/1080 is 9.96, giving
    // 10, and 9 × 0.01 is 0.09, giving 1.
    EXPECT_EQ(ScaledPointSize(9, 1.0), 9);
    EXPECT_EQ(ScaledPointSize(9, 1440 / 1080.0), 12);
    EXPECT_EQ(ScaledPointSize(14, 768 / 1080.0), 10);
    EXPECT_EQ(ScaledPointSize(9, 0.01), 1);
}

// Both keys are read; without them the settings are as before.
TEST(Settings, FillModeAndTextSizeAreRead) {
    TempDir dir;
    const auto file = dir / "mivo.ini";
    // The spaces around the fill mode must not keep it from matching. The text size is kept as
    // written; TextScaleFor turns it into a number.
    test::WriteUtf16Text(file, "[mivo]\r\n填充方式= 裁剪 \r\n文字大小=自动\r\n");
    Settings settings = ReadAndStampSettings(file, "help");
    EXPECT_TRUE(settings.cropBackground);
    EXPECT_EQ(settings.textScale, "自动");
    // This text has no size key, so the size read before must not linger.
    test::WriteUtf16Text(file, "[mivo]\r\n填充方式=拉伸\r\n");
    settings = ReadAndStampSettings(file, "help");
    EXPECT_FALSE(settings.cropBackground);
    EXPECT_EQ(settings.textScale, "");
}

}  // namespace
}  // namespace mivo::composer
