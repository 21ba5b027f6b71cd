// Prepared backgrounds: the entry file and its key, and "--prepare".
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/prepare_command.hpp"
#include "composer/prepared_background.hpp"
#include "composer/prepared_background_writer.hpp"
#include "platform/canvas.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

// Checks the store of backgrounds already stretched to a screen size. A key is made from a picture
// file and a size; rows stored under it, in one call or piece by piece through
// PreparedBackgroundWriter, must load back the same, and are refused once the picture or the entry
// no longer fits the key. The fixture's tests use a small byte pattern instead of a real drawing.
// The last tests parse the "--prepare" arguments and run PrepareBackgrounds on real pictures,
// comparing its entries with a freshly drawn canvas.
constexpr int kWidth = 6;
constexpr int kHeight = 4;

// Rows of 4 * width bytes with some spare bytes after each, as a canvas may have.
struct Rows {
    // With the default 8 spare bytes a row takes 6 * 4 + 8 = 32 bytes, and the four rows 128.
    explicit Rows(std::uint8_t fill, std::size_t spare = 8)
        : stride(kWidth * 4 + spare), bytes(stride * kHeight, fill) {}
    // The result points into bytes, so it is valid only as long as this object lives.
    PreparedRows Target() { return {bytes.data(), stride}; }
    // Must stay declared before bytes: members are initialised in the order of declaration, and
    // the size of bytes is computed from stride.
    std::size_t stride;
    std::vector<std::uint8_t> bytes;
};

// Byte i holds i * 7 modulo 256. Within the 128 bytes no value comes twice, so a shifted or
// swapped row can't pass for the right one. A second call gives the same rows to compare with.
Rows Pattern() {
    Rows rows(0);
    for (std::size_t i = 0; i < rows.bytes.size(); ++i)
        rows.bytes[i] = static_cast<std::uint8_t>(i * 7);
    return rows;
}

// The pixel bytes of the rows, without the spare bytes.
std::vector<std::uint8_t> Pixels(const Rows& rows) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
        // Steps by the object's own stride, so buffers with different spare bytes can be compared:
        // each gives 4 * 24 = 96 bytes.
        const auto* row = rows.bytes.data() + y * rows.stride;
        pixels.insert(pixels.end(), row, row + kWidth * 4);
    }
    return pixels;
}

// The same with each pixel's fourth byte 0, as an entry holds it (the wallpaper file's way).
std::vector<std::uint8_t> WithoutFourthBytes(std::vector<std::uint8_t> pixels) {
    for (std::size_t at = 3; at < pixels.size(); at += 4) pixels[at] = 0;
    return pixels;
}

// Gives each test its own folder with a picture file and the path of a cache. The picture is plain
// text, not an image: making a key and storing rows under it need no decoding.
class PreparedBackgroundTest : public ::testing::Test {
  protected:
    void SetUp() override { test::WriteBytes(picture_, "the picture's bytes"); }

    // Made anew from the file at each call, so a key taken after the picture has changed describes
    // the changed picture. value() throws if no key can be made.
    PreparedKey Key(int width = kWidth, int height = kHeight) const {
        return PreparedKeyFor(picture_, width, height).value();
    }

    // A failed ASSERT leaves this helper, not the test that called it; the test then goes on
    // without an entry.
    void Store() {
        Rows rows = Pattern();
        ASSERT_TRUE(StorePreparedBackground(cache_, Key(), rows.bytes.data(), rows.stride));
    }

    // Must come before picture_ and cache_, whose initial values are built from it.
    test::TempDir temp_;
    std::filesystem::path picture_ = temp_ / "海边.jpg";
    // Neither folder exists when a test starts; storing the first entry creates them.
    std::filesystem::path cache_ = temp_ / "data" / "cache";
};

TEST_F(PreparedBackgroundTest, StoredEntryLoadsBackTheSameRows) {
    Store();
    EXPECT_EQ(PreparedEntryFile(cache_, Key()).filename(), PathFromUtf8("海边.jpg@6x4.bgrx"));
    EXPECT_TRUE(PreparedEntryIsCurrent(cache_, Key()));
    Rows loaded(0xAB, 12);
    ASSERT_EQ(LoadPreparedBackground(cache_, Key(), loaded.Target()), PreparedLoad::Loaded);
    EXPECT_EQ(Pixels(loaded), WithoutFourthBytes(Pixels(Pattern())));
    EXPECT_EQ(loaded.bytes[kWidth * 4], 0xAB) << "bytes beyond the rectangle stay";
    // Held as the wallpaper file holds the rows: bottom-up after the 40-byte header.
    const std::string entry = test::ReadBytes(PreparedEntryFile(cache_, Key()));
    ASSERT_EQ(entry.size(), 40u + kWidth * 4 * kHeight);
    const std::vector<std::uint8_t> pixels = WithoutFourthBytes(Pixels(Pattern()));
    EXPECT_EQ(entry.substr(40, kWidth * 4), std::string(pixels.end() - kWidth * 4, pixels.end()))
        << "the bottom row first";
}

