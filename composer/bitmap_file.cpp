/*
 * Writes pictures as 32-bit bottom-up BMP files, whole or a range of rows at a time, and saves
 * files by way of the platform's replacement calls. BmpSaveAhead starts on the file while the
 * picture is still being drawn: Begin or Open comes first, then rows through WriteAside, WriteRows
 * and Update, and Finish writes what is outstanding and commits. Its span lists record which rows
 * are written and which still owe their final content. One thread at most writes rows aside, and
 * the other writing methods join it before they touch the file. A failure sticks, so a file with a
 * failed write isn't committed.
 */
#include "composer/bitmap_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/folder_listing.hpp"

namespace mivo::composer {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// A pixel's B, G, R bytes as a little-endian 32-bit word, without the fourth.
constexpr std::uint32_t kFirstThreeBytes = 0x00FFFFFF;

// Low byte first, as the BMP format wants, whatever the machine's own order.
void PutU16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Earlier versions saved through "<name>.<random number>.tmp" and left one such file behind for
// every killed run; they go with the next save.
void RemoveOldLeftovers(const std::filesystem::path& target) {
    const std::string prefix = PathToUtf8(target.filename()) + ".";
    std::error_code error;
    for (const platform::FolderEntry& entry : platform::ListFolder(target.parent_path(), error)) {
        const std::string_view name = entry.name;
        if (entry.isFolder || !name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
        const std::string_view number =
            name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(".tmp"));
        // "mivo.bmp.1234.tmp" leaves "1234" and goes; "mivo.bmp.old.tmp" stays. In "mivo.bmp.tmp"
        // prefix and ending share a dot, so the count wraps to a huge one, substr gives "tmp", and
        // this test keeps the file.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        // The error is not looked at: a leftover that can't be removed must not stop the save.
        std::filesystem::remove(target.parent_path() / PathFromUtf8(std::string(name)), error);
    }
}

// Sets the fourth byte of every pixel to 0, a pixel at a time (which compilers vectorise, where
// a store to every fourth byte is not).
void ClearFourthBytes(char* pixels, std::size_t bytes) {
    for (std::size_t at = 0; at + 4 <= bytes; at += 4) {
        std::uint32_t pixel = 0;
        // Copied through memcpy because a row may begin at an address that isn't aligned for a
        // 32-bit word.
        std::memcpy(&pixel, pixels + at, 4);
        pixel &= kFirstThreeBytes;
        std::memcpy(pixels + at, &pixel, 4);
    }
}

// Takes rows out of spans kept as Canvas::AddRowSpan keeps them.
void RemoveRowSpan(std::vector<platform::Canvas::RowSpan>& spans, platform::Canvas::RowSpan rows) {
    std::vector<platform::Canvas::RowSpan> left;
    for (const platform::Canvas::RowSpan& span : spans) {
        if (span.end <= rows.first || span.first >= rows.end) {
            left.push_back(span);
            continue;
        }
        // Spans are half-open, and one can leave two pieces: {0, 100} without {40, 60} becomes {0,
        // 40} and {60, 100}.
        if (span.first < rows.first) left.push_back({span.first, rows.first});
        if (span.end > rows.end) left.push_back({rows.end, span.end});
    }
    spans = std::move(left);
}

[[noreturn]] void ThrowCannotCreate(const std::filesystem::path& target,
                                    const std::error_code& error) {
    // OperatorAdvice recognises this error by its first words, "Cannot create file"; change them
    // there too.
    throw MivoError("Cannot create file \"" + PathToUtf8(target) + "\". " +
                    platform::SystemErrorText(error));
}

}  // namespace

