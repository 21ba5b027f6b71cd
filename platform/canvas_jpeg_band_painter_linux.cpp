#include "platform/canvas_jpeg_band_painter_linux.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

namespace mivo::platform {
namespace {

// Source rows of a decoded picture held for painting: rows bandTop to bandTop + rowCount - 1 of
// the picture, stride bytes apart.
struct Band {
    std::unique_ptr<unsigned char[]> pixels;
    int bandTop = 0;
    int rowCount = 0;
    bool painting = false;  // handed to the painter and not yet painted
};

// What one band is painted for: destination rows fromRow to toRow - 1, relative to the
// rectangle's top.
struct BandJob {
    Band* band = nullptr;
    int fromRow = 0;
    int toRow = 0;
};

// Which source rows the bilinear filter reads for which destination rows, for a picture of
// decodedHeight rows stretched onto destHeight rows.
class BandRows {
  public:
    BandRows(int decodedHeight, int destHeight)
        : scaleY_(static_cast<double>(destHeight) / decodedHeight) {}

    // The source rows that bilinear filtering reads for destination row y, with a row to spare
    // for rounding: from LowestSourceRow(y) to LowestSourceRow(y) + 3.
    int LowestSourceRow(int y) const {
        return static_cast<int>(std::floor((y + 0.5) / scaleY_ - 0.5)) - 1;
    }

    // The first destination row from y on, and before destEnd, that needs a source row at or
    // after sourceEnd.
    int FirstRowNeeding(int y, int sourceEnd, int destEnd) const {
        while (y < destEnd && LowestSourceRow(y) + 3 < sourceEnd) ++y;
        return y;
    }

  private:
    double scaleY_;
};

constexpr int kBandRows = 64;

// Paints a decoded picture, or a part of it (BandPart), scaled into a rectangle of the canvas a
// band of rows at a time, so the decoded picture is never held whole. Bilinear filtering: libjpeg's
// scaled decode has already filtered, and less than a halving is left. Each band starts with a few
// rows of the one before, so the filter sees the same neighbours it would see in the whole picture.
//
// The decoder fills one band while a painter thread paints the one before onto the canvas, so
// decoding and scaling share the machine's cores. The bands and the rows each paint are the same
// whichever thread paints them, and so is every pixel. Should no thread start, the decoding
// thread paints each band itself.
class JpegBandPainter : public RowSink {
  public:
    JpegBandPainter(cairo_surface_t* canvas, Rect dest, const Canvas::RowsDrawn& rowsDrawn,
                    StretchThreads threads, BandPart part)
        : canvas_(canvas),
          dest_(dest),
          rowsDrawn_(rowsDrawn),
          threads_(threads),
          part_(part),
          nextRow_(part.firstDestRow) {
        filling_->bandTop = part.firstSourceRow;
    }

    bool Begin(int width, int height) noexcept override {
        width_ = width;
        scaleX_ = static_cast<double>(dest_.right - dest_.left) / width;
        scaleY_ = static_cast<double>(dest_.bottom - dest_.top) / height;
        rows_.emplace(height, dest_.bottom - dest_.top);
        part_.sourceEnd = std::min(part_.sourceEnd, height);
        stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
        if (stride_ <= 0) return false;
        for (Band& band : bands_) {
            band.pixels.reset(
                new (std::nothrow) unsigned char[static_cast<std::size_t>(stride_) * kBandRows]);
            if (!band.pixels) return false;
        }
        if (threads_ == StretchThreads::Two) StartPainter();
        return true;
    }

    unsigned char* Row(int y) noexcept override {
        return filling_->pixels.get() +
               static_cast<std::ptrdiff_t>(y - filling_->bandTop) * stride_;
    }

    void RowDone(int y) noexcept override {
        const int bandEnd = y + 1;
        filling_->rowCount = bandEnd - filling_->bandTop;
        if (bandEnd == part_.sourceEnd) {
            Paint(PaintJobUpTo(part_.destEnd));
            WaitUntilPainted();
        } else if (filling_->rowCount == kBandRows) {
            Paint(PaintJobUpTo(rows_->FirstRowNeeding(nextRow_, bandEnd, part_.destEnd)));
            StartNextBand(std::max(filling_->bandTop, rows_->LowestSourceRow(nextRow_)));
        }
    }

  private:
    static constexpr int kBandCount = 2;  // one filled by the decoder, one painted

    // The filled band, to paint destination rows nextRow_ to endRow - 1.
    BandJob PaintJobUpTo(int endRow) {
        const BandJob job{filling_, nextRow_, std::max(endRow, nextRow_)};
        nextRow_ = job.toRow;
        return job;
    }

