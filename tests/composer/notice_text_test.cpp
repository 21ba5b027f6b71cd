// The notice texts (composer/notice_text): encodings, line breaks, a missing file; and the text
// buffer the layers draw from (composer/layer_text).
#include <gtest/gtest.h>

#include <string>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/layer_text.hpp"
#include "composer/notice_text.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using test::TempDir;

// Checks how the bytes of a notice become UTF-8 text, mostly by handing byte strings straight to
// DecodeNoticeText. A leading mark decides the encoding; without one the bytes themselves do, and
// the system's code page comes last. WithCrLfLineBreaks and LayerText::SetText are held to the
// same line break rule, and ReadNoticeText must turn a file it can't open into a MivoError.
TEST(NoticeText, LineBreaksBecomeCrLfAndNothingElseChanges) {
    EXPECT_EQ(WithCrLfLineBreaks("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(WithCrLfLineBreaks("a\n\n\nb\n"), "a\r\n\r\n\r\nb\r\n");
    EXPECT_EQ(WithCrLfLineBreaks("\r\r\n"), "\r\n\r\n");
    LayerText store;
    EXPECT_EQ(store.Text(), "mmo1");
    store.SetText("x\ny");
    EXPECT_EQ(store.Text(), "x\r\ny");
}

TEST(NoticeText, ByteOrderMarksChooseTheEncoding) {
    EXPECT_EQ(DecodeNoticeText("\xEF\xBB\xBF\xE6\xAC\xA2\xE8\xBF\x8E"), "欢迎");
    EXPECT_EQ(DecodeNoticeText(std::string("\xFF\xFE\x22\x6B\xCE\x8F", 6)), "欢迎");
    EXPECT_EQ(DecodeNoticeText(std::string("\xFE\xFF\x6B\x22\x8F\xCE", 6)), "欢迎");
    // The literal is split because "\xFE" followed directly by "a" would be read as one longer hex
    // escape. The length 6 is given because a plain C string would end at the first zero byte. The
    // lone \n comes out unchanged: decoding leaves line breaks alone.
    EXPECT_EQ(DecodeNoticeText(std::string("\xFF\xFE"
                                           "a\0\n\0",
                                           6)),
              "a\n");
    EXPECT_EQ(DecodeNoticeText("plain ASCII"), "plain ASCII");
}

TEST(NoticeText, WithoutMarkTheBytesTellTheEncoding) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        // Today's Notepad: UTF-8 without a mark.
        {"UTF-8", "欢迎\r\n光临", "欢迎\r\n光临"},
        {"UTF-16LE", std::string("\x22\x6B\xCE\x8F\r\0\n\0", 8), "欢迎\r\n"},
        {"ASCII", "plain ASCII", "plain ASCII"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeNoticeText(c.bytes), c.expected) << c.name;
}

TEST(NoticeText, WithoutMarkTheSystemsAnsiCodePage) {
    // 0xBB can't start a UTF-8 character, so these bytes fail as UTF-8 and the code page gets its
    // turn.
    const std::string gbk = "\xBB\xB6\xD3\xAD";  // 欢迎 in GBK / GB18030
#ifdef _WIN32
    // The tests' Wine runs with code page 1252, where these bytes are four Latin letters.
    EXPECT_EQ(DecodeNoticeText(gbk), "\xC2\xBB\xC2\xB6\xC3\x93\xC2\xAD");
#else
    EXPECT_EQ(DecodeNoticeText(gbk), "欢迎");
#endif
}

TEST(NoticeText, MissingFileNamesItsPath) {
    TempDir dir;
    const auto file = dir / "gg.txt";
    try {
        ReadNoticeText(file);
        FAIL() << "no error";
    } catch (const MivoError& error) {
        const std::string message = error.what();
        const std::string prefix = "Cannot open file \"" + PathToUtf8(file) + "\". ";
        EXPECT_TRUE(message.starts_with(prefix)) << message;
        EXPECT_GT(message.size(), prefix.size()) << "the system's text follows";
    }
}

}  // namespace
}  // namespace mivo::composer
