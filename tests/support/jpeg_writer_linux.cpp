// JPEG fixtures through gdk-pixbuf's encoder (libjpeg-turbo).

#include <stdexcept>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tests/support/picture_fixtures.hpp"

namespace mivo::test {

void WriteJpeg(const std::filesystem::path& path, int width, int height,
               const PixelSource& pixels) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf) throw std::runtime_error("no memory for a JPEG fixture");
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixels(x, y);
            // Rows start stride bytes apart, which can be more than 3 * width because gdk-pixbuf
            // pads them: at width 5 a row holds 15 bytes of pixels but takes 16 when padded to a
            // multiple of 4.
            guchar* out = data + y * stride + 3 * x;
            out[0] = p.red;
            out[1] = p.green;
            out[2] = p.blue;
        }
    }
    GError* error = nullptr;
    const bool saved =
        gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "100", nullptr);
    // Released before the result is looked at, so the failing path frees it too.
    g_object_unref(pixbuf);
    if (!saved) {
        // The message is copied because g_error_free below destroys it.
        const std::string reason = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot write JPEG fixture: " + reason);
    }
}

}  // namespace mivo::test
