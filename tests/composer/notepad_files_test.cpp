// The files a café operator saves in Notepad, read by both programs in the system's code page.
// On Windows this program runs twice under Wine: with code page 1252 and with code page 936 (GBK).
#ifdef _WIN32
#include <windows.h>
#endif
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/about.hpp"
#include "common/text.hpp"
#include "common/text_encoding.hpp"
#include "composer/notice_text.hpp"
#include "composer/settings.hpp"
#include "platform/run_log.hpp"
#include "platform/settings_keys.hpp"
#include "tests/support/test_support.hpp"

namespace mivo {
namespace {

using test::TempDir;

// The system's ANSI code page; Linux reads text without a mark as UTF-8, else as GB18030 (GBK).
unsigned AnsiCodePage() {
#ifdef _WIN32
    return GetACP();
#else
    return 936;
#endif
}

#ifdef _WIN32
TEST(NotepadFiles, TheTestsRunUnderTheCodePageTheyAreFor) {
    const char* locale = std::getenv("MIVO_WINE_LOCALE");
    const bool chinese = locale != nullptr && std::string_view(locale) == "zh_CN.UTF-8";
    EXPECT_EQ(AnsiCodePage(), chinese ? 936u : 1252u);
}
#endif

TEST(NotepadFiles, NoticeTextsInEachEncoding) {
    const std::string notice = "欢迎光临\r\n上网请出示身份证";
    const std::string gbk = "\xBB\xB6\xD3\xAD";  // 欢迎 in GBK
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"UTF-8 without mark (today's Notepad)", notice, notice},
        {"UTF-8 with mark", std::string(kUtf8Mark) + notice, notice},
        {"UTF-16LE with mark (Notepad's Unicode)",
         std::string(kUtf16LeMark) + EncodeUtf16Le(notice), notice},
        {"UTF-16LE without mark", EncodeUtf16Le(notice), notice},
        {"ASCII", "Open 24 hours", "Open 24 hours"},
    };
    if (AnsiCodePage() == 936) {
        cases.push_back({"GBK (Notepad's ANSI on a Chinese system)", gbk, "欢迎"});
    } else {
        cases.push_back({"GBK bytes read as code page 1252", gbk, "»¶Ó­"});
        cases.push_back({"Latin-1 (Notepad's ANSI on a Western system)", "caf\xE9", "café"});
    }
    for (const auto& c : cases) {
        TempDir dir;
        test::WriteBytes(dir / "gg.txt", c.bytes);
        EXPECT_EQ(composer::ReadNoticeText(dir / "gg.txt"), c.expected) << c.name;
    }
}

// UTF-8 without a mark: the café's name and city are found, by whichever program reads the file
// first, and the file keeps every line.
TEST(NotepadFiles, Utf8SettingsGiveTheCafesNameAndCity) {
    const std::string text = "[mivo]\r\n网吧名称=星光网吧\r\n城市=福州\r\n";
    TempDir dir;
    const auto file = dir / "mivo.ini";
    test::WriteBytes(file, text);
    const composer::Settings settings = composer::ReadAndStampSettings(file, "http://help/");
    EXPECT_EQ(settings.cafeName, "星光网吧");
    EXPECT_EQ(settings.city, "福州");
    const std::string after = test::ReadBytes(file);
#ifdef _WIN32
    // Converted once to the form the profile functions read whatever the code page is.
    EXPECT_TRUE(after.starts_with(std::string(kUtf16LeMark) + EncodeUtf16Le(text)));
#else
    EXPECT_TRUE(after.starts_with(text));
#endif
}

TEST(NotepadFiles, Utf8SettingsReadByTheFetcherFirst) {
    TempDir dir;
    test::WriteBytes(dir / "mivo.ini",
                     "[mivo]\r\n天气网址=https://天气.example\r\n错误提示=0\r\n城市=福州\r\n");
    EXPECT_EQ(platform::ReadSetting(dir / "mivo.ini", platform::settings_key::kWeatherSite),
              "https://天气.example");
    EXPECT_FALSE(platform::ErrorPromptsWanted(dir / "mivo.ini"));
    EXPECT_EQ(platform::ReadSetting(dir / "mivo.ini", platform::settings_key::kCity), "福州");
}

// A settings file in the ANSI code page is read in it, as before, and is not converted. Linux
// reads it as it reads notice texts: GBK, the code page of a Chinese Windows it came from.
TEST(NotepadFiles, AnsiSettingsStayInTheCodePage) {
    TempDir dir;
    const auto file = dir / "mivo.ini";
    const std::string name = AnsiCodePage() == 936 ? "\xD0\xC7\xB9\xE2" : "Caf\xE9";
    test::WriteBytes(file, "[mivo]\r\nname=" + name + "\r\n");
    const std::string expected = AnsiCodePage() == 936 ? "星光" : "Café";
    EXPECT_EQ(platform::ReadSetting(file, platform::SettingsKey{"name", ""}), expected);
    EXPECT_TRUE(test::ReadBytes(file).starts_with("[mivo]\r\nname=" + name + "\r\n"));
}

// The starter kit's settings explain every key in ";" lines. Read and stamped as every start does,
// in the form the kit ships and as Notepad saves it, the file keeps each of those lines as it was:
// only the two stamped keys are added, at the end of the section, and a second start adds nothing.
TEST(NotepadFiles, TheStarterKitsCommentedSettingsAreReadAndStampedKeepingEveryComment) {
    const std::string shipped = test::ReadBytes(PathFromUtf8(MIVO_DEMO_KIT) / "data" / "mivo.ini");
    TempDir dir;
    test::WriteBytes(dir / "shipped.ini", shipped);
    const std::string text = test::ReadText(dir / "shipped.ini");
    ASSERT_NE(text.find("; 城市："), std::string::npos) << "the kit's Chinese comments";
    const std::string stamped = text + "版权=" + CreditLine() + "\r\nBUG=http://help/\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"as the kit ships it", shipped},
        {"UTF-8 (today's Notepad)", text},
        {"UTF-8 with mark", std::string(kUtf8Mark) + text},
        {"UTF-16LE with mark (Notepad's Unicode)", std::string(kUtf16LeMark) + EncodeUtf16Le(text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "mivo.ini";
        test::WriteBytes(file, c.bytes);
        const composer::Settings settings = composer::ReadAndStampSettings(file, "http://help/");
        EXPECT_EQ(settings.cafeName, "星光网吧");
        EXPECT_EQ(settings.city, "");
        EXPECT_FALSE(settings.bigIcons);
        EXPECT_EQ(settings.fontName, "宋体");
        EXPECT_EQ(test::ReadText(file), stamped);
        const std::string once = test::ReadBytes(file);
        composer::ReadAndStampSettings(file, "http://help/");
        EXPECT_EQ(test::ReadBytes(file), once);
    }
}

}  // namespace
}  // namespace mivo
