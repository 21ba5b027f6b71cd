// The same cases run against the Windows profile API (under Wine) and the Linux implementation,
// and the INI table also against the portable IniText the Linux implementation is built on.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/ini_text.hpp"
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

// The INI cases: a file's text, keys written into it, then what reading gives. The same table runs
// against the portable IniText and against this platform's ProfileFile (on Windows the system's
// profile functions), so the Linux backend is held to what Windows does.
struct IniCase {
    const char* name;
    const char* text;                                // the file before; nullptr: no file
    std::vector<std::array<const char*, 3>> writes;  // section, key, value
    const char* section;
    const char* key;
    std::optional<std::string> expected;  // nothing: the key is missing
};

const IniCase kIniCases[] = {
    {"missing file", nullptr, {}, "mivo", "k", std::nullopt},
    {"missing section", "[other]\r\nk=x\r\n", {}, "mivo", "k", std::nullopt},
    {"missing key", "[mivo]\r\nj=x\r\n", {}, "mivo", "k", std::nullopt},
    {"empty value", "[mivo]\r\nk=\r\n", {}, "mivo", "k", ""},
    {"names ignore case", "[MIVO]\r\nName=v\r\n", {}, "mivo", "NAME", "v"},
    {"blanks around", "[mivo]\r\n  k  =  a b  \r\n", {}, "mivo", "k", "a b"},
    {"double quotes", "[mivo]\r\nk=\"in quotes\"\r\n", {}, "mivo", "k", "in quotes"},
    {"single quotes", "[mivo]\r\nk='in quotes'\r\n", {}, "mivo", "k", "in quotes"},
    {"unmatched quote", "[mivo]\r\nk=\"open\r\n", {}, "mivo", "k", "\"open"},
    {"first of equal keys", "[mivo]\r\nk=1\r\nK=2\r\n", {}, "mivo", "k", "1"},
    {"key of another section", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n", {}, "b", "k", "2"},
    {"Chinese", "[mivo]\r\n城市=福州\r\n", {}, "mivo", "城市", "福州"},
    {"LF line ends", "[mivo]\nj=0\nk=1\n", {}, "mivo", "k", "1"},
    {"new file", nullptr, {{"mivo", "版权", "甲"}}, "mivo", "版权", "甲"},
    {"replaced", "[mivo]\r\nk=1\r\n", {{"MIVO", "K", "2"}}, "mivo", "k", "2"},
    {"added", "[mivo]\r\nj=1\r\n\r\n[other]\r\nk=x\r\n", {{"mivo", "k", "2"}}, "mivo", "k", "2"},
    {"other section kept",
     "[mivo]\r\nj=1\r\n\r\n[other]\r\nk=x\r\n",
     {{"mivo", "k", "2"}},
     "other",
     "k",
     "x"},
    {"new section", "[mivo]\r\nj=1\r\n", {{"third", "y", "new"}}, "third", "y", "new"},
    {"written twice", nullptr, {{"mivo", "k", "1"}, {"mivo", "k", "2"}}, "mivo", "k", "2"},
};

std::optional<std::string> ReadThroughIniText(const IniCase& c) {
    platform::IniText ini(c.text != nullptr ? c.text : "");
    for (const auto& [section, key, value] : c.writes) ini.Write(section, key, value);
    return ini.Read(c.section, c.key);
}

std::optional<std::string> ReadThroughProfileFile(const IniCase& c) {
    TempDir dir;
    const auto path = dir / "case.ini";
    // UTF-16 with its mark: the one form in which the Windows functions keep Chinese.
    if (c.text != nullptr) test::WriteUtf16Text(path, c.text);
    ProfileFile profile(path);
    for (const auto& [section, key, value] : c.writes) profile.WriteString(section, key, value);
    // A missing key is the one that gives back whatever default it is asked with.
    const std::string value = profile.ReadString(c.section, c.key, "<default>");
    if (value != profile.ReadString(c.section, c.key, "<other default>")) return std::nullopt;
    return value;
}

TEST(IniCases, PortableIniText) {
    for (const auto& c : kIniCases) EXPECT_EQ(ReadThroughIniText(c), c.expected) << c.name;
}

TEST(IniCases, ProfileFileOfThisPlatform) {
    for (const auto& c : kIniCases) EXPECT_EQ(ReadThroughProfileFile(c), c.expected) << c.name;
}

TEST(IniText, ChangesKeepTheRestOfTheTextAsItWas) {
    platform::IniText ini("; settings\r\n[mivo]\r\na=1\r\nB = 2\r\n\r\n[other]\nx=keep\n");
    ini.Write("MIVO", "b", "two");
    ini.Write("mivo", "c", "3");
    ini.Write("third", "y", "new");
    EXPECT_EQ(ini.Text(),
              "; settings\r\n[mivo]\r\na=1\r\nB=two\r\nc=3\r\n\r\n[other]\r\nx=keep\r\n"
              "[third]\r\ny=new\r\n");
}

}  // namespace
}  // namespace mivo