namespace {

std::string BmpHeader(const PixelRows& pixels) {
    const auto width = static_cast<std::uint32_t>(pixels.width);
    const auto height = static_cast<std::uint32_t>(pixels.height);
    // For 1920 x 1080 a row takes 7680 bytes, the pixels 8294400 and the file 8294454 with its 54
    // bytes of headers.
    const std::uint32_t rowBytes = width * 4;  // 32-bit rows need no padding
    const std::uint32_t pixelBytes = rowBytes * height;
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;

    std::string out;
    out += "BM";
    PutU32(out, offset + pixelBytes);  // file size
    PutU32(out, 0);                    // two reserved words
    PutU32(out, offset);

    PutU32(out, kInfoHeaderSize);
    PutU32(out, width);
    PutU32(out, height);  // positive: bottom-up
    PutU16(out, 1);       // planes
    PutU16(out, 32);      // bits per pixel
    PutU32(out, 0);       // BI_RGB
    PutU32(out, pixelBytes);
    PutU32(out, 0);  // horizontal and vertical resolution: not stated
    PutU32(out, 0);
    PutU32(out, 0);  // no colour table
    PutU32(out, 0);
    return out;
}

}  // namespace

void WriteBmp(const PixelRows& pixels, const platform::ByteSink& sink) {
    // The header goes first because a sink takes bytes in order. The rows then follow without a
    // gap, since the whole height is asked for, and their offsets can be ignored.
    sink(BmpHeader(pixels));
    // A band of rows at a time, so the file is never held whole beside the canvas.
    WriteBmpRows(pixels, 0, pixels.height,
                 [&sink](std::uint64_t, std::string_view bytes) { sink(bytes); });
}

void WriteBmpRows(const PixelRows& pixels, int first, int end, const BytesAt& at) {
    WriteBmpRows(
        pixels, first, end, [&pixels](int y) { return pixels.rows + y * pixels.stride; }, at);
}

void WriteBmpRows(const PixelRows& pixels, int first, int end, const RowAt& rowAt,
                  const BytesAt& at) {
    const auto height = static_cast<std::uint32_t>(pixels.height);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * 4;
    constexpr std::size_t kBandBytes = 256 * 1024;
    std::string band;
    // The size is tested before a row is added, so a band can pass kBandBytes by up to one row;
    // the extra room avoids a reallocation.
    band.reserve(kBandBytes + rowBytes);
    std::uint64_t bandOffset = 0;
    // The picture's left edge may lie inside the stored rows: the columns before firstColumn are
    // its right end.
    const std::size_t leadingBytes = static_cast<std::size_t>(pixels.firstColumn) * 4;
    // In file order: bottom-up, so the file starts with the row above firstRow, wrapped round (the
    // last row when firstRow is 0).
    for (std::uint32_t place = 0; place < height; ++place) {
        const std::uint32_t fileRow = height - 1 - place;
        // With height 4 and firstRow 1 the file's rows come from stored rows 0, 3, 2, 1.
        const std::uint32_t y = (fileRow + static_cast<std::uint32_t>(pixels.firstRow)) % height;
        // first and end count stored rows, not places in the file. In the example above, rows 0
        // and 1 stand at places 0 and 3.
        const bool wanted =
            y >= static_cast<std::uint32_t>(first) && y < static_cast<std::uint32_t>(end);
        // A band has a single offset, so it must be handed on before a gap; otherwise the rows
        // after the gap would land too early in the file.
        if (!band.empty() && (!wanted || band.size() >= kBandBytes)) {
            at(bandOffset, band);
            band.clear();
        }
        if (!wanted) continue;
        // place counts from the file's first pixel row: at a width of 1920, place 10 begins at 54
        // + 10 * 7680 = 76854.
        if (band.empty()) bandOffset = kFileHeaderSize + kInfoHeaderSize + place * rowBytes;
        const auto* row = reinterpret_cast<const char*>(rowAt(static_cast<int>(y)));
        const std::size_t start = band.size();
        band.append(row + leadingBytes, rowBytes - leadingBytes);
        band.append(row, leadingBytes);
        // Clears the copy in the band; the stored pixels keep their fourth bytes.
        ClearFourthBytes(band.data() + start, rowBytes);
    }
    if (!band.empty()) at(bandOffset, band);
}

