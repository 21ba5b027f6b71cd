// The composer's rules that need no drawing, on both targets: settings, asset lists, notice texts,
// the random pick, the machine number, the bitmap file and its save.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "common/app.hpp"
#include "common/text.hpp"
#include "composer/bitmap_file.hpp"
#include "composer/file_list.hpp"
#include "composer/layer_text.hpp"
#include "composer/banner.hpp"
#include "composer/machine_number.hpp"
#include "composer/main.hpp"
#include "composer/notice_text.hpp"
#include "composer/random_pick.hpp"
#include "composer/settings.hpp"
#include "platform/profile.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"
#ifdef _WIN32
#include "tests/support/desktop_state.hpp"
#endif

namespace mivo::composer {
namespace {

using test::TempDir;

// Feeds tables of inputs to the composer's plain functions and runs its file handling in temporary
// folders. Settings are read and stamped in one call, then the file is read back to see what was
// written. Pictures are saved in two ways: SaveFileAtomically takes the finished bytes, while
// BmpSaveAhead writes early in Begin() and puts the corrected file in place in Finish(). Both are
// checked by content and by listing the folder, so that a forgotten temporary file shows up. The
// tests share no state.
TEST(SettingsFlag, LargeIconsFlagFollowsTheIntegerRule) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The flag is set when the whole text is one integer other than zero, in decimal or, after
    // "0x", "0X" or "$", in hexadecimal. A leading space, a fraction or digits missing after "0x"
    // make it no number, and so does 99999999999, which doesn't fit 32 bits. What is no number
    // counts as false.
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
    // The file doesn't exist yet: reading gives the defaults, and stamping creates the file.
    const Settings settings = ReadAndStampSettings(file, "file:///C:/mivo/help/weather.html");
    EXPECT_EQ(settings.city, "");
    EXPECT_EQ(settings.cafeName, "mivo");
    EXPECT_FALSE(settings.bigIcons);
    EXPECT_EQ(settings.fontName, "宋体");

