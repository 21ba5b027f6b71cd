// The wallpaper file (composer/bitmap_file): its headers and rows, the save that replaces it whole
// (also when killed), and the save written ahead while the forecast is awaited.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/bitmap_file.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using test::TempDir;

TEST(BitmapFile, HeadersAndBottomUpRows) {
    // 3 x 2 pixels: top row red, green, blue; bottom row white, black, grey; padded stride.
    const std::uint8_t rows[2][16] = {
        {0, 0, 255, 7, 0, 255, 0, 7, 255, 0, 0, 7, 9, 9, 9, 9},
        {255, 255, 255, 7, 0, 0, 0, 7, 128, 128, 128, 7, 9, 9, 9, 9},
    };
    const std::string bmp = EncodeBmp({&rows[0][0], 16, 3, 2});
    ASSERT_EQ(bmp.size(), 14u + 40u + 24u);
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
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u) << "positive height: bottom-up";
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 32u);
    EXPECT_EQ(u32(30), 0u) << "BI_RGB";
    EXPECT_EQ(u32(34), 24u);
    EXPECT_EQ(u32(46), 0u) << "no colour table";
    const std::string bottomRow("\xFF\xFF\xFF\0\0\0\0\0\x80\x80\x80\0", 12);
    const std::string topRow("\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0", 12);
    EXPECT_EQ(bmp.substr(54, 12), bottomRow);
    EXPECT_EQ(bmp.substr(66, 12), topRow);
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(PathToUtf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicSave, ReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const auto target = dir / "mivo.bmp";
    SaveFileAtomically(target, "first");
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
    options.timeout = std::chrono::seconds(8);
    for (int run = 0; run < 3; ++run) {
        const auto killed = test::RunProgram(test::TestProgram("mivo_killed_save_child"),
                                             {PathToUtf8(target)}, options);
        ASSERT_TRUE(killed.timedOut) << killed.standardError;
        const auto names = FolderNames(dir.Path());
        ASSERT_GE(names.size(), 2u) << "the save was killed before it began";
        EXPECT_LE(names.size(), 2u) << names.back();
        EXPECT_EQ(test::ReadBytes(target), "previous");
    }
    SaveFileAtomically(target, "new picture");
    EXPECT_EQ(test::ReadBytes(target), "new picture");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"mivo.bmp"});
}

TEST(AtomicSave, SweepsTheRandomlyNamedLeftoversOfEarlierVersions) {
    TempDir dir;
    const auto target = dir / "mivo.bmp";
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
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"blocked.bmp", "mivo.bmp"}));
}

// A wallpaper saved ahead of its last layers: the file, once in place, is the whole final picture
// byte for byte, also for a tiled wallpaper that starts at another row and column, whichever rows
// changed in between, in one step or two, and whichever rows were written as they were drawn.