// Each case stores a good entry, spoils one thing and expects three results: Stale, an untouched
// target and a deleted entry.
TEST_F(PreparedBackgroundTest, EntryThatDoesNotMatchIsNotUsedAndIsRemoved) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // A changed picture still leads to the same entry file. That is why loading finds the old
    // entry and answers Stale instead of Missing.
    const auto entry = [this] { return PreparedEntryFile(cache_, Key()); };
    const std::vector<Case> cases = {
        {"picture rewritten, another size",
         [this] { test::WriteBytes(picture_, "longer bytes than before"); }},
        {"picture touched, same size",
         [this] {
             // The size stays the same, so the file time alone has to give the change away.
             std::filesystem::last_write_time(
                 picture_, std::filesystem::last_write_time(picture_) - std::chrono::hours(1));
         }},
        {"entry of another screen size under this name",
         [&] {
             Rows rows = Pattern();
             // 4 x 6 and 6 x 4 both make 96 pixel bytes, so the amount of data can't reveal the
             // mix-up. The pattern's 128 bytes are enough for six rows of 16.
             const PreparedKey other = Key(kHeight, kWidth);
             ASSERT_TRUE(StorePreparedBackground(cache_, other, rows.bytes.data(), kHeight * 4));
             std::filesystem::rename(PreparedEntryFile(cache_, other), entry());
         }},
        {"entry of an older format",
         [&] {
             std::string bytes = test::ReadBytes(entry());
             bytes[8] = 0;  // the version follows the 8-byte mark
             test::WriteBytes(entry(), bytes);
         }},
        {"entry cut short",
         [&] {
             // One missing byte is enough to make the entry useless.
             std::string bytes = test::ReadBytes(entry());
             test::WriteBytes(entry(), bytes.substr(0, bytes.size() - 1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have changed the picture, so it is rewritten first; Store() then
        // makes its entry from the picture as it now stands.
        test::WriteBytes(picture_, "the picture's bytes");
        Store();
        c.change();
        Rows loaded(0xAB);
        EXPECT_EQ(LoadPreparedBackground(cache_, Key(), loaded.Target()), PreparedLoad::Stale);
        // The target still holds the 0xAB it was filled with: a refused entry leaves none of its
        // rows behind, even one cut short near its end.
        EXPECT_EQ(Pixels(loaded), Pixels(Rows(0xAB)));
        EXPECT_FALSE(std::filesystem::exists(entry()));
    }
}

// Trouble with the cache comes back as false or Missing and not as an exception, so a caller can
// go on as if nothing had been prepared.
TEST_F(PreparedBackgroundTest, CacheThatCannotBeReadOrWrittenIsNoEntry) {
    // A file named "data" keeps the folders below it from being created.
    test::WriteBytes(temp_ / "data", "a file where the data folder would be");
    Rows rows = Pattern();
    EXPECT_FALSE(StorePreparedBackground(cache_, Key(), rows.bytes.data(), rows.stride));
    Rows loaded(0xAB);
    EXPECT_EQ(LoadPreparedBackground(cache_, Key(), loaded.Target()), PreparedLoad::Missing);
    EXPECT_EQ(Pixels(loaded), Pixels(Rows(0xAB)));

    // An entry that is a folder: not read, and storing over it fails quietly.
    std::filesystem::remove(temp_ / "data");
    std::filesystem::create_directories(PreparedEntryFile(cache_, Key()));
    // Missing and not Stale, though something of that name exists.
    EXPECT_EQ(LoadPreparedBackground(cache_, Key(), loaded.Target()), PreparedLoad::Missing);
    EXPECT_FALSE(StorePreparedBackground(cache_, Key(), rows.bytes.data(), rows.stride));
    // A picture that doesn't exist gives an empty result instead of a key.
    EXPECT_FALSE(PreparedKeyFor(temp_ / "none.jpg", kWidth, kHeight));
}

TEST_F(PreparedBackgroundTest, WriterStoresRowsHandedOverWhileDrawnAndOnlyWhenAllCame) {
    const Rows rows = Pattern();
    const auto store = [&](std::initializer_list<std::pair<int, int>> pieces) {
        PreparedBackgroundWriter writer(cache_, Key(), rows.bytes.data(), rows.stride);
        std::thread drawing([&] {  // as a painter thread hands them over
            for (const auto& [first, count] : pieces) writer.RowsDrawn(first, count);
        });
        drawing.join();
        return writer.Finish();
    };
    EXPECT_TRUE(store({{0, 1}, {1, 2}, {3, 1}}));
    Rows loaded(0xAB);
    ASSERT_EQ(LoadPreparedBackground(cache_, Key(), loaded.Target()), PreparedLoad::Loaded);
    EXPECT_EQ(Pixels(loaded), WithoutFourthBytes(Pixels(rows)));

    // A picture drawn in two parts at once: the lower part's rows may come first, or between
    // the upper part's; each goes to its place.
    for (const auto& pieces : {std::initializer_list<std::pair<int, int>>{{2, 2}, {0, 1}, {1, 1}},
                               {{0, 1}, {2, 1}, {1, 1}, {3, 1}},
                               {{3, 1}, {2, 1}, {0, 2}}}) {
        std::filesystem::remove(PreparedEntryFile(cache_, Key()));
        EXPECT_TRUE(store(pieces));
        Rows parts(0xCD);
        ASSERT_EQ(LoadPreparedBackground(cache_, Key(), parts.Target()), PreparedLoad::Loaded);
        EXPECT_EQ(Pixels(parts), WithoutFourthBytes(Pixels(rows)));
    }

    // A drawing that ends half-way (a damaged picture), with or without rows further down: no
    // entry, not even the one stored before.
    EXPECT_FALSE(store({{0, 1}, {1, 2}}));
    EXPECT_FALSE(std::filesystem::exists(PreparedEntryFile(cache_, Key())));
    EXPECT_FALSE(store({{0, 1}, {2, 2}}));
    EXPECT_FALSE(std::filesystem::exists(PreparedEntryFile(cache_, Key())));

    // A cache that cannot be written: the drawing is not held up, and there is no entry.
    std::filesystem::remove_all(temp_ / "data");
    test::WriteBytes(temp_ / "data", "a file where the data folder would be");
    EXPECT_FALSE(store({{0, 4}}));
}

// The entry goes in place only when the composer says so, once the wallpaper is saved; dropped,
// it leaves nothing, not even its temporary file.
TEST_F(PreparedBackgroundTest, WriterPutsTheEntryInPlaceOnlyWhenFinishedAndADropLeavesNothing) {
    const Rows rows = Pattern();
    const auto entry = PreparedEntryFile(cache_, Key());
    // += appends to the file name itself, where / would add a new path component.
    auto temporary = entry;
    temporary += ".tmp";
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "finished" : "dropped");
        PreparedBackgroundWriter writer(cache_, Key(), rows.bytes.data(), rows.stride);
        writer.RowsDrawn(0, kHeight);
        // Even with the last row handed over, the data stays under the temporary name until
        // Finish() is called.
        EXPECT_FALSE(std::filesystem::exists(entry));
        EXPECT_TRUE(std::filesystem::exists(temporary));
        if (keep) {
            EXPECT_TRUE(writer.Finish());
            EXPECT_TRUE(std::filesystem::exists(entry));
            // Cleared so that the second pass starts without an entry; otherwise its check after
            // Drop() would find this one.
            std::filesystem::remove(entry);
        } else {
            writer.Drop();
            // Finish() may still be called after Drop(), but it stores nothing.
            EXPECT_FALSE(writer.Finish());
            EXPECT_FALSE(std::filesystem::exists(entry));
        }
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
}

// Past its budget the cache loses the entries written longest ago, never the ones it is told to
// keep, and nothing that is not an entry.
TEST_F(PreparedBackgroundTest, TheCacheKeepsToItsBudgetLosingTheOldestEntries) {
    std::filesystem::create_directories(cache_);
    const auto now = std::filesystem::file_time_type::clock::now();
    const char* names[] = {"a.jpg@8x4.bgrx", "b.jpg@8x4.bgrx", "c.jpg@8x4.bgrx", "d.jpg@8x4.bgrx"};
    for (int i = 0; i < 4; ++i) {
        test::WriteBytes(cache_ / names[i], std::string(100, 'x'));
        // a written longest ago, then b, c, d
        std::filesystem::last_write_time(cache_ / names[i], now - std::chrono::hours(4 - i));
    }
    // The newest file and by itself four times the budget below. It must be neither deleted nor
    // counted.
    test::WriteBytes(cache_ / "notes.txt", std::string(1000, 'x'));
    // Four entries of 100 bytes make 400, over the 250 allowed. The oldest, a, is to be kept, so b
    // goes (300 left), then c (200 left), and d can stay.
    TrimPreparedCache(cache_, 250, {cache_ / names[0]});
    EXPECT_TRUE(std::filesystem::exists(cache_ / names[0])) << "kept as told";
    EXPECT_FALSE(std::filesystem::exists(cache_ / names[1]));
    EXPECT_FALSE(std::filesystem::exists(cache_ / names[2]));
    EXPECT_TRUE(std::filesystem::exists(cache_ / names[3]));
    EXPECT_TRUE(std::filesystem::exists(cache_ / "notes.txt"));
    // The two entries left take 200 bytes. Were the 1000 bytes of notes.txt counted, the total
    // would be over 1000 and a, no longer named as kept, would be the first to go.
    TrimPreparedCache(cache_, 1000);
    EXPECT_TRUE(std::filesystem::exists(cache_ / names[0])) << "within the budget";
}

// What --prepare made is listed, and a logon's trimming keeps it whatever its age; a list
// naming anything but a plain file name holds none of it.
TEST_F(PreparedBackgroundTest, EntriesThatPrepareMadeAreListedAndKept) {
    std::filesystem::create_directories(cache_);
    RecordPreparedEntries(cache_, {cache_ / "a.jpg@8x4.bgrx", cache_ / "b.jpg@8x4.bgrx"});
    EXPECT_EQ(
        PreparedByCommand(cache_),
        (std::vector<std::filesystem::path>{cache_ / "a.jpg@8x4.bgrx", cache_ / "b.jpg@8x4.bgrx"}));
    test::WriteBytes(cache_ / "prepared.txt", "../secret\nc.jpg@8x4.bgrx\n..\n");
    EXPECT_EQ(PreparedByCommand(cache_),
              (std::vector<std::filesystem::path>{cache_ / "c.jpg@8x4.bgrx"}));
    std::filesystem::remove(cache_ / "prepared.txt");
    EXPECT_TRUE(PreparedByCommand(cache_).empty());
}

// A logon on the image's screen keeps what --prepare made there, past the budget.
TEST(PrepareBackgrounds, ALogonNeverTrimsWhatPrepareMade) {
    test::TempDir exe;
    for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg", "mivo", "data"}) {
        std::filesystem::create_directories(exe / folder);
    }
    test::WriteBytes(exe / "desk" / "a.png", test::PngBytes(8, 4, test::Solid({1, 2, 3, 255})));
    ASSERT_FALSE(PrepareBackgrounds(exe.Path(), {{64, 48}}).failed);
    const auto cache = PreparedCacheFolder(exe.Path());
    const auto prepared = PreparedByCommand(cache);
    ASSERT_EQ(prepared.size(), 1u);
    // Written long ago, and the cache far over its budget with a newer entry of a logon.
    std::filesystem::last_write_time(
        prepared[0], std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    test::WriteBytes(cache / "b.png@64x48.bgrx", std::string(64 * 48 * 4, 'x'));
    std::vector<std::filesystem::path> keep = PreparedByCommand(cache);
    TrimPreparedCache(cache, 10, keep);
    EXPECT_TRUE(std::filesystem::exists(prepared[0]));
    EXPECT_FALSE(std::filesystem::exists(cache / "b.png@64x48.bgrx"));
}

TEST_F(PreparedBackgroundTest, EntriesOfPicturesThatAreGoneAreRemoved) {
    Store();
    const auto other = temp_ / "other.png";
    test::WriteBytes(other, "x");
    Rows rows = Pattern();
    const PreparedKey otherKey = PreparedKeyFor(other, kWidth, kHeight).value();
    ASSERT_TRUE(StorePreparedBackground(cache_, otherKey, rows.bytes.data(), rows.stride));
    test::WriteBytes(cache_ / "notes.txt", "not an entry");
    // The list of names decides, not the disk: other.png still exists in the test's folder, but it
    // isn't in the list, so its entry goes.
    RemoveEntriesOfGonePictures(cache_, {"海边.jpg"});
    EXPECT_TRUE(std::filesystem::exists(PreparedEntryFile(cache_, Key())));
    EXPECT_FALSE(std::filesystem::exists(PreparedEntryFile(cache_, otherKey)));
    EXPECT_TRUE(std::filesystem::exists(cache_ / "notes.txt"));
}

TEST(PrepareCommand, SizesAfterTheSwitch) {
    EXPECT_FALSE(ParsePrepareCommand({}));
    // The switch counts only as the first argument.
    EXPECT_FALSE(ParsePrepareCommand({"--other", "--prepare"}));
    // No sizes is a valid request with an empty list, unlike the empty result for a command line
    // that isn't "--prepare".
    EXPECT_TRUE(ParsePrepareCommand({"--prepare"})->sizes.empty());
    // The letter between width and height may be a small or a capital x.
    const auto request = ParsePrepareCommand({"--prepare", "1920x1080", "2560X1440"}).value();
    ASSERT_EQ(request.sizes.size(), 2u);
    EXPECT_EQ(request.sizes[0].width, 1920);
    EXPECT_EQ(request.sizes[0].height, 1080);
    EXPECT_EQ(request.sizes[1].width, 2560);
    EXPECT_EQ(request.sizes[1].height, 1440);
    // "0x10" is a width of zero here, not a hexadecimal number, and 20000 is beyond the accepted
    // range. A bad size throws, so it can't be mistaken for a command line without the switch.
    for (const char* bad : {"1920", "x1080", "1920x", "0x10", "1920x1080x2", "-5x10", "20000x10",
                            "19 20x1080", "axb"}) {
        EXPECT_THROW(ParsePrepareCommand({"--prepare", bad}), MivoError) << bad;
    }
}

// The entries hold exactly what a run draws: the picture stretched over a fresh canvas.
TEST(PrepareBackgrounds, EveryPictureAtEverySizeAsARunWouldDrawIt) {
    test::TempDir exe;
    std::filesystem::create_directories(exe / "desk");
    test::WriteJpeg(exe / "desk" / "a.jpg", 640, 360, [](int x, int y) {
        return test::Rgba{std::uint8_t(x), std::uint8_t(y), 90};
    });
    test::WriteBytes(exe / "desk" / "b.png",
                     test::PngBytes(50, 40, test::Solid({200, 10, 10, 128})));
    const std::vector<platform::ScreenSize> sizes = {{320, 200}, {100, 90}};
    const PrepareReport first = PrepareBackgrounds(exe.Path(), sizes);
    EXPECT_FALSE(first.failed);
    // Chinese first, the folder as this system writes it: "desk\\a.jpg" on Windows.
    const std::string desk = PathToUtf8(std::filesystem::path("desk") / "");
    EXPECT_EQ(first.lines, (std::vector<std::string>{desk + "a.jpg 320x200：做好了（prepared）",
                                                     desk + "a.jpg 100x90：做好了（prepared）",
                                                     desk + "b.png 320x200：做好了（prepared）",
                                                     desk + "b.png 100x90：做好了（prepared）"}));
    for (const char* name : {"a.jpg", "b.png"}) {
        for (const auto size : sizes) {
            const auto key = PreparedKeyFor(exe / "desk" / name, size.width, size.height).value();
            platform::Canvas drawn(size.width, size.height);
            drawn.DrawStretched(platform::Picture::Load(key.picture),
                                {0, 0, size.width, size.height});
            platform::Canvas loaded(size.width, size.height);
            ASSERT_EQ(LoadPreparedBackground(PreparedCacheFolder(exe.Path()), key,
                                             {loaded.PixelsForWriting(), loaded.Stride()}),
                      PreparedLoad::Loaded);
            loaded.PixelsWritten();
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    ASSERT_EQ(drawn.PixelAt(x, y), loaded.PixelAt(x, y))
                        << name << " " << x << "," << y;
                }
            }
        }
    }
    const PrepareReport second = PrepareBackgrounds(exe.Path(), {{100, 90}});
    EXPECT_EQ(second.lines,
              (std::vector<std::string>{desk + "a.jpg 100x90：已经做好了（already prepared）",
                                        desk + "b.png 100x90：已经做好了（already prepared）"}));

    // A damaged picture is reported and the others are still prepared.
    test::WriteBytes(exe / "desk" / "a.jpg", "damaged");
    const PrepareReport third = PrepareBackgrounds(exe.Path(), {{100, 90}});
    EXPECT_TRUE(third.failed);
    ASSERT_EQ(third.lines.size(), 2u);
    EXPECT_TRUE(third.lines[0].starts_with(desk + "a.jpg 100x90：没做成（failed: "))
        << third.lines[0];
    EXPECT_EQ(third.lines[1], desk + "b.png 100x90：已经做好了（already prepared）");
}

}  // namespace
}  // namespace mivo::composer
