// The same cases run against the Windows profile API (under Wine) and the Linux implementation,
// and the INI table also against the portable IniText the Linux implementation is built on.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>
#ifndef _WIN32
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "common/error.hpp"
#include "common/text.hpp"
#include "common/text_encoding.hpp"
#include "platform/profile.hpp"
#include "platform/profile_ini_text.hpp"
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

TEST(ProfileWrite, SeveralKeysAtOnceWriteWhatOneAfterAnotherWould) {
    TempDir dir;
    const std::string existing = "[mivo]\r\na=1\r\nB=2\r\n\r\n[other]\r\nx=keep\r\n";
    const std::array<ProfileFile::Entry, 3> entries = {{{"b", "two"}, {"new", "3"}, {"a", "one"}}};
    for (const bool fileExists : {false, true}) {
        const auto single = dir / ("single" + std::to_string(fileExists) + ".ini");
        const auto together = dir / ("together" + std::to_string(fileExists) + ".ini");
        if (fileExists) {
            test::WriteBytes(single, existing);
            test::WriteBytes(together, existing);
        }
        ProfileFile one(single);
        for (const auto& entry : entries) one.WriteString("MIVO", entry.key, entry.value);
        ProfileFile all(together);
        all.WriteStrings("MIVO", entries);
        EXPECT_EQ(test::ReadBytes(together), test::ReadBytes(single)) << fileExists;
        EXPECT_EQ(all.ReadString("mivo", "NEW", ""), "3");
    }
}