std::string EncodeBmp(const PixelRows& pixels) {
    std::string out;
    WriteBmp(pixels, [&out](std::string_view bytes) { out += bytes; });
    return out;
}

// One "first end" line for each span, the form ParseRowSpans reads back.
std::string RowSpansText(BmpSaveAhead::RowSpans spans) {
    std::string text;
    for (const platform::Canvas::RowSpan& span : spans)
        text += std::to_string(span.first) + " " + std::to_string(span.end) + "\n";
    return text;
}

std::vector<platform::Canvas::RowSpan> ParseRowSpans(std::string_view text, int height) {
    std::vector<platform::Canvas::RowSpan> spans;
    while (!text.empty()) {
        // A last line without a line feed counts too: find gives npos, and min turns it into the
        // rest of the text.
        const std::size_t lineEnd = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(std::min(lineEnd + 1, text.size()));
        int first = 0;
        int end = 0;
        const char* const stop = line.data() + line.size();
        const auto [afterFirst, firstError] = std::from_chars(line.data(), stop, first);
        // A line that isn't two numbers with one space between them is skipped, and the lines
        // after it are still read.
        if (firstError != std::errc() || afterFirst == stop || *afterFirst != ' ') continue;
        const auto [afterEnd, endError] = std::from_chars(afterFirst + 1, stop, end);
        if (endError != std::errc() || afterEnd != stop) continue;
        // Held to the picture's rows: "-5 2000" at height 1080 becomes {0, 1080}.
        platform::Canvas::AddRowSpan(spans, {std::max(first, 0), std::min(end, height)});
    }
    return spans;
}

void SaveFileAtomically(const std::filesystem::path& target,
                        const std::function<void(const platform::ByteSink&)>& produce,
                        platform::FileReaders readers) {
    RemoveOldLeftovers(target);
    if (const std::error_code error = platform::ReplaceWholeFile(target, produce, readers)) {
        ThrowCannotCreate(target, error);
    }
}

void SaveFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    SaveFileAtomically(target, [bytes](const platform::ByteSink& sink) { sink(bytes); });
}

BmpSaveAhead::BmpSaveAhead(const std::filesystem::path& target, platform::FileReaders readers,
                           platform::ReplacedFile replaced)
    : target_(target), file_(target, readers, replaced) {}

bool BmpSaveAhead::Begin(const PixelRows& pixels) {
    RemoveOldLeftovers(target_);
    // Write returns an error, so a true value here means failure. From then on the other methods
    // find failed_ set and write nothing.
    if (file_.Write([&pixels](const platform::ByteSink& sink) { WriteBmp(pixels, sink); })) {
        failed_ = true;
        return false;
    }
    height_ = pixels.height;
    written_ = {{0, pixels.height}};
    file_.FlushAhead();
    return true;
}

bool BmpSaveAhead::Open(const PixelRows& pixels) {
    // Writes the header alone and takes just the size from pixels. No row is entered in written_,
    // so WriteOutstanding later fills whatever the other calls left out.
    RemoveOldLeftovers(target_);
    height_ = pixels.height;
    const std::string header = BmpHeader(pixels);
    failed_ =
        static_cast<bool>(file_.Write([&header](const platform::ByteSink& sink) { sink(header); }));
    return !failed_;
}

bool BmpSaveAhead::Complete() const {
    // Relies on AddRowSpan joining spans that touch. Rows handed to WriteAside count as written
    // from the moment it is called, so this can be true while its thread still runs.
    return written_.size() == 1 && written_.front().first == 0 && written_.front().end == height_;
}

void BmpSaveAhead::AwaitAside() {
    // The join must come first: the thread sets asideFailed_, and its value is final only once the
    // thread has ended. The exchange clears it for the next WriteAside.
    if (aside_.joinable()) aside_.join();
    failed_ = failed_ || std::exchange(asideFailed_, false);
}