    const std::string text = test::ReadText(file);
    EXPECT_NE(text.find("[mivo]"), std::string::npos) << text;
    EXPECT_NE(text.find("版权="), std::string::npos) << text;
    EXPECT_NE(text.find("BUG="), std::string::npos) << text;
    // Read back through the profile functions, since finding "BUG=" in the text shows the key but
    // not its value.
    platform::ProfileFile profile(file);
    EXPECT_EQ(profile.ReadString("mivo", "BUG", ""), "file:///C:/mivo/help/weather.html");
    // Exactly the two written keys: nothing read is written back.
    EXPECT_EQ(profile.ReadString("mivo", "网吧名称", "missing"), "missing");
}

// A key that is there with nothing after it gives an empty name; the default "mivo" is for a
// missing key.
TEST(Settings, PresentButEmptyNameIsEmptyAndValuesAreRead) {
    TempDir dir;
    const auto file = dir / "mivo.ini";
    test::WriteUtf16Text(file, "[mivo]\r\n网吧名称=\r\n城市=福州\r\n大图标=0x1\r\n字体=黑体\r\n");
    const Settings settings = ReadAndStampSettings(file, "");
    EXPECT_EQ(settings.cafeName, "");
    EXPECT_EQ(settings.city, "福州");
    EXPECT_TRUE(settings.bigIcons);
    EXPECT_EQ(settings.fontName, "黑体");
    // Stamping the two keys must not disturb the ones already in the file.
    EXPECT_EQ(platform::ProfileFile(file).ReadString("mivo", "城市", ""), "福州") << "kept";
}

TEST(Settings, UnwritableFileNamesItsPath) {
    TempDir dir;
    // The missing folder is not created for the file, so the write has to fail.
    const auto file = dir / "data" / "mivo.ini";  // no data folder
    try {
        ReadAndStampSettings(file, "");
        FAIL() << "no error";
    } catch (const MivoError& error) {
        // The whole message is compared: it names the absolute path, and nothing follows it.
        EXPECT_EQ(std::string(error.what()),
                  "Unable to write to " + PathToUtf8(std::filesystem::absolute(file)));
    }
}

// Returns the names in the list's own order, so that comparing them checks the sorting as well as
// the choice.
std::vector<std::string> ListedNames(const std::filesystem::path& folder) {
    FileList list;
    list.ApplyFilePath(folder);
    return list.Items();
}

TEST(FileList, PicturesOnlySortedWithoutRegardToCase) {
    TempDir dir;
    for (const char* name : {"b.jpg", "A.png", "c.bmp", "Photo.JPG", "notes.txt", "x.jpeg", "jpg",
                             "d.png.txt", "E.Bmp"}) {
        test::WriteBytes(dir / name, "x");
    }
    std::filesystem::create_directory(dir / "folder.png");
    // Comparing bytes would put "E.Bmp" and "Photo.JPG" before "b.jpg". "x.jpeg" isn't among the
    // accepted extensions, "jpg" has none, "d.png.txt" goes by its last one, and "folder.png" is a
    // folder.
    EXPECT_EQ(ListedNames(dir.Path()),
              (std::vector<std::string>{"A.png", "b.jpg", "c.bmp", "E.Bmp", "Photo.JPG"}));
}

TEST(FileList, HiddenFilesAreLeftOut) {
    TempDir dir;
    test::WriteBytes(dir / "shown.png", "x");
#ifdef _WIN32
    test::WriteBytes(dir / "hidden.png", "x");
    test::WriteBytes(dir / "system.png", "x");
    // One file has just the hidden attribute and the other just the system attribute: either is
    // enough to leave a file out.
    test::SetFileAttributesForTest(dir / "hidden.png", /*hidden=*/true, /*system=*/false);
    test::SetFileAttributesForTest(dir / "system.png", false, true);
#else
    test::WriteBytes(dir / ".hidden.png", "x");
#endif
    EXPECT_EQ(ListedNames(dir.Path()), (std::vector<std::string>{"shown.png"}));
}

TEST(FileList, MissingFolderIsAnError) {
    TempDir dir;
    FileList list;
    try {
        list.ApplyFilePath(dir / "gg");
        FAIL() << "no error";
    } catch (const MivoError& error) {
        // The box shows a general sentence that doesn't name the folder.
        EXPECT_EQ(ErrorBoxText(error.what()), "The specified file was not found.");
    }
}

TEST(RandomPick, EveryFileCanBeChosenTheLastOneToo) {
    auto generator = FreshlySeededGenerator();
    // With a single file, 0 is the one valid index.
    EXPECT_EQ(PickIndex(1, generator), 0u);
    for (const std::size_t count : {2u, 3u}) {
        std::set<std::size_t> seen;
        // With an even pick from three files, the chance that 400 draws miss one of them is about
        // 1 in 10 to the 70th, so a failure here means an index can't be reached.
        for (int i = 0; i < 400; ++i) {
            const auto index = PickIndex(count, generator);
            // The count itself is already out of range; an index equal to it would read past the
            // end of a list.
            ASSERT_LT(index, count);
            seen.insert(index);
        }
        EXPECT_EQ(seen.size(), count) << "count " << count;
    }
}

TEST(MachineNumber, DigitsAndDotsOfTheComputerName) {
    EXPECT_EQ(KeepDigitsAndDots("WB-012"), "012");
    EXPECT_EQ(KeepDigitsAndDots("PC.2F"), ".2");
    // The UTF-8 bytes of these characters all lie above the ASCII range, so none is taken for a
    // digit or a dot.
    EXPECT_EQ(KeepDigitsAndDots("错误"), "");
    EXPECT_EQ(BannerText("mivo", "WB-0105"), "mivo0105号机");
    // A name without digits leaves the number out, but the words around it stay.
    EXPECT_EQ(BannerText("mivo", "SERVER"), "mivo号机");
    EXPECT_FALSE(GetComputerNameText().empty());
}

TEST(Banner, HalfGoesToTheEvenNeighbour) {
    struct Case {
        int numerator;
        int expected;
    };
    // 1065 / 2 is 532.5 and goes down to 532, while 1067 / 2 is 533.5 and goes up to 534. Below
    // zero it is the same: -2.5 gives -2 and -3.5 gives -4. Plain integer division would give 533
    // for 1067, and rounding halves up would give 533 for 1065.
    const Case cases[] = {{1065, 532}, {1067, 534}, {-5, -2}, {-7, -4}, {1320, 660},
                          {1, 0},      {3, 2},      {-1, 0},  {-3, -2}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(HalfToEven(c.numerator, 2), c.expected) << c.numerator;
}

TEST(NoticeText, LineBreaksBecomeCrLfAndNothingElseChanges) {
    EXPECT_EQ(WithCrLfLineBreaks("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(WithCrLfLineBreaks("a\n\n\nb\n"), "a\r\n\r\n\r\nb\r\n");
    // The first \r is a break of its own and the \r\n after it is another, so three characters
    // make two breaks.
    EXPECT_EQ(WithCrLfLineBreaks("\r\r\n"), "\r\n\r\n");
    LayerText store;
    // A new store is not empty; it holds this text until SetText is called.
    EXPECT_EQ(store.Text(), "mmo1");
    store.SetText("x\ny");
    EXPECT_EQ(store.Text(), "x\r\ny");
}

TEST(NoticeText, ByteOrderMarksChooseTheEncoding) {
    EXPECT_EQ(DecodeNoticeText("\xEF\xBB\xBF\xE6\xAC\xA2\xE8\xBF\x8E"), "欢迎");
    EXPECT_EQ(DecodeNoticeText(std::string("\xFF\xFE\x22\x6B\xCE\x8F", 6)), "欢迎");
    // The same two characters as in the line above with the bytes of each pair swapped, as the
    // big-endian mark FE FF announces.
    EXPECT_EQ(DecodeNoticeText(std::string("\xFE\xFF\x6B\x22\x8F\xCE", 6)), "欢迎");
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
    // The UTF-16LE bytes are four units: U+6B22, U+8FCE, \r and \n. The zero bytes beside the line
    // break are why the length is given.
    const Case cases[] = {
        // Today's Notepad: UTF-8 without a mark.
        {"UTF-8", "欢迎\r\n光临", "欢迎\r\n光临"},
        {"UTF-16LE", std::string("\x22\x6B\xCE\x8F\r\0\n\0", 8), "欢迎\r\n"},
        {"ASCII", "plain ASCII", "plain ASCII"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeNoticeText(c.bytes), c.expected) << c.name;
}

TEST(NoticeText, WithoutMarkTheSystemsAnsiCodePage) {
    const std::string gbk = "\xBB\xB6\xD3\xAD";  // 欢迎 in GBK / GB18030
#ifdef _WIN32
    // The tests' Wine runs with code page 1252, where these bytes are four Latin letters.
    EXPECT_EQ(DecodeNoticeText(gbk), "\xC2\xBB\xC2\xB6\xC3\x93\xC2\xAD");
#else
    // The bytes are not valid UTF-8, so here they are read as GB18030, two bytes to a character.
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
        // The system's own words differ between systems, so the test asks only that something
        // follows the fixed part.
        EXPECT_GT(message.size(), prefix.size()) << "the system's text follows";
    }
}

TEST(BitmapFile, HeadersAndBottomUpRows) {
    // 3 x 2 pixels: top row red, green, blue; bottom row white, black, grey; padded stride.
    const std::uint8_t rows[2][16] = {
        {0, 0, 255, 7, 0, 255, 0, 7, 255, 0, 0, 7, 9, 9, 9, 9},
        {255, 255, 255, 7, 0, 0, 0, 7, 128, 128, 128, 7, 9, 9, 9, 9},
    };
    const std::string bmp = EncodeBmp({&rows[0][0], 16, 3, 2});
    // Two rows of 3 * 4 bytes make 24. The 4 spare bytes at the end of each source row must not
    // reach the file.
    ASSERT_EQ(bmp.size(), 14u + 40u + 24u);
    // Copied with memcpy because fields such as the one at offset 2 aren't aligned for a direct
    // read. The value is taken in the machine's byte order, which has to be little-endian as in
    // the file.
    const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bmp.data() + at, 4);
        return value;
    };
    const auto u16 = [&](std::size_t at) {
        std::uint16_t value = 0;
        std::memcpy(&value, bmp.data() + at, 2);
        return value;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), bmp.size());
    EXPECT_EQ(u32(6), 0u);
    // The pixels begin right after the two headers: 14 + 40 = 54.
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u) << "positive height: bottom-up";
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 32u);
    EXPECT_EQ(u32(30), 0u) << "BI_RGB";
    EXPECT_EQ(u32(34), 24u);
    EXPECT_EQ(u32(46), 0u) << "no colour table";
    // The fourth byte of each pixel was 7 in the source and is 0 in the file.
    const std::string bottomRow("\xFF\xFF\xFF\0\0\0\0\0\x80\x80\x80\0", 12);
    const std::string topRow("\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0", 12);
    // The bottom row comes first, at 54; the top row follows at 54 + 12 = 66.
    EXPECT_EQ(bmp.substr(54, 12), bottomRow);
    EXPECT_EQ(bmp.substr(66, 12), topRow);
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(PathToUtf8(entry.path().filename()));
    }
    // A directory iterator gives its entries in no particular order, so they are sorted before a
    // test compares them.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicSave, ReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const auto target = dir / "mivo.bmp";
    SaveFileAtomically(target, "first");
    // The second save meets an existing file, which it has to replace.
    SaveFileAtomically(target, "second picture");
    EXPECT_EQ(test::ReadBytes(target), "second picture");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"mivo.bmp"});
}

