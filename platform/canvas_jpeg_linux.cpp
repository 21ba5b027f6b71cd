// JPEG pictures on Linux through libjpeg-turbo: the header when a picture is loaded, the pixels
// when it is drawn, at the smallest scale that covers the drawing, band by band when stretched.

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "platform/canvas_linux.hpp"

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

// Warnings (level -1) mean corrupt or truncated data: a damaged file, so they end the decode.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0) OnJpegError(info);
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
    RowSink* sink = nullptr;  // null: read the header only
    int scaleEighths = 8;     // decoded size = source size * scaleEighths / 8
    int width = 0;            // of the source
    int height = 0;
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
};

bool RunJpegJob(JpegJob& job) {
    job.info.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = OnJpegError;
    job.error.pub.emit_message = OnJpegMessage;
    if (setjmp(job.error.jump)) {
        jpeg_destroy_decompress(&job.info);
        return false;
    }
    jpeg_create_decompress(&job.info);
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
    // Straight into cairo's RGB24 layout (B, G, R, X in memory on little-endian machines).
    job.info.out_color_space = JCS_EXT_BGRX;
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
    if (!RunJpegJob(job)) ThrowUnreadable(path, std::string("JPEG error: ") + job.error.message);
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

// The whole decoded picture in one surface.
class SurfaceSink : public RowSink {
  public:
    bool Begin(int width, int height) noexcept override {
        surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
        if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) return false;
        pixels_ = cairo_image_surface_get_data(surface_.get());
        stride_ = cairo_image_surface_get_stride(surface_.get());
        return true;
    }
    unsigned char* Row(int y) noexcept override {
        return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_;
    }
    void RowDone(int) noexcept override {}
    SurfacePtr Take() {
        cairo_surface_mark_dirty(surface_.get());
        return std::move(surface_);
    }

  private:
    SurfacePtr surface_;
    unsigned char* pixels_ = nullptr;
    int stride_ = 0;
};

// Paints a decoded picture scaled into a rectangle of the canvas a band of rows at a time, so the
// decoded picture is never held whole. Bilinear filtering: libjpeg's scaled decode has already
// filtered, and less than a halving is left. Each band keeps a few rows of the one before, so
// the filter sees the same neighbours it would see in the whole picture.
class StretchingSink : public RowSink {
  public:
    StretchingSink(cairo_surface_t* canvas, Rect dest) : canvas_(canvas), dest_(dest) {}

    bool Begin(int width, int height) noexcept override {
        width_ = width;
        height_ = height;
        scaleX_ = static_cast<double>(dest_.right - dest_.left) / width;
        scaleY_ = static_cast<double>(dest_.bottom - dest_.top) / height;
        band_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, kBandRows));
        if (cairo_surface_status(band_.get()) != CAIRO_STATUS_SUCCESS) return false;
        pixels_ = cairo_image_surface_get_data(band_.get());
        stride_ = cairo_image_surface_get_stride(band_.get());
        return true;
    }

    unsigned char* Row(int y) noexcept override {
        return pixels_ + static_cast<std::ptrdiff_t>(y - bandTop_) * stride_;
    }

    void RowDone(int y) noexcept override {
        const int bandEnd = y + 1;
        if (bandEnd == height_) {
            PaintRowsUpTo(dest_.bottom - dest_.top, bandEnd);
        } else if (bandEnd - bandTop_ == kBandRows) {
            PaintRowsUpTo(FirstRowNeeding(bandEnd), bandEnd);
            KeepRowsFrom(std::max(bandTop_, LowestSourceRow(nextRow_)), bandEnd);
        }
    }

  private:
    static constexpr int kBandRows = 64;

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

    // Paints destination rows nextRow_ to endRow (relative to the rectangle) from the band.
    void PaintRowsUpTo(int endRow, int bandEnd) {
        if (endRow > nextRow_) {
            cairo_surface_flush(band_.get());
            const SurfacePtr rows(cairo_image_surface_create_for_data(
                pixels_, CAIRO_FORMAT_RGB24, width_, bandEnd - bandTop_, stride_));
            const ContextPtr context(cairo_create(canvas_));
            cairo_rectangle(context.get(), dest_.left, dest_.top + nextRow_,
                            dest_.right - dest_.left, endRow - nextRow_);
            cairo_clip(context.get());
            cairo_translate(context.get(), dest_.left, dest_.top);
            cairo_scale(context.get(), scaleX_, scaleY_);
            cairo_set_source_surface(context.get(), rows.get(), 0, bandTop_);
            cairo_pattern_t* pattern = cairo_get_source(context.get());
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
            // Only the picture's own edges are padded; inside, the band holds the neighbours.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_paint(context.get());
        }
        nextRow_ = endRow;
    }

    // Moves source rows first to end to the top of the band.
    void KeepRowsFrom(int first, int end) {
        std::memmove(pixels_, pixels_ + static_cast<std::ptrdiff_t>(first - bandTop_) * stride_,
                     static_cast<std::size_t>(end - first) * stride_);
        bandTop_ = first;
    }

    cairo_surface_t* canvas_;
    Rect dest_;
    int width_ = 0;
    int height_ = 0;
    double scaleX_ = 1;
    double scaleY_ = 1;
    SurfacePtr band_;
    unsigned char* pixels_ = nullptr;
    int stride_ = 0;
    int bandTop_ = 0;  // the source row held in the band's first row
    int nextRow_ = 0;  // the next destination row to paint, relative to dest_.top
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

SurfacePtr DecodeJpeg(const std::filesystem::path& path) {
    SurfaceSink sink;
    JpegJob job;
    job.sink = &sink;
    RunJpeg(path, job);
    return sink.Take();
}

void DrawJpegStretched(cairo_surface_t* canvas, const std::filesystem::path& path, JpegSize size,
                       Rect dest) {
    const int eighths =
        JpegScaleCovering(size.width, size.height, dest.right - dest.left, dest.bottom - dest.top);
    const int decodedWidth = (size.width * eighths + 7) / 8;
    const int decodedHeight = (size.height * eighths + 7) / 8;
    JpegJob job;
    job.scaleEighths = eighths;
    if (LessThanHalving(decodedWidth, decodedHeight, dest)) {
        StretchingSink sink(canvas, dest);
        job.sink = &sink;
        RunJpeg(path, job);
    } else {
        // Smaller than an eighth: the whole eighth-size picture, then the good filter.
        SurfaceSink sink;
        job.sink = &sink;
        RunJpeg(path, job);
        PaintStretched(canvas, sink.Take().get(), dest);
    }
}

}  // namespace mivo::platform
