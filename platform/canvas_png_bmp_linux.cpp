// PNG pictures on Linux through libpng, BMP pictures through gdk-pixbuf, both into premultiplied
// cairo surfaces; the canvas written as a PNG file through cairo's writer.

#include <exception>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include "platform/canvas_linux.hpp"

namespace mivo::platform {
namespace {

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// cairo wants premultiplied alpha in native-endian 32-bit words (B, G, R, A in memory here).
void PremultiplyBgra(PixelBuffer& pixels) {
    for (int y = 0; y < pixels.Height(); ++y) {
        std::uint8_t* pixel = pixels.Row(y);
        for (int x = 0; x < pixels.Width(); ++x, pixel += 4) {
            const unsigned alpha = pixel[3];
            if (alpha == 255) continue;
            for (int channel = 0; channel < 3; ++channel) {
                pixel[channel] = static_cast<unsigned char>((pixel[channel] * alpha + 127) / 255);
            }
        }
    }
}

// What cairo's PNG writer hands on, and the first exception the sink threw: none may cross
// cairo's C frames, so it is carried past them and thrown again.
struct PngWriteTarget {
    const ByteSink& sink;
    std::exception_ptr failure;
};

cairo_status_t WritePngPiece(void* closure, const unsigned char* data, unsigned int length) {
    auto& target = *static_cast<PngWriteTarget*>(closure);
    if (target.failure) return CAIRO_STATUS_WRITE_ERROR;
    try {
        target.sink(std::string_view(reinterpret_cast<const char*>(data), length));
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        target.failure = std::current_exception();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

struct PngImageFreer {
    void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

std::pair<std::optional<PixelBuffer>, std::string> DecodePng(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::unique_ptr<png_image, PngImageFreer> cleanup(&image);
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return {std::nullopt, image.message};
    }
    image.format = PNG_FORMAT_BGRA;
    PixelBuffer pixels(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, pixels.Row(0),
                               static_cast<png_int_32>(pixels.Stride()), nullptr)) {
        return {std::nullopt, image.message};
    }
    PremultiplyBgra(pixels);
    return {std::move(pixels), std::string()};
}

namespace {

// gdk-pixbuf gives straight RGB(A) bytes.
PixelBuffer PixelsFromPixbuf(GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    PixelBuffer pixels(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    for (int y = 0; y < pixels.Height(); ++y) {
        const guchar* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        std::uint8_t* out = pixels.Row(y);
        for (int x = 0; x < pixels.Width(); ++x, in += channels, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = alpha ? in[3] : 255;
        }
    }
    PremultiplyBgra(pixels);
    return pixels;
}

// gdk-pixbuf's BMP decoder quietly returns a picture whose missing rows stay blank when the file
// ends early; the rows it reports as decoded tell a damaged file from a whole one.
void CountDecodedRows(GdkPixbufLoader*, gint, gint, gint, gint height, gpointer rows) {
    *static_cast<int*>(rows) += height;
}

}  // namespace

// gdk-pixbuf's BMP decoder, on bytes that passed CheckPictureBeforeDecoding.
std::pair<std::optional<PixelBuffer>, std::string> DecodeBmp(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {std::nullopt, "the file is empty"};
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
    if (error) return {std::nullopt, error->message};
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return {std::nullopt, "no picture in the file"};
    if (decodedRows < gdk_pixbuf_get_height(pixbuf)) {
        return {std::nullopt, "the file ends before the last row of pixels"};
    }
    return {PixelsFromPixbuf(pixbuf), std::string()};
}

void EncodePng(cairo_surface_t* surface, const ByteSink& sink) {
    cairo_surface_flush(surface);
    PngWriteTarget target{sink, nullptr};
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface, WritePngPiece, &target);
    if (target.failure) std::rethrow_exception(target.failure);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw MivoError(std::string("Cannot encode the picture as PNG: ") +
                        cairo_status_to_string(status));
    }
}

}  // namespace mivo::platform