// A run killed while it saves (a power cut, a logoff) leaves its temporary file; the next runs
// reuse that name, so killed runs can't pile up megabytes of leftovers in data/.
TEST(AtomicSave, KilledSavesLeaveAtMostOneLeftover) {
    TempDir dir;
    const auto target = dir / "mivo.bmp";
    test::WriteBytes(target, "previous");
    test::ProgramOptions options;
    // The child program is meant to be cut off, not to end by itself, so each of the three runs
    // takes the full 8 seconds.
    options.timeout = std::chrono::seconds(8);
    for (int run = 0; run < 3; ++run) {
        const auto killed = test::RunProgram(test::TestProgram("mivo_killed_save_child"),
                                             {PathToUtf8(target)}, options);
        ASSERT_TRUE(killed.timedOut) << killed.standardError;
        const auto names = FolderNames(dir.Path());
        // Two names are the target and one leftover. With fewer, the kill didn't land inside a
        // save and the run proves nothing; with more, a later run made a new temporary name
        // instead of reusing the old one.
        ASSERT_GE(names.size(), 2u) << "the save was killed before it began";
        EXPECT_LE(names.size(), 2u) << names.back();
        EXPECT_EQ(test::ReadBytes(target), "previous");
    }
    // A save that runs to its end also uses up the leftover, so the target is all that remains.
    SaveFileAtomically(target, "new picture");
    EXPECT_EQ(test::ReadBytes(target), "new picture");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"mivo.bmp"});
}

