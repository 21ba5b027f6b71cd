// JPEG pictures on Linux through libjpeg-turbo: the header when a picture is loaded, the pixels
// when it is drawn, at the smallest scale that covers the drawing, band by band when stretched
// (the bands are painted by canvas_jpeg_band_painter_linux), a tall picture in two parts at once.

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// jerror.h names the error codes; it needs jpeglib.h first.
#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include <jerror.h>
#include <sched.h>

#include "common/text.hpp"
#include "platform/canvas_jpeg_band_painter_linux.hpp"
#include "platform/canvas_linux.hpp"
#include "platform/canvas_picture_budget.hpp"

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

struct JpegJob {
    std::FILE* file = nullptr;
    bool tooLarge = false;    // the decode needed more memory than the budget
    RowSink* sink = nullptr;  // null: read the header only
    int scaleEighths = 8;     // decoded size = source size * scaleEighths / 8
    // The decoded rows the sink is given: from firstRow (the rows above are skipped) to rowEnd - 1
    // or the last.
    int firstRow = 0;
    int rowEnd = std::numeric_limits<int>::max();
    int width = 0;  // of the source
    int height = 0;
    int decodedHeight = 0;       // at scaleEighths
    bool multipleScans = false;  // progressive: every row needs the whole file's scans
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
    job.multipleScans = jpeg_has_multiple_scans(&job.info);
    job.info.scale_num = static_cast<unsigned>(job.scaleEighths);
    job.info.scale_denom = 8;
    if (!job.sink) {
        jpeg_calc_output_dimensions(&job.info);
        job.decodedHeight = static_cast<int>(job.info.output_height);
        jpeg_destroy_decompress(&job.info);
        return true;
    }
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
    const auto rowEnd = std::min(job.info.output_height, static_cast<JDIMENSION>(job.rowEnd));
    if (job.firstRow > 0 && jpeg_skip_scanlines(&job.info, static_cast<JDIMENSION>(job.firstRow)) !=
                                static_cast<JDIMENSION>(job.firstRow)) {
        std::strcpy(job.error.message, "cannot skip to the part's first row");
        jpeg_destroy_decompress(&job.info);
        return false;
    }
    while (job.info.output_scanline < rowEnd) {
        const int y = static_cast<int>(job.info.output_scanline);
        JSAMPROW row = job.sink->Row(y);
        jpeg_read_scanlines(&job.info, &row, 1);
        if (cmyk) CmykToBgrx(row, job.info.output_width, job.info.saw_Adobe_marker);
        job.sink->RowDone(y);
    }
    // A part that ends above the picture's end leaves the rest of the file to the part below.
    if (rowEnd == job.info.output_height) jpeg_finish_decompress(&job.info);
    jpeg_destroy_decompress(&job.info);
    return true;
}

FilePtr OpenForReading(const std::filesystem::path& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) ThrowUnreadable(path, std::strerror(errno));
    return file;
}

[[noreturn]] void ThrowJobFailure(const std::filesystem::path& path, const JpegJob& job) {
    if (job.tooLarge) ThrowPictureTooLarge(PathToUtf8(path), job.width, job.height);
    ThrowUnreadable(path, std::string("JPEG error: ") + job.error.message);
}

// Reads the header (no sink) or decodes at scaleEighths / 8 of the source size into the sink.
void RunJpeg(const std::filesystem::path& path, JpegJob& job) {
    const FilePtr file = OpenForReading(path);
    job.file = file.get();
    if (!RunJpegJob(job)) ThrowJobFailure(path, job);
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

// Whether scaling from width x height into dest shrinks by less than half in each direction.
bool LessThanHalving(int width, int height, Rect dest) {
    return 2 * (dest.right - dest.left) >= width && 2 * (dest.bottom - dest.top) >= height;
}

// The cores this process may run on.
int UsableCores() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
    return static_cast<int>(std::thread::hardware_concurrency());
}

// Where the lower of two parts starts, in hundredths of the decoded height, by the scale. Its
// decoder skips the rows above it, and libjpeg-turbo entropy-decodes skipped rows all the same
// (only their inverse DCT, upsampling and colour conversion are saved), so the lower part starts
// below half-way by as much as the skip costs: the share of the entropy decoding in a whole
// decode, which is larger where the scale makes the rest cheap (the scales with SIMD inverse
// DCTs: 2, 4 and 8 eighths). At an eighth a skip costs nearly a whole decode: a picture is
// decoded there in one part. Measured for the fastest decode of a detailed 6000 x 4000 photo at
// quality 90, on two cores and on fifteen.
constexpr int kLowerPartStartPercent[9] = {0, 0, 75, 70, 72, 62, 60, 57, 65};

// A picture with fewer decoded rows is decoded in one part: its decode is over before a second
// decoder would have paid for itself.
constexpr int kLeastRowsToSplit = 512;

