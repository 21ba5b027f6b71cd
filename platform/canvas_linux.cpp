// The canvas on Linux: a cairo image surface, pictures decoded by libjpeg-turbo (JPEG), libpng
// (PNG) and gdk-pixbuf (BMP), text laid out by Pango.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "common/app.hpp"
#include "common/text.hpp"
#include "platform/canvas.hpp"
#include "platform/shown_text.hpp"

namespace mivo::platform {
namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

[[noreturn]] void ThrowUnreadable(const std::filesystem::path& path, std::string_view reason) {
    throw MivoError("Cannot read the picture \"" + PathToUtf8(path) + "\": " + std::string(reason));
}

SurfacePtr CreateSurface(cairo_format_t format, int width, int height) {
    SurfacePtr surface(cairo_image_surface_create(format, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw MivoError("Out of memory for a " + std::to_string(width) + " x " +
                        std::to_string(height) + " picture");
    }
    return surface;
}

ContextPtr CreateContext(cairo_surface_t* surface) { return ContextPtr(cairo_create(surface)); }

// --- JPEG through libjpeg-turbo -----------------------------------------------------------------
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

// --- PNG through libpng, BMP through gdk-pixbuf ------------------------------------------------

// cairo wants premultiplied alpha in native-endian 32-bit words (B, G, R, A in memory here).
void PremultiplyBgra(unsigned char* pixels, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        unsigned char* pixel = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 4) {
            const unsigned alpha = pixel[3];
            if (alpha == 255) continue;
            for (int channel = 0; channel < 3; ++channel) {
                pixel[channel] = static_cast<unsigned char>((pixel[channel] * alpha + 127) / 255);
            }
        }
    }
}

struct PngImageFreer {
    void operator()(png_image* image) const { png_image_free(image); }
};

// Returns the decoded picture, or null and the decoder's reason.
std::pair<SurfacePtr, std::string> DecodePng(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::unique_ptr<png_image, PngImageFreer> cleanup(&image);
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return {nullptr, image.message};
    }
    image.format = PNG_FORMAT_BGRA;
    SurfacePtr surface = CreateSurface(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                       static_cast<int>(image.height));
    unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr)) {
        return {nullptr, image.message};
    }
    PremultiplyBgra(pixels, static_cast<int>(image.width), static_cast<int>(image.height), stride);
    cairo_surface_mark_dirty(surface.get());
    return {std::move(surface), std::string()};
}

// gdk-pixbuf gives straight RGB(A) bytes.
SurfacePtr SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    SurfacePtr surface = CreateSurface(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        unsigned char* out = target + static_cast<std::ptrdiff_t>(y) * targetStride;
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = alpha ? in[3] : 255;
        }
    }
    PremultiplyBgra(target, width, height, targetStride);
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// gdk-pixbuf's BMP decoder quietly returns a picture whose missing rows stay blank when the file
// ends early; the rows it reports as decoded tell a damaged file from a whole one.
void CountDecodedRows(GdkPixbufLoader*, gint, gint, gint, gint height, gpointer rows) {
    *static_cast<int*>(rows) += height;
}

// gdk-pixbuf's BMP decoder, whatever the bytes look like. Returns the decoded picture, or null
// and the decoder's reason.
std::pair<SurfacePtr, std::string> DecodeBmp(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {nullptr, "the file is empty"};
    GError* rawError = nullptr;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("bmp", &rawError));
    int decodedRows = 0;
    if (loader) {
        g_signal_connect(loader.get(), "area-updated", G_CALLBACK(CountDecodedRows), &decodedRows);
        if (gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &rawError)) {
            gdk_pixbuf_loader_close(loader.get(), &rawError);
        } else {
            gdk_pixbuf_loader_close(loader.get(), nullptr);
        }
    }
    const GErrorPtr error(rawError);
    if (error) return {nullptr, error->message};
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return {nullptr, "no picture in the file"};
    if (decodedRows < gdk_pixbuf_get_height(pixbuf)) {
        return {nullptr, "the file ends before the last row of pixels"};
    }
    return {SurfaceFromPixbuf(pixbuf), std::string()};
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    const FilePtr file = OpenForReading(path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get())) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    if (std::ferror(file.get())) ThrowUnreadable(path, std::strerror(errno));
    return bytes;
}

// --- Fonts
// ----------------------------------------------------------------------------------------

constexpr const char* kDefaultFace = "Sans";

bool FontFamilyInstalled(const std::string& face) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, properties);
    const bool installed = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    return installed;
}

// Points at the screen's logical resolution, which is 96 dpi for the composer on Linux.
int PixelSizeOfPoints(int pointSize) {
    return static_cast<int>(std::lround(pointSize * 96.0 / 72.0));
}