TEST(AtomicSave, SweepsTheRandomlyNamedLeftoversOfEarlierVersions) {
    TempDir dir;
    const auto target = dir / "mivo.bmp";
    // Only names with a number between the target's name and ".tmp" are swept; the one with
    // "notes" there could be someone's own file and stays.
    for (const char* name : {"mivo.bmp.123456789.tmp", "mivo.bmp.7.tmp", "mivo.bmp.notes.tmp"}) {
        test::WriteBytes(dir / name, "left over");
    }
    SaveFileAtomically(target, "new picture");
    EXPECT_EQ(FolderNames(dir.Path()),
              (std::vector<std::string>{"mivo.bmp", "mivo.bmp.notes.tmp"}));
}

TEST(AtomicSave, FailureKeepsThePreviousFileAndSaysWhy) {
    TempDir dir;
    const auto target = dir / "mivo.bmp";
    test::WriteBytes(target, "previous");
    // A folder in the temporary file's way is not enough on every system; a target that is a
    // folder with content can't be replaced anywhere.
    const auto blocked = dir / "blocked.bmp";
    // The folder inside keeps blocked.bmp from being empty, so a file can't take its place.
    std::filesystem::create_directories(blocked / "inside");
    try {
        SaveFileAtomically(blocked, "new");
        FAIL() << "no error";
    } catch (const MivoError& error) {
        const std::string message = error.what();
        const std::string prefix = "Cannot create file \"" + PathToUtf8(blocked) + "\". ";
        EXPECT_TRUE(message.starts_with(prefix)) << message;
        EXPECT_GT(message.size(), prefix.size()) << message;
    }
    EXPECT_EQ(test::ReadBytes(target), "previous");
    // No temporary name is listed: the failed save removed its own.
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"blocked.bmp", "mivo.bmp"}));
}