#ifndef _WIN32
// The settings the composer stamps at every logon are mostly there already: an unchanged file is
// not replaced (and not flushed to the disk again).
TEST(ProfileWrite, AWriteThatChangesNothingLeavesTheFileAlone) {
    TempDir dir;
    const auto path = dir / "mivo.ini";
    test::WriteBytes(path, "[mivo]\r\n版权=甲\r\nBUG=http://x/\r\n");
    const auto inodeOf = [&path] {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    const auto before = inodeOf();
    ProfileFile profile(path);
    const std::array<ProfileFile::Entry, 2> same = {{{"版权", "甲"}, {"bug", "http://x/"}}};
    profile.WriteStrings("mivo", same);
    EXPECT_EQ(inodeOf(), before);
    profile.WriteString("mivo", "BUG", "http://y/");
    EXPECT_NE(inodeOf(), before);
    EXPECT_EQ(test::ReadText(path), "[mivo]\r\n版权=甲\r\nBUG=http://y/\r\n");
}
#endif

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

#ifndef _WIN32
// A write that fails half-way (a full disk; here the file size limit of "ulimit -f") leaves the
// previous file whole, not cut: the café's name and city survive a start killed at that moment.
// The file keeps its permissions, and nothing is left beside it.
TEST(ProfileWrite, FailedWriteLeavesThePreviousFileWhole) {
    TempDir dir;
    const auto path = dir / "mivo.ini";
    const std::string previous =
        "[mivo]\r\n网吧名称=星光网吧\r\n城市=福州\r\n" + std::string(200, ';') + "\r\n";
    test::WriteBytes(path, previous);
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ProfileFile profile(path);
    {
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit oldLimit{};
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        rlimit small = oldLimit;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        std::string message;
        try {
            profile.WriteString("mivo", "版权", "mivo");
        } catch (const MivoError& error) {
            message = error.what();
        }
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(message, "Unable to write to " + PathToUtf8(profile.Path()));
    }
    EXPECT_EQ(test::ReadBytes(path), previous);
    EXPECT_EQ(profile.ReadString("mivo", "城市", ""), "福州");

    profile.WriteString("mivo", "版权", "mivo");
    EXPECT_EQ(profile.ReadString("mivo", "版权", ""), "mivo");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A settings file that is there but can't be read (a link a customer planted in the data folder,
// a FIFO) reads as no settings and is never replaced by a file holding only the written keys: the
// write is an error that names the file and the reason.
TEST(ProfileWrite, AFileThatCannotBeReadIsNeverWrittenOver) {
    TempDir dir;
    test::WriteBytes(dir / "private.ini", "[mivo]\r\n网吧名称=星光网吧\r\n");
    std::filesystem::create_symlink(dir / "private.ini", dir / "link.ini");
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"link.ini", "It is a link to another file, which is not followed in this folder"},
        {"fifo.ini", "It is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileFile profile(dir / c.name);
        EXPECT_EQ(profile.ReadString("mivo", "网吧名称", "default"), "default");
        try {
            profile.WriteString("mivo", "版权", "mivo");
            ADD_FAILURE() << "no error";
        } catch (const MivoError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot open file \"" + PathToUtf8(profile.Path()) + "\". " + c.reason);
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.ini"));
    EXPECT_EQ(test::ReadBytes(dir / "private.ini"), "[mivo]\r\n网吧名称=星光网吧\r\n");
}
#endif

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
    EXPECT_EQ(ini.Bytes(),
              "; settings\r\n[mivo]\r\na=1\r\nB=two\r\nc=3\r\n\r\n[other]\nx=keep\n"
              "[third]\r\ny=new\r\n");
}

TEST(IniText, NewLinesEndLikeTheFilesFirstLine) {
    platform::IniText ini("[mivo]\nk=1");
    ini.Write("mivo", "j", "2");
    EXPECT_EQ(ini.Bytes(), "[mivo]\nk=1\nj=2\n");
}

TEST(IniText, TheFormTheWindowsProfileFunctionsRead) {
    const std::string utf16 = std::string(kUtf16LeMark) + EncodeUtf16Le("[mivo]\r\n城市=福州\n");
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"UTF-16LE with mark", utf16, std::nullopt},
        {"UTF-16LE without mark", utf16.substr(2), utf16},
        {"UTF-16LE without mark, odd last byte", utf16.substr(2) + "Q", utf16 + "Q"},
        {"UTF-8 without mark", "[mivo]\r\n城市=福州\n", utf16},
        {"UTF-8 with mark", "\xEF\xBB\xBF[mivo]\r\n城市=福州\n", utf16},
        {"UTF-8 mark on damaged UTF-8", "\xEF\xBB\xBF[mivo]\r\nk=\xFF\n", std::nullopt},
        {"ASCII", "[mivo]\r\nk=v\r\n", std::nullopt},
        {"GBK", "[mivo]\r\nk=\xB8\xA3\xD6\xDD\r\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::InProfileFunctionsForm(c.bytes), c.expected) << c.name;
}

// Settings files that other tools made, in each encoding: after one key is written, the settings
// are read and every other line of the file is there byte for byte.
enum class Form { Utf8, Utf16Le };

std::string InForm(Form form, std::string_view utf8) {
    return form == Form::Utf16Le ? EncodeUtf16Le(utf8) : std::string(utf8);
}

struct EncodingCase {
    const char* name;
    std::string_view markBefore;
    Form formBefore;
    std::string_view markAfter;
    Form formAfter;
    std::vector<std::string> lines;  // UTF-8, each written with CR LF
    std::string rawLine;             // bytes of one more line, in both forms as they stand
    std::string tail;                // bytes after the last line end
    const char* key;                 // read, with its value
    const char* value;
};

#ifdef _WIN32
// Windows reads UTF-8 only after it is converted to UTF-16LE with its mark.
constexpr std::string_view kUtf8MarkAfter = kUtf16LeMark;
constexpr Form kUtf8FormAfter = Form::Utf16Le;
constexpr std::string_view kUtf8WithMarkAfter = kUtf16LeMark;
#else
constexpr std::string_view kUtf8MarkAfter = "";
constexpr Form kUtf8FormAfter = Form::Utf8;
constexpr std::string_view kUtf8WithMarkAfter = kUtf8Mark;
#endif

const std::vector<std::string> kChineseLines = {
    "; written by a script", "[mivo]", "网吧名称=星光网吧", "城市=福州", "[other]", "x=keep"};
const std::vector<std::string> kAsciiLines = {"; written by a script", "[mivo]", "name=Star",
                                              "[other]", "x=keep"};

const EncodingCase kEncodingCases[] = {
    {"UTF-16LE with mark", kUtf16LeMark, Form::Utf16Le, kUtf16LeMark, Form::Utf16Le, kChineseLines,
     "", "", "城市", "福州"},
    {"UTF-16LE without mark", "", Form::Utf16Le, kUtf16LeMark, Form::Utf16Le, kChineseLines, "", "",
     "城市", "福州"},
    {"UTF-16LE, a lone surrogate on another line", "", Form::Utf16Le, kUtf16LeMark, Form::Utf16Le,
     kChineseLines, EncodeUtf16Le("lone=") + std::string("\x00\xD8", 2) + EncodeUtf16Le("\r\n"), "",
     "网吧名称", "星光网吧"},
    // The stray byte after the last line end (Wine's profile functions take it as half a
    // character; they keep the lines before it).
    {"UTF-16LE, odd last byte", kUtf16LeMark, Form::Utf16Le, kUtf16LeMark, Form::Utf16Le,
     kChineseLines, "", "Q", "城市", "福州"},
    {"UTF-8 without mark", "", Form::Utf8, kUtf8MarkAfter, kUtf8FormAfter, kChineseLines, "", "",
     "城市", "福州"},
    {"UTF-8 with mark", kUtf8Mark, Form::Utf8, kUtf8WithMarkAfter, kUtf8FormAfter, kChineseLines,
     "", "", "城市", "福州"},
    {"ASCII", "", Form::Utf8, "", Form::Utf8, kAsciiLines, "", "", "name", "Star"},
    {"a GBK line", "", Form::Utf8, "", Form::Utf8, kAsciiLines, "\xB8\xA3\xD6\xDD=1\r\n", "",
     "name", "Star"},
};

std::string FileBytes(const EncodingCase& c, std::string_view mark, Form form) {
    std::string bytes(mark);
    for (const auto& line : c.lines) bytes += InForm(form, line + "\r\n");
    return bytes + c.rawLine + c.tail;
}

TEST(ProfileEncodings, SettingsAreReadAndEveryOtherLineIsKept) {
    for (const auto& c : kEncodingCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "mivo.ini";
        test::WriteBytes(path, FileBytes(c, c.markBefore, c.formBefore));
        ProfileFile profile(path);
        EXPECT_EQ(profile.ReadString("mivo", c.key, "<default>"), c.value);
        profile.WriteString("mivo", "BUG", "http://x/");
        EXPECT_EQ(profile.ReadString("mivo", "BUG", ""), "http://x/");
        EXPECT_EQ(profile.ReadString("mivo", c.key, "<default>"), c.value);
        EXPECT_EQ(profile.ReadString("other", "x", ""), "keep");

        const std::string after = test::ReadBytes(path);
        EXPECT_TRUE(after.starts_with(c.markAfter));
        // Each line in its place, the new key after the last one of its section.
        std::size_t from = 0;
        for (const auto& line : c.lines) {
            if (line == "[other]") {
                const std::string added = InForm(c.formAfter, "BUG=http://x/\r\n");
                from = after.find(added, from);
                EXPECT_NE(from, std::string::npos) << "the new key before [other]";
            }
            from = after.find(InForm(c.formAfter, line + "\r\n"), from);
            EXPECT_NE(from, std::string::npos) << line;
        }
        if (!c.rawLine.empty()) {
            EXPECT_NE(after.find(c.rawLine), std::string::npos) << "raw line";
        }
#ifndef _WIN32
        EXPECT_TRUE(after.ends_with(c.rawLine + c.tail));
#endif
    }
}

#ifndef _WIN32
// A mivo.ini saved as "ANSI" on a Chinese Windows (GBK) and copied over: its keys are read as the
// notice texts are, and a written key goes in as GBK too, every other byte kept.
TEST(ProfileEncodings, AGbkFileIsReadAndWrittenInGbk) {
    TempDir dir;
    const auto path = dir / "mivo.ini";
    const std::string barName = "\xCD\xF8\xB0\xC9\xC3\xFB\xB3\xC6=\xD0\xC7\xB9\xE2\xCD\xF8\xB0\xC9";
    const std::string city = "\xB3\xC7\xCA\xD0=\xB8\xA3\xD6\xDD";
    const std::string before = "[mivo]\r\n" + barName + "\r\n" + city + "\r\n";
    test::WriteBytes(path, before);
    ProfileFile profile(path);
    EXPECT_EQ(profile.ReadString("mivo", "网吧名称", ""), "星光网吧");
    EXPECT_EQ(profile.ReadString("mivo", "城市", ""), "福州");
    profile.WriteString("mivo", "版权", "mivo");
    EXPECT_EQ(test::ReadBytes(path), before + "\xB0\xE6\xC8\xA8=mivo\r\n");
    EXPECT_EQ(profile.ReadString("mivo", "版权", ""), "mivo");
}
#endif

}  // namespace
}  // namespace mivo