TEST(SaveAhead, FinishedFileIsTheFinalPictureWhicheverRowsChanged) {
    constexpr int kWidth = 5;
    constexpr int kHeight = 7;
    using Spans = std::vector<platform::Canvas::RowSpan>;
    struct Case {
        int firstColumn, firstRow;  // the tile origin
        // Opened for rows written as they are drawn, these in this order; none: Begin, all rows
        // at once.
        std::vector<Spans> streamed;
        Spans beforeUpdate;  // rows changed before an Update (none: no Update)
        Spans beforeFinish;
    };
    const Case cases[] = {
        {0, 0, {}, {}, {{2, 4}}},
        {0, 0, {}, {}, {{0, kHeight}}},
        {0, 0, {}, {}, {}},
        {0, 0, {}, {}, {{0, 1}, {5, 7}}},
        {2, 3, {}, {}, {{1, 6}}},
        {4, 6, {}, {}, {{5, 7}}},
        {1, 5, {}, {}, {{0, 2}, {3, 4}, {6, 7}}},
        {0, 0, {}, {{0, 2}}, {{5, 7}}},
        {3, 2, {}, {{1, 3}, {4, 6}}, {{2, 5}}},
        // Streamed: every row, some rows (the others written at the end), rows drawn over after.
        {0, 0, {{{0, 3}}, {{3, 7}}}, {}, {}},
        {0, 0, {{{4, 6}}, {{1, 2}}}, {}, {}},
        {2, 1, {{{0, 7}}}, {}, {{2, 3}}},
        {0, 0, {{{2, 5}}}, {{0, 1}}, {{3, 4}}},
        {1, 4, {{}}, {}, {}},  // opened, no row drawn before the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "origin " << c.firstColumn << "," << c.firstRow << ", "
                     << c.beforeUpdate.size() << " spans, then " << c.beforeFinish.size());
        std::vector<std::uint8_t> canvas(kWidth * kHeight * 4);
        for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<std::uint8_t>(i);
        const auto change = [&canvas](const Spans& spans, std::uint8_t mask) {
            for (const auto& span : spans) {
                for (int y = span.first; y < span.end; ++y) {
                    for (int x = 0; x < kWidth * 4; ++x) canvas[y * kWidth * 4 + x] ^= mask;
                }
            }
        };
        PixelRows pixels{canvas.data(), kWidth * 4, kWidth, kHeight};
        pixels.firstColumn = c.firstColumn;
        pixels.firstRow = c.firstRow;
        TempDir dir;
        const auto target = dir / "mivo.bmp";
        BmpSaveAhead save(target);
        if (c.streamed.empty()) {
            ASSERT_TRUE(save.Begin(pixels));
        } else {
            ASSERT_TRUE(save.Open(pixels));
            for (const Spans& drawn : c.streamed) {
                change(drawn, 0x3C);
                for (const auto& span : drawn) save.WriteRows(pixels, span.first, span.end);
            }
        }
        if (!c.beforeUpdate.empty()) {
            change(c.beforeUpdate, 0x5A);
            ASSERT_TRUE(save.Update(pixels, c.beforeUpdate));
        }
        EXPECT_FALSE(std::filesystem::exists(target)) << "in place only once finished";
        change(c.beforeFinish, 0xA5);
        ASSERT_TRUE(save.Finish(pixels, c.beforeFinish));
        EXPECT_EQ(test::ReadBytes(target), EncodeBmp(pixels));
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"mivo.bmp"});
    }
}