void BmpSaveAhead::WriteAside(const PixelRows& pixels, int first, int end, RowSource source,
                              RowSpans forLayers) {
    AwaitAside();
    if (failed_) return;
    asideSkips_.clear();
    // Rows that layers will draw over are not written aside. asideSkips_ tells this run to leave
    // them out, and forLayers_ remembers them until they are written, at the latest in Finish.
    for (const platform::Canvas::RowSpan& span : forLayers) {
        const platform::Canvas::RowSpan within{std::max(span.first, first),
                                               std::min(span.end, end)};
        platform::Canvas::AddRowSpan(asideSkips_, within);
        platform::Canvas::AddRowSpan(forLayers_, within);
    }
    // Bytes laid out for a picture that starts at its first pixel would land in other rows.
    if (pixels.firstColumn != 0 || pixels.firstRow != 0) {
        failed_ = true;
        return;
    }
    // The whole range is entered before a byte is written, the skipped rows included. forLayers_
    // and pending_ are therefore the only record that those rows are still owed. If the writing
    // fails, failed_ is set at the next join and Finish doesn't commit.
    platform::Canvas::AddRowSpan(written_, {first, end});
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * 4;
    const int height = pixels.height;
    // Holds copies of the width in bytes and the height, not a reference to pixels, because it
    // runs after WriteAside has returned.
    const RowsWrite write = [this, rowBytes, height](int runFirst, int runEnd,
                                                     std::string_view fileBytes) {
        for (const platform::Canvas::RowSpan& span : RowsNotDrawnOver(runFirst, runEnd)) {
            // The run's bytes begin with its bottom row, as the file's do.
            const std::string_view bytes =
                fileBytes.substr(static_cast<std::size_t>(runEnd - span.end) * rowBytes,
                                 static_cast<std::size_t>(span.end - span.first) * rowBytes);
            const std::uint64_t offset =
                kBmpPixelOffset + static_cast<std::uint64_t>(height - span.end) * rowBytes;
            if (!asideFailed_) asideFailed_ = static_cast<bool>(file_.Rewrite(offset, bytes));
        }
    };
    // Reset before the thread starts; afterwards it could overwrite the true that a quick thread
    // has already set.
    asideDone_ = false;
    const auto writeAll = [this, write, source = std::move(source)] {
        if (!source(write)) asideFailed_ = true;
        // The disk takes them meanwhile; the file is committed soon after the layers.
        if (!asideFailed_) file_.FlushAhead(platform::AheadFlush::Handed);
        // Set last, after the flush, so that an Update which sees it can join the thread with next
        // to no wait.
        asideDone_ = true;
    };
    try {
        // The thread gets a copy of writeAll, so the original can still be called below when
        // starting the thread throws. In that case aside_ isn't joinable, and AwaitAside goes
        // straight to asideFailed_.
        aside_ = std::jthread(writeAll);
    } catch (const std::system_error&) {
        writeAll();  // no thread to be had: the rows are written here
    }
}

std::vector<platform::Canvas::RowSpan> BmpSaveAhead::RowsNotDrawnOver(int first, int end) {
    std::vector<platform::Canvas::RowSpan> skipped = asideSkips_;
    {
        // Update may add to pending_ from the caller's thread meanwhile. asideSkips_ needs no
        // lock, since it changes only after the thread was joined. A row that becomes pending
        // after this copy may still be written here with old content; WriteOutstanding writes it
        // again after the join.
        const std::lock_guard lock(pendingLock_);
        for (const platform::Canvas::RowSpan& drawn : pending_)
            platform::Canvas::AddRowSpan(skipped, drawn);
    }
    std::vector<platform::Canvas::RowSpan> left;
    int row = first;
    // Collects the gaps between the skipped spans, which must be in ascending order: for rows 0 to
    // 100 without {20, 30} and {50, 60} it gives {0, 20}, {30, 50} and {60, 100}.
    for (const platform::Canvas::RowSpan& drawn : skipped) {
        if (drawn.end <= row) continue;
        if (drawn.first >= end) break;
        if (drawn.first > row) left.push_back({row, drawn.first});
        row = std::max(row, drawn.end);
    }
    if (row < end) left.push_back({row, end});
    return left;
}

