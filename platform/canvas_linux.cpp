// The canvas on Linux: a cairo image surface. Pictures are decoded by canvas_jpeg_linux.cpp and
// canvas_png_bmp_linux.cpp, text is laid out by canvas_text_linux.cpp. Its speed devices have
// files of their own: the pixels' memory (canvas_memory_linux) and the font setup thread
// (canvas_font_setup_linux).

#include "platform/canvas_linux.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/canvas_font_setup_linux.hpp"
#include "platform/canvas_memory_linux.hpp"
#include "platform/canvas_picture_budget.hpp"
#include "platform/canvas_picture_error.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {

void ThrowUnreadable(const std::filesystem::path& path, std::string_view reason) {
    ThrowUnreadablePicture(PathToUtf8(path), reason);
}

SurfacePtr CreateSurface(cairo_format_t format, int width, int height) {
    SurfacePtr surface(cairo_image_surface_create(format, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw MivoError("Out of memory for a " + std::to_string(width) + " x " +
                        std::to_string(height) + " picture");
    }
    return surface;
}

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

PixelBuffer::PixelBuffer(int width, int height) : width_(width), height_(height) {
    try {
        bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(Stride() *
                                                                static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        throw MivoError("Out of memory for a " + std::to_string(width) + " x " +
                        std::to_string(height) + " picture");
    }
}

SurfacePtr SurfaceOver(PixelBuffer& pixels, Rect part) {
    std::uint8_t* first =
        pixels.Row(part.top) + std::size_t{4} * static_cast<std::size_t>(part.left);
    return SurfacePtr(cairo_image_surface_create_for_data(
        first, CAIRO_FORMAT_ARGB32, part.right - part.left, part.bottom - part.top,
        static_cast<int>(pixels.Stride())));
}

namespace {

// The pixels shrunk by a whole factor, each new pixel the mean of its block, so that the result
// fits in a surface: a panorama is stretched from this.
SurfacePtr ReducedToFitASurface(const PixelBuffer& pixels) {
    const int largest = std::max(pixels.Width(), pixels.Height());
    const int factor = (largest + kLargestSurfaceSide - 1) / kLargestSurfaceSide;
    const int width = (pixels.Width() + factor - 1) / factor;
    const int height = (pixels.Height() + factor - 1) / factor;
    SurfacePtr surface = CreateSurface(CAIRO_FORMAT_ARGB32, width, height);
    std::uint8_t* target = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::vector<std::uint32_t> sums(std::size_t{4} * static_cast<std::size_t>(width));
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        const int lastRow = std::min(pixels.Height(), (y + 1) * factor);
        for (int row = y * factor; row < lastRow; ++row) {
            const std::uint8_t* in = pixels.Row(row);
            for (int x = 0; x < pixels.Width(); ++x, in += 4) {
                const std::size_t column = static_cast<std::size_t>(x / factor);
                for (std::size_t channel = 0; channel < 4; ++channel)
                    sums[4 * column + channel] += in[channel];
                ++counts[column];
            }
        }
        std::uint8_t* out = target + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::size_t column = 0; column < counts.size(); ++column) {
            for (std::size_t channel = 0; channel < 4; ++channel) {
                *out++ = static_cast<std::uint8_t>(
                    (sums[4 * column + channel] + counts[column] / 2) / counts[column]);
            }
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace

void PaintStretched(cairo_surface_t* canvas, PixelBuffer& pixels, Rect dest) {
    const bool fitsASurface =
        pixels.Width() <= kLargestSurfaceSide && pixels.Height() <= kLargestSurfaceSide;
    const SurfacePtr whole = fitsASurface
                                 ? SurfaceOver(pixels, {0, 0, pixels.Width(), pixels.Height()})
                                 : ReducedToFitASurface(pixels);
    PaintStretched(canvas, whole.get(), dest);
}

// --- Picture ------------------------------------------------------------------------------------

// A PNG or BMP is decoded when loaded, into pixels of its own that are drawn through surfaces
// over them (cairo's surfaces can't hold a panorama whole). A JPEG is checked and measured when
// loaded and decoded when drawn: at its natural size once, into pixels of its own kept for further
// draws; when stretched, at the smallest scale that covers the rectangle, straight onto the
// canvas. A photo of 6000 x 4000 pixels never needs its full-size pixels in memory.
struct Picture::Impl {
    int width = 0;
    int height = 0;
    std::optional<PixelBuffer> pixels;  // a PNG's or BMP's; a JPEG's at natural size, once decoded
    std::filesystem::path jpegFile;     // set for JPEGs

    PixelBuffer& NaturalPixels() {
        if (!pixels) pixels = DecodeJpeg(jpegFile, {width, height});
        return *pixels;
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
        const JpegSize size = ReadJpegSize(path);
        impl->width = size.width;
        impl->height = size.height;
        impl->jpegFile = path;
        return Picture(std::move(impl));
    }
    if (extension != ".png" && extension != ".bmp") {
        ThrowUnreadable(path, "unknown picture format \"" + extension + "\"");
    }
    std::string file;
    if (const std::error_code error = ReadWholeFile(path, file)) {
        ThrowUnreadable(path, error.message());
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()),
                                              file.size());
    CheckPictureBeforeDecoding(bytes, bytes.size(), extension, PathToUtf8(path));
    auto [pixels, reason] = extension == ".png" ? DecodePng(bytes) : DecodeBmp(bytes);
    if (!pixels) ThrowUnreadable(path, reason);
    impl->width = pixels->Width();
    impl->height = pixels->Height();
    impl->pixels = std::move(pixels);
    return Picture(std::move(impl));
}

Picture Picture::LoadKept(const std::filesystem::path& path,
                          const std::filesystem::path& keptFolder) {
    const std::string extension = FileExtensionLower(path);
    if (extension != ".png" && extension != ".bmp") return Load(path);
    if (auto kept = ReadKeptPixels(path, keptFolder)) {
        auto impl = std::make_unique<Impl>();
        impl->width = kept->Width();
        impl->height = kept->Height();
        impl->pixels = std::move(kept);
        return Picture(std::move(impl));
    }
    Picture picture = Load(path);
    KeepPixels(path, keptFolder, *picture.impl_->pixels);
    return picture;
}

Picture Picture::FromPngBytes(std::span<const std::uint8_t> bytes) {
    auto [pixels, reason] = DecodePng(bytes);
    if (!pixels) throw MivoError("Cannot read the built-in picture: " + reason);
    auto impl = std::make_unique<Impl>();
    impl->width = pixels->Width();
    impl->height = pixels->Height();
    impl->pixels = std::move(pixels);
    return Picture(std::move(impl));
}

// --- Canvas -------------------------------------------------------------------------------------

struct Canvas::Impl {
    SurfacePtr surface;
    // Begun once a text is to be laid out, or as soon as the canvas knows that its texts are not
    // kept: then the font configuration is read while the background is drawn.
    std::optional<FontSetup> fontSetup;
    std::filesystem::path keptFile;
    std::optional<KeptTexts> kept;

    void BeginFontSetup() {
        if (!fontSetup) fontSetup.emplace();
    }
};

Canvas::Canvas(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->surface = CreateCanvasSurface(width, height);
    const ContextPtr context = CreateContext(impl_->surface.get());
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
}

Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

int Canvas::Width() const { return cairo_image_surface_get_width(impl_->surface.get()); }
int Canvas::Height() const { return cairo_image_surface_get_height(impl_->surface.get()); }

void Canvas::Draw(const Picture& picture, int x, int y) {
    NoteChangedRows(y, y + picture.Height());
    Picture::Impl& source = picture.impl();
    PixelBuffer& pixels = source.NaturalPixels();
    const ContextPtr context = CreateContext(impl_->surface.get());
    // Only the part on the canvas, which a surface can always hold.
    const Rect shown{std::max(x, 0), std::max(y, 0), std::min(x + source.width, Width()),
                     std::min(y + source.height, Height())};
    if (shown.left >= shown.right || shown.top >= shown.bottom) return;
    const SurfacePtr part =
        SurfaceOver(pixels, {shown.left - x, shown.top - y, shown.right - x, shown.bottom - y});
    cairo_set_source_surface(context.get(), part.get(), shown.left, shown.top);
    cairo_paint(context.get());
}

void Canvas::DrawStretched(const Picture& picture, Rect dest, const RowsDrawn& rowsDrawn) {
    const int width = dest.right - dest.left;
    const int height = dest.bottom - dest.top;
    if (width <= 0 || height <= 0 || picture.Width() <= 0 || picture.Height() <= 0) return;
    NoteChangedRows(dest.top, dest.bottom);
    Picture::Impl& source = picture.impl();
    if (source.pixels) {  // a PNG or BMP, or a JPEG already decoded at its natural size
        PaintStretched(impl_->surface.get(), *source.pixels, dest);
        if (rowsDrawn) rowsDrawn(0, height);
        return;
    }
    DrawJpegStretched(impl_->surface.get(), source.jpegFile, {source.width, source.height}, dest,
                      rowsDrawn);
}

void Canvas::DrawText(std::string_view text, Rect rect, TextLayout layout) {
    NoteChangedRows(rect.top, rect.bottom);
    std::string key;
    if (impl_->kept) {
        key = KeptTextKey(text, rect, layout, font_);
        if (const TextCoverage* coverage = impl_->kept->Find(key)) {
            DrawCoverage(impl_->surface.get(), *coverage, font_.color, rect);
            return;
        }
    }
    impl_->BeginFontSetup();
    impl_->fontSetup->Await();
    TextCoverage coverage = LayOutCoverage(text, rect, layout, font_, {0, 0, Width(), Height()});
    DrawCoverage(impl_->surface.get(), coverage, font_.color, rect);
    if (impl_->kept) impl_->kept->Add(std::move(key), std::move(coverage));
}

void Canvas::KeepTextsIn(const std::filesystem::path& file) {
    impl_->keptFile = file;
    impl_->kept = KeptTexts::Read(file, InstalledFontsAre);
    if (!impl_->kept->Held()) impl_->BeginFontSetup();
}

void Canvas::StoreKeptTexts() {
    if (!impl_->kept || !impl_->kept->Changed()) return;
    // Texts were laid out in the fonts the file says, or in those installed now.
    const std::string fonts = impl_->kept->Held() ? impl_->kept->Fonts() : DescribeInstalledFonts();
    std::error_code error;
    std::filesystem::create_directories(impl_->keptFile.parent_path(), error);
    static_cast<void>(impl_->kept->Store(impl_->keptFile, fonts));
}

void Canvas::FillRect(Rect rect, Color color) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    NoteChangedRows(rect.top, rect.bottom);
    const ContextPtr context = CreateContext(impl_->surface.get());
    cairo_set_source_rgb(context.get(), color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    cairo_rectangle(context.get(), rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top);
    cairo_fill(context.get());
}

void Canvas::WritePng(const ByteSink& sink) const { EncodePng(impl_->surface.get(), sink); }

const std::uint8_t* Canvas::Rows() const {
    cairo_surface_flush(impl_->surface.get());
    return cairo_image_surface_get_data(impl_->surface.get());
}

std::size_t Canvas::Stride() const {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(impl_->surface.get()));
}

std::uint8_t* Canvas::PixelsForWriting() {
    cairo_surface_flush(impl_->surface.get());
    return cairo_image_surface_get_data(impl_->surface.get());
}

void Canvas::PixelsWritten() {
    cairo_surface_mark_dirty(impl_->surface.get());
    NoteChangedRows(0, Height());
}

}  // namespace mivo::platform
