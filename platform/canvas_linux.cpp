// The canvas on Linux: a cairo image surface. Pictures are decoded by canvas_jpeg_linux.cpp and
// canvas_png_bmp_linux.cpp, text is laid out by canvas_text_linux.cpp.

#include <stdexcept>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/canvas_linux.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {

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
        if (!surface) surface = DecodeJpeg(jpegFile);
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
    DrawJpegStretched(impl_->surface.get(), source.jpegFile, {source.width, source.height}, dest);
}

void Canvas::DrawText(std::string_view text, Rect rect, TextLayout layout) {
    DrawTextOn(impl_->surface.get(), text, rect, layout, font_);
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