void BmpSaveAhead::WriteRows(const PixelRows& pixels, int first, int end) {
    WriteRowsNow(pixels, first, end);
    // The disk takes them while the rest is drawn: each flush has only the rows since the last.
    if (!failed_) file_.FlushAhead();
}

void BmpSaveAhead::WriteRowsNow(const PixelRows& pixels, int first, int end) {
    AwaitAside();
    if (failed_) return;
    // After a failed Rewrite the remaining bands are dropped, and the rows are not entered in
    // written_.
    WriteBmpRows(pixels, first, end, [this](std::uint64_t offset, std::string_view bytes) {
        if (!failed_) failed_ = static_cast<bool>(file_.Rewrite(offset, bytes));
    });
    if (!failed_) platform::Canvas::AddRowSpan(written_, {first, end});
}

bool BmpSaveAhead::WriteOutstanding(const PixelRows& pixels, RowSpans changed, bool atTheEnd) {
    // The thread may be writing the same rows with older content, so it has to end before these
    // are written over it.
    AwaitAside();
    if (failed_) return false;
    std::vector<platform::Canvas::RowSpan> outstanding;
    {
        const std::lock_guard lock(pendingLock_);
        outstanding = std::exchange(pending_, {});
    }
    for (const platform::Canvas::RowSpan& span : changed)
        platform::Canvas::AddRowSpan(outstanding, span);
    // Rows kept back for layers wait until the end, because a layer may still change them; an
    // Update that brings them earlier takes them off the list below.
    if (atTheEnd) {
        for (const platform::Canvas::RowSpan& span : forLayers_)
            platform::Canvas::AddRowSpan(outstanding, span);
    }
    int row = 0;
    // Adds the gaps that were never written: with {0, 100} and {200, 1080} written at height 1080,
    // that is {100, 200}. It is done before the writing loop because WriteRowsNow changes
    // written_.
    for (const platform::Canvas::RowSpan& span : written_) {
        platform::Canvas::AddRowSpan(outstanding, {row, span.first});
        row = span.end;
    }
    platform::Canvas::AddRowSpan(outstanding, {row, pixels.height});
    for (const platform::Canvas::RowSpan& span : outstanding) {
        WriteRowsNow(pixels, span.first, span.end);
        RemoveRowSpan(forLayers_, span);
    }
    return !failed_;
}

bool BmpSaveAhead::Update(const PixelRows& pixels, RowSpans changed) {
    // Rows may be put off only when written_ has no gaps. True then means accepted, not written: a
    // failure of the thread shows at the next call that joins it.
    if (aside_.joinable() && !asideDone_ && Complete()) {
        // Still writing rows aside, which it flushes once done: these are left for a later
        // Update or Finish rather than waited for, and the thread skips them.
        const std::lock_guard lock(pendingLock_);
        for (const platform::Canvas::RowSpan& span : changed)
            platform::Canvas::AddRowSpan(pending_, span);
        return true;
    }
    if (!WriteOutstanding(pixels, changed, false)) return false;
    // A layer's rows: the file is committed soon after the last one.
    file_.FlushAhead(platform::AheadFlush::Handed);
    return true;
}

bool BmpSaveAhead::Finish(const PixelRows& pixels, RowSpans changed) {
    // Commit returns an error, hence the negation, and it isn't reached when a row could not be
    // written.
    return WriteOutstanding(pixels, changed, true) && !file_.Commit();
}

}  // namespace mivo::composer