// A wallpaper saved ahead of its last layer: the file, once in place, is the whole final picture
// byte for byte, also for a tiled wallpaper that starts at another row and column, and whichever
// rows changed in between.
TEST(SaveAhead, FinishedFileIsTheFinalPictureWhicheverRowsChanged) {
    constexpr int kWidth = 5;
    constexpr int kHeight = 7;
    struct Case {
        int firstColumn, firstRow;  // the tile origin
        int changedFirst, changedEnd;
    };
    // The changed rows run from the first up to, but not including, the end: 3 to 3 is no change,
    // 0 to 7 the whole picture. The origins include the last column and row, 4 and 6, where the
    // wrap comes soonest.
    const Case cases[] = {{0, 0, 2, 4}, {0, 0, 0, kHeight}, {0, 0, 3, 3},
                          {2, 3, 1, 6}, {4, 6, 5, 7},       {1, 5, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.firstColumn << "," << c.firstRow << " rows "
                                          << c.changedFirst << "-" << c.changedEnd);
        // 5 * 7 * 4 = 140 bytes, fewer than 256, so each byte has a value of its own and a
        // misplaced row or column shows.
        std::vector<std::uint8_t> canvas(kWidth * kHeight * 4);
        for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<std::uint8_t>(i);
        // Holds a pointer to the canvas and no copy, so the changes made below are seen through it
        // by Finish().
        PixelRows pixels{canvas.data(), kWidth * 4, kWidth, kHeight};
        pixels.firstColumn = c.firstColumn;
        pixels.firstRow = c.firstRow;
        TempDir dir;
        const auto target = dir / "mivo.bmp";
        BmpSaveAhead save(target);
        ASSERT_TRUE(save.Begin(pixels));
        EXPECT_FALSE(std::filesystem::exists(target)) << "in place only once finished";
        for (int y = c.changedFirst; y < c.changedEnd; ++y) {
            // Flipping bits with a constant other than zero changes each byte of the row for
            // certain, so an old row left in the file can't go unnoticed.
            for (int x = 0; x < kWidth * 4; ++x) canvas[y * kWidth * 4 + x] ^= 0xA5;
        }
        // Finish() is told which canvas rows changed since Begin(). The range must cover them all,
        // since other rows may be left as Begin() wrote them.
        ASSERT_TRUE(save.Finish(pixels, c.changedFirst, c.changedEnd));
        // The reference is the final canvas encoded in one go, with the same tile origin.
        EXPECT_EQ(test::ReadBytes(target), EncodeBmp(pixels));
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"mivo.bmp"});
    }
}

TEST(SaveAhead, AFailedStepLeavesNothingAndTheWholeSaveThenSaysWhy) {
    TempDir dir;
    const auto blocked = dir / "blocked.bmp";
    std::filesystem::create_directories(blocked / "inside");
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    const PixelRows pixels{pixel, 4, 1, 1};
    {
        // The block ends the saver's life before the folder is listed below, so whatever it cleans
        // up at its end is done by then.
        BmpSaveAhead save(blocked);
        // Written to the temporary file, which can be made; putting it in place can't.
        EXPECT_TRUE(save.Begin(pixels));
        EXPECT_FALSE(save.Finish(pixels, 0, 1));
    }
    {
        BmpSaveAhead save(dir / "no such folder" / "mivo.bmp");
        // Here even the temporary file can't be made. Finish() may still be called after a failed
        // Begin() and also answers false.
        EXPECT_FALSE(save.Begin(pixels));
        EXPECT_FALSE(save.Finish(pixels, 0, 1));
    }
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"blocked.bmp"});
    // BmpSaveAhead reports a failure only as false; saving the whole file again is what throws the
    // error with the reason.
    EXPECT_THROW(SaveFileAtomically(blocked, EncodeBmp(pixels)), MivoError);
}

}  // namespace
}  // namespace mivo::composer
