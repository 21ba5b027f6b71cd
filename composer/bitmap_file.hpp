#pragma once
// The wallpaper file: a Windows bitmap that every desktop reads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/folder_listing.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {

// Pixels as the canvas holds them: rows of 32-bit B, G, R, X, top row first.
struct PixelRows {
    const std::uint8_t* rows = nullptr;
    std::size_t stride = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;
    // The pixel the picture starts with; the rows above it and the columns left of it follow at
    // the picture's end, wrapped round (a tiled wallpaper that must start at another pixel).
    int firstColumn = 0;
    int firstRow = 0;
};

// A BMP file: the 14-byte file header "BM", a 40-byte BITMAPINFOHEADER (32 bits per pixel,
// BI_RGB, no colour table), then the rows bottom-up, 4 bytes per pixel, the fourth byte 0.
// Handed to the sink header first, then row by row, starting at the first column and row.
void WriteBmp(const PixelRows& pixels, const platform::ByteSink& sink);

// Where the rows begin in a BMP file of WriteBmp's.
inline constexpr std::uint64_t kBmpPixelOffset = 54;

// The same BMP file as one block of bytes.
std::string EncodeBmp(const PixelRows& pixels);

// The bytes of the picture's rows first to end - 1 (counted from the top, as the canvas counts
// them) as WriteBmp lays them out, handed with their offset in the file: a run of rows per call.
using BytesAt = std::function<void(std::uint64_t offset, std::string_view bytes)>;
void WriteBmpRows(const PixelRows& pixels, int first, int end, const BytesAt& at);
// The same with row y's pixels where rowAt has them (rows taken from elsewhere than pixels.rows).
using RowAt = std::function<const std::uint8_t*(int y)>;
void WriteBmpRows(const PixelRows& pixels, int first, int end, const RowAt& rowAt,
                  const BytesAt& at);

// A BMP saved while the rest of the picture is drawn, so that little is left to write once it is
// done. Begin writes the picture as it is to the temporary file of SaveFileAtomically and has the
// disk take it meanwhile; or Open writes only the header and WriteRows each run of rows as it is
// drawn (from one thread at a time), or WriteAside rows that are had elsewhere than on the
// canvas, on a thread of its own. Update writes the rows drawn since and any not written yet,
// and has the disk take them (after each layer, before a wait); while rows are still being
// written aside it leaves them for a later Update or Finish. Finish writes them and puts the file
// in place.
// False when a step failed; the temporary file is then gone and SaveFileAtomically, tried again,
// says why.
class BmpSaveAhead {
  public:
    using RowSpans = std::span<const platform::Canvas::RowSpan>;

    explicit BmpSaveAhead(const std::filesystem::path& target,
                          platform::FileReaders readers = platform::FileReaders::AsBefore,
                          platform::ReplacedFile replaced = platform::ReplacedFile::FreedAtOnce);
    bool Begin(const PixelRows& pixels);
    bool Open(const PixelRows& pixels);
    void WriteRows(const PixelRows& pixels, int first, int end);
    // Rows first to end - 1 as source hands them to its write, in runs laid out as the file
    // holds them (WriteBmpRows: the run's bottom row first, the fourth bytes 0), from a thread
    // that writes them while the canvas is drawn on (its rows are the same as the canvas's). Rows
    // an Update has been handed as drawn over by then are skipped: they are written from the
    // canvas later. Source returns false when it could not hand them all: the save ahead has then
    // failed; so it has for a picture that does not start at its first pixel. The other steps
    // wait for the thread.
    using RowsWrite = std::function<void(int first, int end, std::string_view fileBytes)>;
    using RowSource = std::function<bool(const RowsWrite& write)>;
    // Rows in forLayers are left out too: the layers are expected to draw on them (where the last
    // run's did), so they are written once, from the canvas, when drawn or at Finish.
    void WriteAside(const PixelRows& pixels, int first, int end, RowSource source,
                    RowSpans forLayers = {});
    bool Update(const PixelRows& pixels, RowSpans changed);
    bool Finish(const PixelRows& pixels, RowSpans changed);

  private:
    // Writes the rows changed and those not written yet; at the end also those left for layers.
    bool WriteOutstanding(const PixelRows& pixels, RowSpans changed, bool atTheEnd);
    void AwaitAside();
    // Rows first to end - 1 but those drawn over since they were handed to WriteAside.
    std::vector<platform::Canvas::RowSpan> RowsNotDrawnOver(int first, int end);
    void WriteRowsNow(const PixelRows& pixels, int first, int end);
    // Whether every row has been written, or is being written aside.
    bool Complete() const;

    std::filesystem::path target_;
    platform::FileReplacement file_;
    std::vector<platform::Canvas::RowSpan> written_;  // rows in the file as they are drawn
    // Rows drawn over, left for later; the thread writing aside reads them under the lock.
    std::vector<platform::Canvas::RowSpan> pending_;
    std::mutex pendingLock_;
    // Rows the thread leaves for the layers (read by it, unchanged while it runs), and those of
    // them not written since.
    std::vector<platform::Canvas::RowSpan> asideSkips_;
    std::vector<platform::Canvas::RowSpan> forLayers_;
    int height_ = 0;
    bool failed_ = false;
    bool asideFailed_ = false;  // the thread's, read once it is joined
    // Set by the thread once it has written its rows: it is then joined without a wait.
    std::atomic<bool> asideDone_{false};
    std::jthread aside_;  // last: joined before the file goes
};

// The rows a run's layers drew on, kept for the next run's save ahead (BmpSaveAhead::WriteAside):
// one span a line, "first end". Parsed spans lie within 0 to height, apart from each other; what
// is not in this shape is left out.
std::string RowSpansText(BmpSaveAhead::RowSpans spans);
std::vector<platform::Canvas::RowSpan> ParseRowSpans(std::string_view text, int height);

// Writes what produce hands to its sink to "<target>.tmp" and then puts it in target's place, so
// a save that fails half-way leaves the previous file as it was, and a killed save leaves at most
// that one file, which the next save reuses. Throws MivoError
// "Cannot create file \"<target>\". <system text>" on failure, and leaves no temporary file.
void SaveFileAtomically(const std::filesystem::path& target,
                        const std::function<void(const platform::ByteSink&)>& produce,
                        platform::FileReaders readers = platform::FileReaders::AsBefore);

// The same with all bytes at hand.
void SaveFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace mivo::composer
