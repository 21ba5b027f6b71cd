// PNG pictures on Linux through libpng, BMP pictures through gdk-pixbuf, both into premultiplied
// cairo surfaces.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include "platform/canvas_linux.hpp"
#include "platform/picture_budget.hpp"

namespace mivo::platform {
namespace {

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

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

}  // namespace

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

namespace {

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

}  // namespace

// gdk-pixbuf's BMP decoder, whatever the bytes look like.
std::pair<SurfacePtr, std::string> DecodeBmp(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {nullptr, "the file is empty"};
    if (!BmpHeaderIsSane(bytes, bytes.size())) return {nullptr, "the BMP header is damaged"};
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

}  // namespace mivo::platform
