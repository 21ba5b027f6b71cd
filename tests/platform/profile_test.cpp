// The same cases run against the Windows profile API (under Wine) and the Linux implementation.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/profile.hpp"
#include "tests/support/test_support.hpp"

namespace mivo {
namespace {

using platform::ProfileFile;
using test::TempDir;

TEST(ProfileRead, MissingPartsGiveTheDefault) {
    TempDir dir;
    const auto path = dir / "settings.ini";
    ProfileFile profile(path);
    EXPECT_EQ(profile.ReadString("mivo", "网吧名称", "mivo"), "mivo") << "missing file";

    test::WriteBytes(path, "[other]\r\n网吧名称=x\r\n");
    EXPECT_EQ(profile.ReadString("mivo", "网吧名称", "mivo"), "mivo") << "missing section";

    test::WriteBytes(path, "[mivo]\r\n城市=福州\r\n");
    EXPECT_EQ(profile.ReadString("mivo", "网吧名称", "mivo"), "mivo") << "missing key";
}

TEST(ProfileRead, ValuesAsTheProfileFunctionsGiveThem) {
    TempDir dir;
    const auto path = dir / "settings.ini";
    test::WriteUtf16Text(path,
                         "[Other]\r\nname=wrong\r\n"
                         "[MIVO]\r\n"
                         "empty=\r\n"
                         "Name=mivo cafe\r\n"
                         "  padded  =  value with blanks  \r\n"
                         "quoted=\"in quotes\"\r\n"
                         "city=福州\r\n");
    ProfileFile profile(path);
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", ""},  // present but empty: not the default
        {"name", "mivo cafe"},   {"NAME", "mivo cafe"}, {"padded", "value with blanks"},
        {"quoted", "in quotes"}, {"city", "福州"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profile.ReadString("mivo", c.key, "default"), c.expected) << c.key;
    }
}

TEST(ProfileRead, LongValueIsCutAt2047Characters) {
    TempDir dir;
    const auto path = dir / "settings.ini";
    const std::string longValue(3000, 'x');
    test::WriteBytes(path, "[mivo]\r\nk=" + longValue + "\r\n");
    EXPECT_EQ(ProfileFile(path).ReadString("mivo", "k", ""), std::string(2047, 'x'));
}

TEST(ProfileRead, Utf16FileWithByteOrderMark) {
    TempDir dir;
    const auto path = dir / "settings.ini";
    test::WriteUtf16Text(path, "[mivo]\r\n城市=福州\r\n");
    EXPECT_EQ(ProfileFile(path).ReadString("mivo", "城市", ""), "福州");
}

TEST(ProfileWrite, NewFileHoldsTheSectionAndKeysInOrderAndKeepsChinese) {
    TempDir dir;
    const auto path = dir / "new.ini";
    ProfileFile profile(path);
    profile.WriteString("mivo", "版权", "甲");
    profile.WriteString("mivo", "BUG", "http://x/");
    EXPECT_EQ(test::ReadText(path), "[mivo]\r\n版权=甲\r\nBUG=http://x/\r\n");
    EXPECT_EQ(profile.ReadString("mivo", "版权", ""), "甲");
}

TEST(ProfileWrite, ExistingKeysStayInPlaceAndOtherContentIsKept) {
    TempDir dir;
    const auto path = dir / "existing.ini";
    test::WriteBytes(path,
                     "[mivo]\r\na=1\r\nB=2\r\n\r\n"
                     "[other]\r\nx=keep\r\n");
    ProfileFile profile(path);
    profile.WriteString("MIVO", "b", "two");
    profile.WriteString("mivo", "c", "3");
    profile.WriteString("third", "y", "new");
    const std::string text = test::ReadText(path);
    EXPECT_EQ(profile.ReadString("mivo", "a", ""), "1");
    EXPECT_EQ(profile.ReadString("mivo", "b", ""), "two");
    EXPECT_EQ(profile.ReadString("mivo", "c", ""), "3");
    EXPECT_EQ(profile.ReadString("other", "x", ""), "keep");
    EXPECT_EQ(profile.ReadString("third", "y", ""), "new");
    // Replaced in place, the new key after the section's last key, the new section at the end.
    const auto posA = text.find("a=1"), posB = text.find("=two"), posC = text.find("c=3");
    const auto posOther = text.find("[other]"), posThird = text.find("[third]");
    ASSERT_NE(posB, std::string::npos);
    EXPECT_LT(posA, posB);
    EXPECT_LT(posB, posC);
    EXPECT_LT(posC, posOther);
    EXPECT_LT(posOther, posThird);
}

TEST(ProfileWrite, UnwritablePlaceRaisesUnableToWrite) {
    TempDir dir;
    std::filesystem::create_directory(dir / "a folder.ini");
    // No folder to create the file in; a folder standing where the file should be.
    for (const auto& path : {dir / "no-such-folder" / "mivo.ini", dir / "a folder.ini"}) {
        ProfileFile profile(path);
        EXPECT_EQ(profile.ReadString("mivo", "k", "default"), "default");
        try {
            profile.WriteString("mivo", "k", "v");
            ADD_FAILURE() << "no error raised for " << PathToUtf8(path);
        } catch (const MivoError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Unable to write to " + PathToUtf8(profile.Path()));
        }
        EXPECT_FALSE(std::filesystem::is_regular_file(path));
    }
}

}  // namespace
}  // namespace mivo
