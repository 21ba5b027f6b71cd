// JPEG pictures on Linux through libjpeg-turbo: the header when a picture is loaded, the pixels
// when it is drawn, at the smallest scale that covers the drawing, band by band when stretched.

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// jerror.h names the error codes; it needs jpeglib.h first.
#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

#include "common/text.hpp"
#include "platform/canvas_linux.hpp"
#include "platform/picture_budget.hpp"

namespace mivo::platform {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libjpeg reports errors by longjmp. The functions between setjmp and the jump below hold only
// plain C data, so the jump skips no destructor.

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (level -1) are about damage that libjpeg decodes past, such as stray bytes before a
// marker, common in camera and web pictures: the picture is drawn, as Windows' decoder draws it.
// A file that ends early is the exception: libjpeg would fill the missing part grey, Windows'
// decoder refuses it, and so does this one.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) OnJpegError(info);
}

// Where decoded rows go: into one whole picture, or band by band straight onto the canvas.
// Called between libjpeg calls, never across a jump; failures are returned, not thrown.
class RowSink {
  public:
    virtual ~RowSink() = default;
    // The decoded size is known; false when there is no memory for it.
    virtual bool Begin(int width, int height) noexcept = 0;
    // Where decoded row y (counting from 0, in order) is to be written: 4 bytes per pixel.
    virtual unsigned char* Row(int y) noexcept = 0;
    // Row y has been written.
    virtual void RowDone(int y) noexcept = 0;
};

struct JpegJob {
    std::FILE* file = nullptr;
    bool tooLarge = false;    // the decode needed more memory than the budget
    RowSink* sink = nullptr;  // null: read the header only
    int scaleEighths = 8;     // decoded size = source size * scaleEighths / 8
    int width = 0;            // of the source
    int height = 0;
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
};

// Adobe's CMYK JPEGs, which are nearly all of them, store inverted ink (255: none); the others
// store it as it is.
void CmykToBgrx(unsigned char* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = static_cast<unsigned char>((y * k + 127) / 255);
        row[1] = static_cast<unsigned char>((m * k + 127) / 255);
        row[2] = static_cast<unsigned char>((c * k + 127) / 255);
        row[3] = 255;
    }
}

bool RunJpegJob(JpegJob& job) {
    job.info.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = OnJpegError;
    job.error.pub.emit_message = OnJpegMessage;
    if (setjmp(job.error.jump)) {
        const int code = job.error.pub.msg_code;
        job.tooLarge = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
        jpeg_destroy_decompress(&job.info);
        return false;
    }
    jpeg_create_decompress(&job.info);
    // A progressive JPEG holds all its coefficients while it decodes; beyond the budget libjpeg
    // stops with "insufficient memory" instead of taking what its header claims.
    job.info.mem->max_memory_to_use = static_cast<long>(kPictureMemoryBudget);
    jpeg_stdio_src(&job.info, job.file);
    jpeg_read_header(&job.info, TRUE);
    job.width = static_cast<int>(job.info.image_width);
    job.height = static_cast<int>(job.info.image_height);
    if (!job.sink) {
        jpeg_destroy_decompress(&job.info);
        return true;
    }
    job.info.scale_num = static_cast<unsigned>(job.scaleEighths);
    job.info.scale_denom = 8;
    // Straight into cairo's RGB24 layout (B, G, R, X in memory on little-endian machines); print
    // shops' CMYK and YCCK come out as CMYK and are converted in place, four bytes for four.
    const bool cmyk =
        job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
    job.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&job.info);
    if (!job.sink->Begin(static_cast<int>(job.info.output_width),
                         static_cast<int>(job.info.output_height))) {
        std::strcpy(job.error.message, "out of memory");
        jpeg_destroy_decompress(&job.info);
        return false;
    }
    while (job.info.output_scanline < job.info.output_height) {
        const int y = static_cast<int>(job.info.output_scanline);
        JSAMPROW row = job.sink->Row(y);
        jpeg_read_scanlines(&job.info, &row, 1);
        if (cmyk) CmykToBgrx(row, job.info.output_width, job.info.saw_Adobe_marker);
        job.sink->RowDone(y);
    }
    jpeg_finish_decompress(&job.info);
    jpeg_destroy_decompress(&job.info);
    return true;
}

FilePtr OpenForReading(const std::filesystem::path& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) ThrowUnreadable(path, std::strerror(errno));
    return file;
}

// Reads the header (no sink) or decodes at scaleEighths / 8 of the source size into the sink.
void RunJpeg(const std::filesystem::path& path, JpegJob& job) {
    const FilePtr file = OpenForReading(path);
    job.file = file.get();
    if (RunJpegJob(job)) return;
    if (job.tooLarge) ThrowPictureTooLarge(PathToUtf8(path), job.width, job.height);
    ThrowUnreadable(path, std::string("JPEG error: ") + job.error.message);
}

// The smallest libjpeg scale (n / 8) whose output still covers width x height. libjpeg's scaling
// filters as it decodes, and what is left to scale is less than twice in each direction.
int JpegScaleCovering(int sourceWidth, int sourceHeight, int width, int height) {
    for (int eighths = 1; eighths < 8; ++eighths) {
        const int scaledWidth = (sourceWidth * eighths + 7) / 8;
        const int scaledHeight = (sourceHeight * eighths + 7) / 8;
        if (scaledWidth >= width && scaledHeight >= height) return eighths;
    }
    return 8;
}

// The whole decoded picture in pixels of its own, of any width a JPEG can have (a surface ends at
// 32767 pixels a side). libjpeg-turbo sets the X of BGRX to 255: opaque ARGB32 as it stands.
class PixelSink : public RowSink {
  public:
    bool Begin(int width, int height) noexcept override {
        try {
            pixels_.emplace(width, height);
        } catch (...) {
            return false;
        }
        return true;
    }
    unsigned char* Row(int y) noexcept override { return pixels_->Row(y); }
    void RowDone(int) noexcept override {}
    PixelBuffer Take() { return std::move(*pixels_); }

