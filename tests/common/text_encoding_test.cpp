// Which encoding a text file made by another tool is in, and the UTF-16 conversions.
#include <gtest/gtest.h>

#include "common/text_encoding.hpp"

namespace mivo {
namespace {

// Builds the string byte by byte from ints, so zero bytes are kept, where a plain literal would
// end at the first one, and values above 0x7F need no cast in the tables.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) bytes += static_cast<char>(value);
    return bytes;
}

TEST(TextEncoding, DetectedFromTheMarkOrTheBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding expected;
    };
    // Without a mark, zero bytes at odd offsets speak for UTF-16LE. The Chinese row has three of
    // them, at 5, 9 and 11, against one at the even offset 6. Ansi is the fallback: plain ASCII
    // and empty text land there, as do bytes that are not valid UTF-8.
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF[mivo]", TextEncoding::Utf8WithMark},
        {"UTF-8 mark, ASCII only", "\xEF\xBB\xBF", TextEncoding::Utf8WithMark},
        {"UTF-16LE with mark", Bytes({0xFF, 0xFE, '[', 0}), TextEncoding::Utf16LeWithMark},
        {"UTF-16BE with mark", Bytes({0xFE, 0xFF, 0, '['}), TextEncoding::Utf16BeWithMark},
        {"UTF-16LE without mark", Bytes({'[', 0, 'm', 0, ']', 0, '\r', 0, '\n', 0}),
         TextEncoding::Utf16LeWithoutMark},
        // 网吧=一 and a line break (U+4E00 has a zero first byte): the ASCII characters' zero
        // bytes outnumber it.
        {"UTF-16LE Chinese without mark",
         Bytes({0x51, 0x7F, 0x27, 0x54, '=', 0, 0x00, 0x4E, '\r', 0, '\n', 0}),
         TextEncoding::Utf16LeWithoutMark},
        {"UTF-16LE odd last byte", Bytes({'k', 0, '=', 0, 'v', 0, 'x'}),
         TextEncoding::Utf16LeWithoutMark},
        {"UTF-16LE lone surrogate", Bytes({'k', 0, '=', 0, 0x00, 0xD8}),
         TextEncoding::Utf16LeWithoutMark},
        {"UTF-8 without mark", "[mivo]\r\n城市=福州\r\n", TextEncoding::Utf8WithoutMark},
        {"ASCII", "[mivo]\r\nk=v\r\n", TextEncoding::Ansi},
        {"empty", "", TextEncoding::Ansi},
        {"GBK", "\xB8\xA3\xD6\xDD", TextEncoding::Ansi},
        {"Latin-1", "caf\xE9", TextEncoding::Ansi},
        {"UTF-8 cut in a character", "\xE7\xA6", TextEncoding::Ansi},
        {"a stray zero at an even offset", Bytes({0, 'a', 'b'}), TextEncoding::Ansi},
    };
    for (const auto& c : cases) EXPECT_EQ(DetectTextEncoding(c.bytes), c.expected) << c.name;
}

// The length is the number of bytes to skip before the text. It must be 0 for the encodings
// without a mark, or the first characters would be lost.
TEST(TextEncoding, MarkLengths) {
    EXPECT_EQ(MarkLength(TextEncoding::Utf8WithMark), 3u);
    EXPECT_EQ(MarkLength(TextEncoding::Utf16LeWithMark), 2u);
    EXPECT_EQ(MarkLength(TextEncoding::Utf16BeWithMark), 2u);
    EXPECT_EQ(MarkLength(TextEncoding::Utf16LeWithoutMark), 0u);
    EXPECT_EQ(MarkLength(TextEncoding::Utf8WithoutMark), 0u);
    EXPECT_EQ(MarkLength(TextEncoding::Ansi), 0u);
}

TEST(TextEncoding, Utf16Conversions) {
    // The same two units, 0x6B22 and 0x8FCE, are given in both byte orders here and in the next
    // check.
    EXPECT_EQ(DecodeUtf16Le(Bytes({0x22, 0x6B, 0xCE, 0x8F})), "欢迎");
    EXPECT_EQ(DecodeUtf16Be(Bytes({0x6B, 0x22, 0x8F, 0xCE})), "欢迎");
    // The high surrogate 0xD800 has no partner, so it becomes U+FFFD (EF BF BD) and the "b" after
    // it survives. The expected literal is split because "\xBDb" would be read as one hex escape.
    EXPECT_EQ(DecodeUtf16Le(Bytes({'a', 0, 0x00, 0xD8, 'b', 0})),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(DecodeUtf16Le(Bytes({'a', 0, 'b'})), "a") << "odd last byte";
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00, both stored low byte first.
    EXPECT_EQ(EncodeUtf16Le("a欢\xF0\x9F\x98\x80"),
              Bytes({'a', 0, 0x22, 0x6B, 0x3D, 0xD8, 0x00, 0xDE}));
    // Invalid input gives an empty result rather than a partly converted one.
    EXPECT_EQ(EncodeUtf16Le("\xFF"), "") << "invalid UTF-8";
}

}  // namespace
}  // namespace mivo