FontDescriptionPtr DescribeFont(const Font& font) {
    FontDescriptionPtr description(pango_font_description_new());
    const bool useFace = !font.face.empty() && FontFamilyInstalled(font.face);
    pango_font_description_set_family(description.get(),
                                      useFace ? font.face.c_str() : kDefaultFace);
    pango_font_description_set_absolute_size(description.get(),
                                             PixelSizeOfPoints(font.pointSize) * PANGO_SCALE);
    pango_font_description_set_weight(description.get(),
                                      font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return description;
}

// Whether the layout runs at least three lines past the first line that starts below height.
bool LayoutRunsPast(PangoLayout* layout, int height) {
    const int lines = pango_layout_get_line_count(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int firstBelow = lines;
    int index = 0;
    do {
        int top = 0;
        pango_layout_iter_get_line_yrange(iter, &top, nullptr);
        if (top >= height * PANGO_SCALE) {
            firstBelow = index;
            break;
        }
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines >= firstBelow + 3;
}

// One line means one line: the text's own breaks are not followed.
std::string WithoutLineBreaks(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c != '\r' && c != '\n') line += c;
    }
    return line;
}

}  // namespace

// --- Picture ------------------------------------------------------------------------------------

// A PNG or BMP is decoded when loaded. A JPEG is checked and measured when loaded and decoded
// when drawn: at its natural size once, kept for further draws; when stretched, at the smallest
// scale that covers the rectangle, straight onto the canvas. A photo of 6000 x 4000 pixels never
// needs its full-size pixels in memory.
struct Picture::Impl {
    int width = 0;
    int height = 0;
    SurfacePtr surface;              // the pixels at natural size, once decoded
    std::filesystem::path jpegFile;  // set for JPEGs

    cairo_surface_t* NaturalSurface() {
        if (!surface) {
            SurfaceSink sink;
            JpegJob job;
            job.sink = &sink;
            RunJpeg(jpegFile, job);
            surface = sink.Take();
        }
        return surface.get();
    }
};

Picture::Picture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

int Picture::Width() const { return impl_->width; }
int Picture::Height() const { return impl_->height; }

Picture Picture::Load(const std::filesystem::path& path) {
    const std::string extension = FileExtensionLower(path);
    auto impl = std::make_unique<Impl>();
    if (extension == ".jpg") {
        JpegJob job;
        RunJpeg(path, job);
        impl->width = job.width;
        impl->height = job.height;
        impl->jpegFile = path;
        return Picture(std::move(impl));
    }
    if (extension != ".png" && extension != ".bmp") {
        ThrowUnreadable(path, "unknown picture format \"" + extension + "\"");
    }
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    auto [surface, reason] = extension == ".png" ? DecodePng(bytes) : DecodeBmp(bytes);
    if (!surface) ThrowUnreadable(path, reason);
    impl->width = cairo_image_surface_get_width(surface.get());
    impl->height = cairo_image_surface_get_height(surface.get());
    impl->surface = std::move(surface);
    return Picture(std::move(impl));
}

Picture Picture::FromPngBytes(std::span<const std::uint8_t> bytes) {
    auto [surface, reason] = DecodePng(bytes);
    if (!surface) throw MivoError("Cannot read the built-in picture: " + reason);
    auto impl = std::make_unique<Impl>();
    impl->width = cairo_image_surface_get_width(surface.get());
    impl->height = cairo_image_surface_get_height(surface.get());
    impl->surface = std::move(surface);
    return Picture(std::move(impl));
}

// --- Canvas -------------------------------------------------------------------------------------

struct Canvas::Impl {
    SurfacePtr surface;
};

Canvas::Canvas(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->surface = CreateSurface(CAIRO_FORMAT_RGB24, width, height);
    const ContextPtr context = CreateContext(impl_->surface.get());
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
}

Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

int Canvas::Width() const { return cairo_image_surface_get_width(impl_->surface.get()); }
int Canvas::Height() const { return cairo_image_surface_get_height(impl_->surface.get()); }

