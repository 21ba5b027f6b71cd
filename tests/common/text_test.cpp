/*
 * Checks the text helpers that work on UTF-8: strict validation, conversion to UTF-16 and back,
 * lengths and prefixes counted in UTF-16 units, splitting into lines, and paths with Chinese
 * names. The cases concentrate on the edges, such as damaged bytes, surrogate pairs and mixed line
 * breaks.
 */
#include <gtest/gtest.h>

#include "common/text.hpp"

namespace mivo {
namespace {

TEST(Utf8, StrictValidation) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // Well-formed lead and continuation bytes are not enough: C0 AF is a two-byte spelling of "/",
    // ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000. A byte order mark
    // is an ordinary valid character here.
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "abc", true},
        {"chinese", "福州", true},
        {"byte order mark", "\xEF\xBB\xBFx", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"lone continuation byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated at end", "\xE7\xA6", false},
        {"GBK bytes", "\xB8\xA3\xD6\xDD", false},
        {"latin-1 byte", "caf\xE9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
    }
}

TEST(Utf8, RoundTripsThroughUtf16) {
    const std::string text = "今天 °C~ \xF0\x9F\x98\x80 end";
    const std::u16string utf16 = Utf8ToUtf16(text);
    // The length must agree with the real conversion, where the emoji takes two units.
    EXPECT_EQ(utf16.size(), Utf16Length(text));
    EXPECT_EQ(Utf16ToUtf8(utf16), text);
    EXPECT_TRUE(Utf8ToUtf16("\xFF").empty());
}

TEST(Utf8, PrefixCountsUtf16Units) {
    // "a" (1 unit), "今" (1 unit), an emoji (2 units), "b" (1 unit).
    const std::string text =
        "a今\xF0\x9F\x98\x80"
        "b";
    EXPECT_EQ(Utf16Length(text), 5u);
    EXPECT_EQ(Utf16Prefix(text, 0), "");
    EXPECT_EQ(Utf16Prefix(text, 2), "a今");
    EXPECT_EQ(Utf16Prefix(text, 3), "a今");  // the pair does not fit in one unit
    EXPECT_EQ(Utf16Prefix(text, 4), "a今\xF0\x9F\x98\x80");
    // A limit beyond the five units returns the whole text.
    EXPECT_EQ(Utf16Prefix(text, 99), text);
}

TEST(SplitLines, EveryBreakStyleAndNoEmptyLastLine) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(SplitLines(""), Lines{});
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n\rb"), (Lines{"a", "", "b"}));  // LF then CR: two breaks
    // A final break ends the last line and opens no empty one after it, yet a lone break still
    // makes one empty line.
    EXPECT_EQ(SplitLines("a\r\n"), Lines{"a"});
    EXPECT_EQ(SplitLines("\n"), Lines{""});
    EXPECT_EQ(SplitLines("a\n\nb\n"), (Lines{"a", "", "b"}));
}

TEST(Paths, ExtensionAsWindowsSeesIt) {
    EXPECT_EQ(FileExtensionLower(PathFromUtf8("desk/Photo.JPG")), ".jpg");
    // std::filesystem sees ".png" as a name without an extension, so its own extension() would
    // give an empty result here.
    EXPECT_EQ(FileExtensionLower(PathFromUtf8("weatherpic/.png")), ".png");  // an empty condition
    // A dot in a folder's name is no extension of the file.
    EXPECT_EQ(FileExtensionLower(PathFromUtf8("a.b/readme")), "");
    EXPECT_EQ(FileExtensionLower(PathFromUtf8("晴.png")), ".png");
}

TEST(Paths, CarryChineseNames) {
    // Windows reads a narrow path string in the system's code page, so UTF-8 names need the
    // explicit conversion both ways.
    const auto path = PathFromUtf8("天气/无图.png");
    EXPECT_EQ(PathToUtf8(path.filename()), "无图.png");
}

}  // namespace
}  // namespace mivo