  private:
    std::optional<PixelBuffer> pixels_;
};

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

// Paints a decoded picture scaled into a rectangle of the canvas a band of rows at a time, so the
// decoded picture is never held whole. Bilinear filtering: libjpeg's scaled decode has already
// filtered, and less than a halving is left. Each band starts with a few rows of the one before,
// so the filter sees the same neighbours it would see in the whole picture.
//
// The decoder fills one band while a painter thread paints the one before onto the canvas, so
// decoding and scaling share the machine's cores. The bands and the rows each paint are the same
// whichever thread paints them, and so is every pixel. Should no thread start, the decoding
// thread paints each band itself.
class StretchingSink : public RowSink {
  public:
    StretchingSink(cairo_surface_t* canvas, Rect dest, const Canvas::RowsDrawn& rowsDrawn,
                   StretchThreads threads)
        : canvas_(canvas), dest_(dest), rowsDrawn_(rowsDrawn), threads_(threads) {}

    bool Begin(int width, int height) noexcept override {
        width_ = width;
        height_ = height;
        scaleX_ = static_cast<double>(dest_.right - dest_.left) / width;
        scaleY_ = static_cast<double>(dest_.bottom - dest_.top) / height;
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
        if (bandEnd == height_) {
            Paint(PaintJobUpTo(dest_.bottom - dest_.top));
            WaitUntilPainted();
        } else if (filling_->rowCount == kBandRows) {
            Paint(PaintJobUpTo(FirstRowNeeding(bandEnd)));
            StartNextBand(std::max(filling_->bandTop, LowestSourceRow(nextRow_)));
        }
    }

  private:
    static constexpr int kBandRows = 64;
    static constexpr int kBandCount = 2;  // one filled by the decoder, one painted

    // The source rows that bilinear filtering reads for destination row y, with a row to spare
    // for rounding: from LowestSourceRow(y) to LowestSourceRow(y) + 3.
    int LowestSourceRow(int y) const {
        return static_cast<int>(std::floor((y + 0.5) / scaleY_ - 0.5)) - 1;
    }

    // The first destination row that needs a source row at or after end.
    int FirstRowNeeding(int end) const {
        int y = nextRow_;
        while (y < dest_.bottom - dest_.top && LowestSourceRow(y) + 3 < end) ++y;
        return y;
    }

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
    int width_ = 0;
    int height_ = 0;
    double scaleX_ = 1;
    double scaleY_ = 1;
    int stride_ = 0;
    Band bands_[kBandCount];
    Band* filling_ = &bands_[0];  // the band the decoder writes into
    int nextRow_ = 0;             // the next destination row to paint, relative to dest_.top

    std::mutex mutex_;
    std::condition_variable_any changed_;  // a job was queued or painted
    BandJob jobs_[kBandCount];             // queued in order from firstJob_: one per band at most
    int firstJob_ = 0;
    int jobCount_ = 0;
    std::jthread painter_;  // last: it stops and is joined before the bands go
};

// Whether scaling from width x height into dest shrinks by less than half in each direction.
bool LessThanHalving(int width, int height, Rect dest) {
    return 2 * (dest.right - dest.left) >= width && 2 * (dest.bottom - dest.top) >= height;
}

}  // namespace

JpegSize ReadJpegSize(const std::filesystem::path& path) {
    JpegJob job;
    RunJpeg(path, job);
    return {job.width, job.height};
}

PixelBuffer DecodeJpeg(const std::filesystem::path& path, JpegSize size) {
    if (!FitsPictureBudget(size.width, size.height)) {
        ThrowPictureTooLarge(PathToUtf8(path), size.width, size.height);
    }
    PixelSink sink;
    JpegJob job;
    job.sink = &sink;
    RunJpeg(path, job);
    return sink.Take();
}

void DrawJpegStretched(cairo_surface_t* canvas, const std::filesystem::path& path, JpegSize size,
                       Rect dest, const Canvas::RowsDrawn& rowsDrawn, StretchThreads threads) {
    const int eighths =
        JpegScaleCovering(size.width, size.height, dest.right - dest.left, dest.bottom - dest.top);
    const int decodedWidth = (size.width * eighths + 7) / 8;
    const int decodedHeight = (size.height * eighths + 7) / 8;
    const bool wholeFitsBudget = FitsPictureBudget(decodedWidth, decodedHeight);
    // A band's rows are painted through a surface, which ends at 32767 pixels a side.
    const bool bandsFitASurface = decodedWidth <= kLargestSurfaceSide;
    JpegJob job;
    job.scaleEighths = eighths;
    // A picture too large to hold even at an eighth goes band by band whatever the shrink.
    if (bandsFitASurface &&
        (LessThanHalving(decodedWidth, decodedHeight, dest) || !wholeFitsBudget)) {
        StretchingSink sink(canvas, dest, rowsDrawn, threads);
        job.sink = &sink;
        RunJpeg(path, job);
        return;
    }
    if (!wholeFitsBudget) ThrowPictureTooLarge(PathToUtf8(path), size.width, size.height);
    // Smaller than an eighth, or a panorama wider than a band can be: the whole picture at that
    // scale, then the good filter.
    PixelSink sink;
    job.sink = &sink;
    RunJpeg(path, job);
    PixelBuffer pixels = sink.Take();
    PaintStretched(canvas, pixels, dest);
    if (rowsDrawn) rowsDrawn(0, dest.bottom - dest.top);
}

}  // namespace mivo::platform