namespace {

// Paints source scaled to fill dest with a good filter.
void PaintStretched(cairo_surface_t* canvas, cairo_surface_t* source, Rect dest) {
    const ContextPtr context = CreateContext(canvas);
    cairo_rectangle(context.get(), dest.left, dest.top, dest.right - dest.left,
                    dest.bottom - dest.top);
    cairo_clip(context.get());
    cairo_translate(context.get(), dest.left, dest.top);
    cairo_scale(
        context.get(),
        static_cast<double>(dest.right - dest.left) / cairo_image_surface_get_width(source),
        static_cast<double>(dest.bottom - dest.top) / cairo_image_surface_get_height(source));
    cairo_set_source_surface(context.get(), source, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(context.get());
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Edge pixels repeat outwards, so the filter does not fade the borders into nothing.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint(context.get());
}

// Whether scaling from width x height into dest shrinks by less than half in each direction.
bool LessThanHalving(int width, int height, Rect dest) {
    return 2 * (dest.right - dest.left) >= width && 2 * (dest.bottom - dest.top) >= height;
}

}  // namespace

void Canvas::Draw(const Picture& picture, int x, int y) {
    Picture::Impl& source = picture.impl();
    cairo_surface_t* pixels =
        source.jpegFile.empty() ? source.surface.get() : source.NaturalSurface();
    const ContextPtr context = CreateContext(impl_->surface.get());
    cairo_set_source_surface(context.get(), pixels, x, y);
    cairo_paint(context.get());
}

void Canvas::DrawStretched(const Picture& picture, Rect dest) {
    const int width = dest.right - dest.left;
    const int height = dest.bottom - dest.top;
    if (width <= 0 || height <= 0 || picture.Width() <= 0 || picture.Height() <= 0) return;
    Picture::Impl& source = picture.impl();
    if (source.surface) {  // a PNG or BMP, or a JPEG already decoded at its natural size
        PaintStretched(impl_->surface.get(), source.surface.get(), dest);
        return;
    }
    const int eighths = JpegScaleCovering(source.width, source.height, width, height);
    const int decodedWidth = (source.width * eighths + 7) / 8;
    const int decodedHeight = (source.height * eighths + 7) / 8;
    JpegJob job;
    job.scaleEighths = eighths;
    if (LessThanHalving(decodedWidth, decodedHeight, dest)) {
        StretchingSink sink(impl_->surface.get(), dest);
        job.sink = &sink;
        RunJpeg(source.jpegFile, job);
    } else {
        // Smaller than an eighth: the whole eighth-size picture, then the good filter.
        SurfaceSink sink;
        job.sink = &sink;
        RunJpeg(source.jpegFile, job);
        PaintStretched(impl_->surface.get(), sink.Take().get(), dest);
    }
}

void Canvas::DrawText(std::string_view text, Rect rect, TextLayout layout) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    const ContextPtr context = CreateContext(impl_->surface.get());
    cairo_rectangle(context.get(), rect.left, rect.top, width, height);
    cairo_clip(context.get());
    cairo_set_source_rgb(context.get(), font_.color.red / 255.0, font_.color.green / 255.0,
                         font_.color.blue / 255.0);

    const GObjectPtr<PangoLayout> pango(pango_cairo_create_layout(context.get()));
    const FontDescriptionPtr description = DescribeFont(font_);
    pango_layout_set_font_description(pango.get(), description.get());

    if (layout == TextLayout::SingleLineCentered) {
        const std::string line = WithoutLineBreaks(text);
        pango_layout_set_text(pango.get(), line.data(), static_cast<int>(line.size()));
        int textWidth = 0;
        int textHeight = 0;
        pango_layout_get_pixel_size(pango.get(), &textWidth, &textHeight);
        cairo_move_to(context.get(), rect.left + (width - textWidth) / 2,
                      rect.top + (height - textHeight) / 2);
    } else {
        // Both wrapped layouts start at the top; vertical centring applies to one line only.
        pango_layout_set_width(pango.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(pango.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(pango.get(), layout == TextLayout::WrappedCentered
                                                    ? PANGO_ALIGN_CENTER
                                                    : PANGO_ALIGN_LEFT);
        // A long text is laid out only as far as it shows; the last try stays in the layout.
        const std::string_view shown = ShownTextPrefix(text, [&](std::string_view prefix) {
            pango_layout_set_text(pango.get(), prefix.data(), static_cast<int>(prefix.size()));
            return LayoutRunsPast(pango.get(), height);
        });
        if (shown.size() == text.size()) {
            pango_layout_set_text(pango.get(), text.data(), static_cast<int>(text.size()));
        }
        cairo_move_to(context.get(), rect.left, rect.top);
    }
    pango_cairo_show_layout(context.get(), pango.get());
}

Color Canvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
        throw std::out_of_range("pixel outside the canvas");
    }
    const std::uint8_t* pixel = Rows() + static_cast<std::size_t>(y) * Stride() + 4 * x;
    return Color{pixel[2], pixel[1], pixel[0]};
}

const std::uint8_t* Canvas::Rows() const {
    cairo_surface_flush(impl_->surface.get());
    return cairo_image_surface_get_data(impl_->surface.get());
}

std::size_t Canvas::Stride() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(impl_->surface.get()));
}

}  // namespace mivo::platform

#if defined(__SANITIZE_ADDRESS__)
// Pango keeps its default font map, and with it fontconfig's patterns, until the process ends:
// memory that is never freed by design, which LeakSanitizer would report for every program that
// draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