    // Starts filling the other band with the filled band's rows from first on.
    void StartNextBand(int first) {
        Band* next = filling_ == &bands_[0] ? &bands_[1] : &bands_[0];
        WaitUntilFree(*next);
        const int kept = filling_->bandTop + filling_->rowCount - first;
        // The painter may be reading the filled band meanwhile; both only read it.
        std::memcpy(next->pixels.get(),
                    filling_->pixels.get() +
                        static_cast<std::ptrdiff_t>(first - filling_->bandTop) * stride_,
                    static_cast<std::size_t>(kept) * static_cast<std::size_t>(stride_));
        next->bandTop = first;
        next->rowCount = kept;
        filling_ = next;
    }

    void StartPainter() noexcept {
        try {
            painter_ = std::jthread([this](std::stop_token stop) { PaintJobs(stop); });
        } catch (const std::system_error&) {
            // No thread to be had: the decoding thread paints.
        }
    }

    void Paint(BandJob job) {
        if (job.toRow <= job.fromRow) return;
        if (!painter_.joinable()) {
            PaintBand(job);
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            job.band->painting = true;
            jobs_[(firstJob_ + jobCount_) % kBandCount] = job;
            ++jobCount_;
        }
        changed_.notify_all();
    }

    void WaitUntilFree(const Band& band) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&band] { return !band.painting; });
    }

    void WaitUntilPainted() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return jobCount_ == 0; });
    }

    // The painter thread: each band in turn, until the sink goes. A decode that ends early (a
    // damaged picture) leaves it the bands already queued.
    void PaintJobs(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (changed_.wait(lock, stop, [this] { return jobCount_ > 0; })) {
            const BandJob job = jobs_[firstJob_];
            lock.unlock();
            PaintBand(job);
            lock.lock();
            job.band->painting = false;
            firstJob_ = (firstJob_ + 1) % kBandCount;
            --jobCount_;
            changed_.notify_all();
        }
    }

    // Paints the job's destination rows from its band, and says so.
    void PaintBand(const BandJob& job) const {
        const Band& band = *job.band;
        const SurfacePtr rows(cairo_image_surface_create_for_data(
            band.pixels.get(), CAIRO_FORMAT_RGB24, width_, band.rowCount, stride_));
        const ContextPtr context(cairo_create(canvas_));
        cairo_rectangle(context.get(), dest_.left, dest_.top + job.fromRow,
                        dest_.right - dest_.left, job.toRow - job.fromRow);
        cairo_clip(context.get());
        cairo_translate(context.get(), dest_.left, dest_.top);
        cairo_scale(context.get(), scaleX_, scaleY_);
        cairo_set_source_surface(context.get(), rows.get(), 0, band.bandTop);
        cairo_pattern_t* pattern = cairo_get_source(context.get());
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        // Only the picture's own edges are padded; inside, the band holds the neighbours.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_paint(context.get());
        if (!rowsDrawn_) return;
        cairo_surface_flush(canvas_);
        rowsDrawn_(job.fromRow, job.toRow - job.fromRow);
    }

    cairo_surface_t* canvas_;
    Rect dest_;
    const Canvas::RowsDrawn& rowsDrawn_;
    StretchThreads threads_;
    BandPart part_;
    int width_ = 0;
    double scaleX_ = 1;
    double scaleY_ = 1;
    std::optional<BandRows> rows_;  // once the decoded height is known
    int stride_ = 0;
    Band bands_[kBandCount];
    Band* filling_ = &bands_[0];  // the band the decoder writes into
    int nextRow_;                 // the next destination row to paint, relative to dest_.top

    std::mutex mutex_;
    std::condition_variable_any changed_;  // a job was queued or painted
    BandJob jobs_[kBandCount];             // queued in order from firstJob_: one per band at most
    int firstJob_ = 0;
    int jobCount_ = 0;
    std::jthread painter_;  // last: it stops and is joined before the bands go
};

}  // namespace

std::optional<BandSplit> SplitBandsAt(int decodedHeight, int destHeight, int sourceRow) {
    // The bands the whole picture's painter fills, as it fills them: each full one (the last
    // is not) paints up to the first row that needs a row after it, and the next starts with
    // the lowest row those still to paint read.
    const BandRows rows(decodedHeight, destHeight);
    int bandTop = 0;
    int nextRow = 0;
    while (bandTop + kBandRows < decodedHeight) {
        const int bandEnd = bandTop + kBandRows;
        nextRow = rows.FirstRowNeeding(nextRow, bandEnd, destHeight);
        const int nextTop = std::max(bandTop, rows.LowestSourceRow(nextRow));
        if (nextTop >= sourceRow) {
            if (nextRow >= destHeight) return std::nullopt;
            return BandSplit{{0, bandEnd, 0, nextRow},
                             {nextTop, decodedHeight, nextRow, destHeight}};
        }
        bandTop = nextTop;
    }
    return std::nullopt;
}

std::unique_ptr<RowSink> MakeJpegBandPainter(cairo_surface_t* canvas, Rect dest,
                                             const Canvas::RowsDrawn& rowsDrawn,
                                             StretchThreads threads, BandPart part) {
    return std::make_unique<JpegBandPainter>(canvas, dest, rowsDrawn, threads, part);
}

}  // namespace mivo::platform