// Rows written aside from a copy of theirs while the canvas is drawn over: the file holds the
// copy's rows where nothing was drawn since and the canvas's where it was. A source that cannot
// hand its rows fails the save ahead, which then leaves nothing.
TEST(SaveAhead, RowsWrittenAsideFromACopyWhileTheCanvasIsDrawnOn) {
    constexpr int kWidth = 3;
    constexpr int kHeight = 9;
    std::vector<std::uint8_t> canvas(kWidth * kHeight * 4);
    for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> copy = canvas;
    const PixelRows pixels{canvas.data(), kWidth * 4, kWidth, kHeight};
    // Rows first to end - 1 of a copy as the file lays them out.
    const auto fileBytes = [](const std::vector<std::uint8_t>& copy, int first, int end) {
        std::string bytes;
        WriteBmpRows(PixelRows{copy.data(), kWidth * 4, kWidth, kHeight}, first, end,
                     [&bytes](std::uint64_t, std::string_view run) { bytes += run; });
        return bytes;
    };
    const auto fromCopy = [&fileBytes](const std::vector<std::uint8_t>& copy, int first, int end) {
        return [&copy, &fileBytes, first, end](const BmpSaveAhead::RowsWrite& write) {
            // Two runs, the bottom one first, as a source reading a file band by band hands them.
            const int middle = (first + end) / 2;
            write(middle, end, fileBytes(copy, middle, end));
            write(first, middle, fileBytes(copy, first, middle));
            return true;
        };
    };
    TempDir dir;
    {
        BmpSaveAhead save(dir / "mivo.bmp");
        ASSERT_TRUE(save.Open(pixels));
        save.WriteAside(pixels, 2, kHeight, fromCopy(copy, 2, kHeight));
        // Drawn on meanwhile: rows 0 and 1 (never written aside) and row 5.
        const std::vector<platform::Canvas::RowSpan> drawn{{0, 2}, {5, 6}};
        for (const auto& span : drawn) {
            for (int i = span.first * kWidth * 4; i < span.end * kWidth * 4; ++i) canvas[i] ^= 0xFF;
        }
        // Handed to an Update, which may leave them for Finish while the thread still writes.
        ASSERT_TRUE(save.Update(pixels, drawn));
        ASSERT_TRUE(save.Finish(pixels, {}));
    }
    EXPECT_EQ(test::ReadBytes(dir / "mivo.bmp"), EncodeBmp(pixels));
    {
        // Rows left by an Update while the thread wrote go to the file with a later Update, once
        // the thread is done, not only at the end.
        const std::vector<std::uint8_t> drawnSoFar = canvas;
        BmpSaveAhead save(dir / "mivo.bmp");
        ASSERT_TRUE(save.Open(pixels));
        save.WriteAside(pixels, 0, kHeight, fromCopy(drawnSoFar, 0, kHeight));
        for (int i = 3 * kWidth * 4; i < 4 * kWidth * 4; ++i) canvas[i] ^= 0x0F;
        ASSERT_TRUE(save.Update(pixels, std::vector<platform::Canvas::RowSpan>{{3, 4}}));
#ifndef _WIN32  // Windows' temporary file is open to its writer alone
        const auto started = std::chrono::steady_clock::now();
        while (test::ReadBytes(dir / "mivo.bmp.tmp") != EncodeBmp(pixels) &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(save.Update(pixels, {}));
        }
        EXPECT_EQ(test::ReadBytes(dir / "mivo.bmp.tmp"), EncodeBmp(pixels));
#endif
        ASSERT_TRUE(save.Finish(pixels, {}));
    }
    EXPECT_EQ(test::ReadBytes(dir / "mivo.bmp"), EncodeBmp(pixels));
    {
        // Rows handed to an Update as drawn over before the thread reaches them are not written
        // from the source at all (here it holds other bytes there), only from the canvas later.
        std::vector<std::uint8_t> stale = canvas;
        std::fill(stale.begin() + 2 * kWidth * 4, stale.begin() + 4 * kWidth * 4, 0xEE);
        std::promise<void> go;
        const std::shared_future<void> released = go.get_future().share();
        std::atomic<bool> handed{false};
        BmpSaveAhead save(dir / "mivo.bmp");
        ASSERT_TRUE(save.Open(pixels));
        save.WriteAside(pixels, 0, kHeight, [&](const BmpSaveAhead::RowsWrite& write) {
            released.wait();
            write(0, kHeight, fileBytes(stale, 0, kHeight));
            handed = true;
            return true;
        });
        ASSERT_TRUE(save.Update(pixels, std::vector<platform::Canvas::RowSpan>{{2, 4}}));
        go.set_value();
#ifndef _WIN32  // Windows' temporary file is open to its writer alone
        while (!handed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string written = test::ReadBytes(dir / "mivo.bmp.tmp");
        const std::size_t rowBytes = kWidth * 4;
        for (int y = 0; y < kHeight; ++y) {
            const std::size_t at = 54 + static_cast<std::size_t>(kHeight - 1 - y) * rowBytes;
            const std::string row = written.substr(at, rowBytes);
            if (y == 2 || y == 3) {
                EXPECT_EQ(row, std::string(rowBytes, '\0')) << "row " << y << " was written";
            } else {
                EXPECT_EQ(row, EncodeBmp(pixels).substr(at, rowBytes)) << "row " << y;
            }
        }
#endif
        ASSERT_TRUE(save.Finish(pixels, {}));
    }
    EXPECT_EQ(test::ReadBytes(dir / "mivo.bmp"), EncodeBmp(pixels));
    {
        BmpSaveAhead save(dir / "failed.bmp");
        ASSERT_TRUE(save.Open(pixels));
        save.WriteAside(pixels, 0, kHeight, [](const BmpSaveAhead::RowsWrite&) { return false; });
        EXPECT_FALSE(save.Finish(pixels, {}));
    }
    {
        // Rows left for the layers are not written from the source (here it holds other bytes
        // there): a layer's rows go to the file when it is drawn, the rest of them at Finish.
        const std::vector<platform::Canvas::RowSpan> forLayers{{1, 3}, {5, 7}};
        std::vector<std::uint8_t> stale = canvas;
        for (const auto& span : forLayers) {
            std::fill(stale.begin() + span.first * kWidth * 4,
                      stale.begin() + span.end * kWidth * 4, 0xEE);
        }
        BmpSaveAhead save(dir / "mivo.bmp");
        ASSERT_TRUE(save.Open(pixels));
        save.WriteAside(
            pixels, 0, kHeight,
            [&](const BmpSaveAhead::RowsWrite& write) {
                write(0, kHeight, fileBytes(stale, 0, kHeight));
                return true;
            },
            forLayers);
        for (int i = 5 * kWidth * 4; i < 6 * kWidth * 4; ++i) canvas[i] ^= 0x33;
        ASSERT_TRUE(save.Update(pixels, std::vector<platform::Canvas::RowSpan>{{5, 6}}));
#ifndef _WIN32  // Windows' temporary file is open to its writer alone
        // What the file holds once the thread is done: the left rows not written at all.
        const std::size_t rowBytes = kWidth * 4;
        std::string expected = EncodeBmp(pixels);
        for (const int y : {1, 2, 6}) {
            expected.replace(54 + static_cast<std::size_t>(kHeight - 1 - y) * rowBytes, rowBytes,
                             std::string(rowBytes, '\0'));
        }
        const auto started = std::chrono::steady_clock::now();
        while (test::ReadBytes(dir / "mivo.bmp.tmp") != expected &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(save.Update(pixels, {}));
        }
        EXPECT_EQ(test::ReadBytes(dir / "mivo.bmp.tmp"), expected);
#endif
        ASSERT_TRUE(save.Finish(pixels, {}));
    }
    EXPECT_EQ(test::ReadBytes(dir / "mivo.bmp"), EncodeBmp(pixels));
    {
        // A picture that starts at another pixel (a tiled wallpaper) is not written aside.
        PixelRows shifted = pixels;
        shifted.firstRow = 1;
        BmpSaveAhead save(dir / "failed.bmp");
        ASSERT_TRUE(save.Open(shifted));
        save.WriteAside(shifted, 0, kHeight, fromCopy(copy, 0, kHeight));
        EXPECT_FALSE(save.Finish(shifted, {}));
    }
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"mivo.bmp"});
}