// Whether two parts pay: an enlarged picture takes longer to paint than to decode, and a decode
// in one part already paints on a second core meanwhile (measured on two cores: a 2400 x 1600
// picture onto 3840 x 2160 took 15 ms in two parts, 13 ms in one).
bool WorthTwoParts(int decodedHeight, Rect dest) {
    return decodedHeight >= kLeastRowsToSplit && decodedHeight >= dest.bottom - dest.top;
}

// Each part's bands are painted by a painter thread of its own, as a decode in one part's are,
// although the two decoders keep two cores busy: the rows told go into the wallpaper file and the
// prepared background from the painter threads, not from the decoders. Measured on a cold run:
// as fast as each decoder painting its own bands on two cores, a tenth faster on more.
constexpr StretchThreads kPartPainting = StretchThreads::Two;

// A surface of its own over the canvas's pixels: cairo's surfaces are drawn on by one thread at a
// time, and each part draws on the canvas from a thread of its own.
SurfacePtr SurfaceOverCanvas(cairo_surface_t* canvas) {
    SurfacePtr surface(cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(canvas), cairo_image_surface_get_format(canvas),
        cairo_image_surface_get_width(canvas), cairo_image_surface_get_height(canvas),
        cairo_image_surface_get_stride(canvas)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

// Decodes a stretched baseline JPEG in two parts at once, one on this thread and one on another,
// where the machine has the cores for it and the picture is large enough to pay: the decode is
// the run's longest step, and one libjpeg decoder uses one core. Each part has a decoder and a
// band painter of its own; the lower part's decoder skips to its first row. The two parts' bands
// are the bands one painter would paint (SplitBandsAt), so every pixel is the same as a decode in
// one part. False, with nothing drawn, where it does not apply: the caller decodes in one part.
// A part that fails ends the drawing as a decode in one part would, with the error it would meet
// first: the upper part's.
bool DrawJpegInTwoParts(cairo_surface_t* canvas, const std::filesystem::path& path, int eighths,
                        Rect dest, const Canvas::RowsDrawn& rowsDrawn) {
    const int percent = kLowerPartStartPercent[eighths];
    if (percent == 0 || UsableCores() < 2) return false;
    JpegJob header;
    header.scaleEighths = eighths;
    RunJpeg(path, header);
    if (header.multipleScans || !WorthTwoParts(header.decodedHeight, dest)) return false;
    const std::optional<BandSplit> split = SplitBandsAt(
        header.decodedHeight, dest.bottom - dest.top, header.decodedHeight * percent / 100);
    if (!split) return false;
    cairo_surface_flush(canvas);
    const SurfacePtr upperCanvas = SurfaceOverCanvas(canvas);
    const SurfacePtr lowerCanvas = SurfaceOverCanvas(canvas);
    if (!upperCanvas || !lowerCanvas) return false;
    // The parts' rows are told as they are painted, one call at a time.
    std::mutex telling;
    Canvas::RowsDrawn tell;
    if (rowsDrawn) {
        tell = [&telling, &rowsDrawn](int first, int count) {
            const std::lock_guard lock(telling);
            rowsDrawn(first, count);
        };
    }
    const auto upperPainter =
        MakeJpegBandPainter(upperCanvas.get(), dest, tell, kPartPainting, split->upper);
    const auto lowerPainter =
        MakeJpegBandPainter(lowerCanvas.get(), dest, tell, kPartPainting, split->lower);
    const FilePtr upperFile = OpenForReading(path);
    const FilePtr lowerFile = OpenForReading(path);
    JpegJob upper;
    upper.file = upperFile.get();
    upper.sink = upperPainter.get();
    upper.scaleEighths = eighths;
    upper.rowEnd = split->upper.sourceEnd;
    JpegJob lower;
    lower.file = lowerFile.get();
    lower.sink = lowerPainter.get();
    lower.scaleEighths = eighths;
    lower.firstRow = split->lower.firstSourceRow;
    bool upperDecoded = false;
    bool lowerDecoded = false;
    {
        std::jthread lowerDecoder;
        try {
            lowerDecoder =
                std::jthread([&lower, &lowerDecoded] { lowerDecoded = RunJpegJob(lower); });
        } catch (const std::system_error&) {
            return false;  // no second thread: nothing is drawn yet
        }
        upperDecoded = RunJpegJob(upper);
    }
    cairo_surface_mark_dirty(canvas);
    if (!upperDecoded) ThrowJobFailure(path, upper);
    if (!lowerDecoded) ThrowJobFailure(path, lower);
    return true;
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
        if (threads == StretchThreads::Two &&
            DrawJpegInTwoParts(canvas, path, eighths, dest, rowsDrawn)) {
            return;
        }
        const auto painter = MakeJpegBandPainter(canvas, dest, rowsDrawn, threads,
                                                 WholePicture(dest.bottom - dest.top));
        job.sink = painter.get();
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
