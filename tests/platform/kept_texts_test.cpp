// The kept texts' file: what is stored comes back while its fonts hold, a file out of shape
// keeps nothing, and only the texts drawn again are stored again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kept_texts.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using test::TempDir;

const Font kFont{"Sans", 12, false, {0, 0, 0}};

TextCoverage Coverage(int left, int top, int width, int height, char ink) {
    return {left, top, width, height, std::string(static_cast<std::size_t>(width * height), ink)};
}

KeptTexts::FontsHold FontsAre(std::string expected) {
    return [expected](std::string_view fonts) { return fonts == expected; };
}

std::string Key(std::string_view text, Rect rect = {0, 0, 100, 20}) {
    return KeptTextKey(text, rect, TextLayout::SingleLineCentered, kFont);
}

// Stores "one" and "two" under fonts "fonts A".
void StoreTwo(const std::filesystem::path& file) {
    KeptTexts texts;
    texts.Add(Key("one"), Coverage(3, 4, 5, 2, '\x80'));
    texts.Add(Key("two"), Coverage(-2, 7, 1, 1, '\xFF'));
    ASSERT_FALSE(texts.Store(file, "fonts A"));
}

TEST(KeptTexts, TextsStoredComeBackOnlyWhileTheirFontsHold) {
    const TempDir dir;
    const auto file = dir / "texts.kept";
    StoreTwo(file);

    KeptTexts kept = KeptTexts::Read(file, FontsAre("fonts A"));
    ASSERT_TRUE(kept.Held());
    EXPECT_EQ(kept.Fonts(), "fonts A");
    ASSERT_NE(kept.Find(Key("one")), nullptr);
    EXPECT_EQ(*kept.Find(Key("one")), Coverage(3, 4, 5, 2, '\x80'));
    ASSERT_NE(kept.Find(Key("two")), nullptr);
    EXPECT_EQ(*kept.Find(Key("two")), Coverage(-2, 7, 1, 1, '\xFF'));
    EXPECT_EQ(kept.Find(Key("three")), nullptr);
    EXPECT_EQ(kept.Find(Key("one", {0, 0, 100, 21})), nullptr) << "another place";

    KeptTexts otherFonts = KeptTexts::Read(file, FontsAre("fonts B"));
    EXPECT_FALSE(otherFonts.Held());
    EXPECT_EQ(otherFonts.Find(Key("one")), nullptr);
    EXPECT_FALSE(KeptTexts::Read(dir / "missing.kept", FontsAre("fonts A")).Held());
}

TEST(KeptTexts, AFileOutOfShapeKeepsNothing) {
    const TempDir dir;
    const auto good = dir / "good.kept";
    StoreTwo(good);
    const std::string bytes = test::ReadBytes(good);
    // The second coverage's one byte is the file's last; its width is 4 bytes before its height.
    std::string wider = bytes;
    wider[bytes.size() - 1 - 8] = '\x02';
    std::string huge = bytes;
    huge[bytes.size() - 1 - 8] = '\x00';
    huge[bytes.size() - 1 - 8 + 2] = '\x01';  // 65536 pixels wide
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another format", "mivo kept texts 2\n" + bytes.substr(18)},
        {"cut short", bytes.substr(0, bytes.size() - 1)},
        {"a byte too many", bytes + "x"},
        {"a coverage wider than its bytes", wider},
        {"a coverage wider than a surface", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "texts.kept";
        test::WriteBytes(file, c.bytes);
        KeptTexts kept = KeptTexts::Read(file, FontsAre("fonts A"));
        EXPECT_FALSE(kept.Held());
        EXPECT_EQ(kept.Find(Key("one")), nullptr);
    }
}

TEST(KeptTexts, OnlyTheTextsDrawnAgainAreStoredAgain) {
    const TempDir dir;
    const auto file = dir / "texts.kept";
    StoreTwo(file);

    KeptTexts same = KeptTexts::Read(file, FontsAre("fonts A"));
    same.Find(Key("one"));
    same.Find(Key("two"));
    EXPECT_FALSE(same.Changed()) << "the same texts drawn again";

    KeptTexts fewer = KeptTexts::Read(file, FontsAre("fonts A"));
    fewer.Find(Key("one"));
    EXPECT_TRUE(fewer.Changed()) << "a kept text not drawn";
    ASSERT_FALSE(fewer.Store(file, fewer.Fonts()));
    KeptTexts afterFewer = KeptTexts::Read(file, FontsAre("fonts A"));
    EXPECT_NE(afterFewer.Find(Key("one")), nullptr);
    EXPECT_EQ(afterFewer.Find(Key("two")), nullptr);

    afterFewer.Add(Key("new"), Coverage(0, 0, 2, 2, '\x10'));
    EXPECT_TRUE(afterFewer.Changed()) << "a text added";
    ASSERT_FALSE(afterFewer.Store(file, "fonts C"));
    KeptTexts afterNew = KeptTexts::Read(file, FontsAre("fonts C"));
    EXPECT_NE(afterNew.Find(Key("one")), nullptr);
    EXPECT_NE(afterNew.Find(Key("new")), nullptr);
}

TEST(KeptTextKey, EverythingATextsShapeDependsOnButItsColourIsInItsKey) {
    const Rect rect{10, 20, 110, 40};
    const std::string base = KeptTextKey("网吧", rect, TextLayout::WrappedLeft, kFont);
    Font red = kFont;
    red.color = {255, 0, 0};
    EXPECT_EQ(KeptTextKey("网吧", rect, TextLayout::WrappedLeft, red), base);

    Font other[3] = {kFont, kFont, kFont};
    other[0].face = "DejaVu Serif";
    other[1].pointSize = 13;
    other[2].bold = true;
    std::vector<std::string> keys = {
        KeptTextKey("网吧 ", rect, TextLayout::WrappedLeft, kFont),
        KeptTextKey("网吧", {11, 20, 110, 40}, TextLayout::WrappedLeft, kFont),
        KeptTextKey("网吧", {10, 20, 110, 41}, TextLayout::WrappedLeft, kFont),
        KeptTextKey("网吧", rect, TextLayout::WrappedCentered, kFont),
    };
    for (const Font& font : other)
        keys.push_back(KeptTextKey("网吧", rect, TextLayout::WrappedLeft, font));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(keys[i], base);
        EXPECT_FALSE(keys[i].empty());
    }

    // A text too long to keep has no key, and nothing is kept under none.
    const std::string longText(kLongestKeptText + 1, 'x');
    EXPECT_TRUE(KeptTextKey(longText, rect, TextLayout::WrappedLeft, kFont).empty());
    KeptTexts texts;
    texts.Add("", Coverage(0, 0, 1, 1, 'x'));
    EXPECT_FALSE(texts.Changed());
    EXPECT_EQ(texts.Find(""), nullptr);
}

}  // namespace
}  // namespace mivo::platform