TEST(LayerRows, KeptAsTextAndReadBackWithinTheCanvas) {
    const std::vector<platform::Canvas::RowSpan> spans{{0, 4}, {10, 20}};
    EXPECT_EQ(RowSpansText(spans), "0 4\n10 20\n");
    EXPECT_EQ(ParseRowSpans(RowSpansText(spans), 100), spans);
    const struct {
        const char* text;
        std::vector<platform::Canvas::RowSpan> spans;
    } cases[] = {
        {"", {}},
        {"5 9", {{5, 9}}},
        {"-3 2\n95 200\n", {{0, 2}, {95, 100}}},
        {"10 20\n15 30\n1 2\n", {{1, 2}, {10, 30}}},
        {"x\n1 2 3\n4\n7 \n 1 2\n9 8\n", {}},
        {"50 60\r\n70 80", {{70, 80}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseRowSpans(c.text, 100), c.spans) << c.text;
}

TEST(SaveAhead, AFailedStepLeavesNothingAndTheWholeSaveThenSaysWhy) {
    TempDir dir;
    const auto blocked = dir / "blocked.bmp";
    std::filesystem::create_directories(blocked / "inside");
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    const PixelRows pixels{pixel, 4, 1, 1};
    const std::vector<platform::Canvas::RowSpan> all{{0, 1}};
    {
        BmpSaveAhead save(blocked);
        // Written to the temporary file, which can be made; putting it in place can't.
        EXPECT_TRUE(save.Begin(pixels));
        EXPECT_FALSE(save.Finish(pixels, all));
    }
    {
        BmpSaveAhead save(dir / "no such folder" / "mivo.bmp");
        EXPECT_FALSE(save.Begin(pixels));
        EXPECT_FALSE(save.Finish(pixels, all));
    }
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"blocked.bmp"});
    EXPECT_THROW(SaveFileAtomically(blocked, EncodeBmp(pixels)), MivoError);
}

}  // namespace
}  // namespace mivo::composer
