#pragma once
// What the Linux canvas files share: owners for cairo and GObject pointers, and the entry points
// of the decoders (canvas_jpeg_linux.cpp, canvas_png_bmp_linux.cpp) and of the text layout
// (canvas_text_linux.cpp). Only the Linux canvas files include this header.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <cairo.h>
#include <glib-object.h>

#include "platform/canvas.hpp"
#include "platform/kept_texts.hpp"

namespace mivo::platform {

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

// A new image surface; throws MivoError when there is no memory for it.
SurfacePtr CreateSurface(cairo_format_t format, int width, int height);

inline ContextPtr CreateContext(cairo_surface_t* surface) {
    return ContextPtr(cairo_create(surface));
}

// Paints source scaled to fill dest with a good filter.
void PaintStretched(cairo_surface_t* canvas, cairo_surface_t* source, Rect dest);

// Throws MivoError "Cannot read the picture "<path>": <reason>".
[[noreturn]] void ThrowUnreadable(const std::filesystem::path& path, std::string_view reason);

// --- Decoded pixels ------------------------------------------------------------------------------

// Decoded pixels in cairo's premultiplied ARGB32 layout, held apart from any surface: cairo's
// image surfaces end at 32767 pixels a side, and a panorama may be wider or taller.
class PixelBuffer {
  public:
    // Uninitialised pixels; throws MivoError when there is no memory for them.
    PixelBuffer(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::size_t Stride() const { return std::size_t{4} * static_cast<std::size_t>(width_); }
    std::uint8_t* Row(int y) { return bytes_.get() + static_cast<std::size_t>(y) * Stride(); }
    const std::uint8_t* Row(int y) const {
        return bytes_.get() + static_cast<std::size_t>(y) * Stride();
    }

  private:
    int width_;
    int height_;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

// The largest side of a cairo image surface.
inline constexpr int kLargestSurfaceSide = 32767;

// A surface over a part of the pixels, which must hold it; no copy is made, so the surface must
// not outlive the pixels.
SurfacePtr SurfaceOver(PixelBuffer& pixels, Rect part);

// Paints the pixels scaled to fill dest with a good filter; a picture wider or taller than a
// surface can hold is first shrunk by a whole factor, each pixel the mean of its block.
void PaintStretched(cairo_surface_t* canvas, PixelBuffer& pixels, Rect dest);

// --- JPEG: libjpeg-turbo, decoded at the scale the drawing needs ---------------------------------

struct JpegSize {
    int width = 0;
    int height = 0;
};

// Reads the header only. Throws MivoError as ThrowUnreadable does.
JpegSize ReadJpegSize(const std::filesystem::path& path);

// The whole picture at its natural size, which must fit the picture memory budget.
PixelBuffer DecodeJpeg(const std::filesystem::path& path, JpegSize size);

// Who paints the decoded bands of a stretched JPEG onto the canvas: a second thread while the
// decoder goes on, or the decoding thread itself. The pixels are the same either way.
enum class StretchThreads { Two, One };

// Decodes the picture of the given natural size and paints it scaled to fill dest on the canvas,
// without holding the decoded picture whole where it can be avoided; tells rowsDrawn (when set)
// as Canvas::DrawStretched does.
void DrawJpegStretched(cairo_surface_t* canvas, const std::filesystem::path& path, JpegSize size,
                       Rect dest, const Canvas::RowsDrawn& rowsDrawn = {},
                       StretchThreads threads = StretchThreads::Two);

// --- PNG through libpng, BMP through gdk-pixbuf --------------------------------------------------

// Each returns the decoded picture, or nothing and the decoder's reason. The bytes have passed
// CheckPictureBeforeDecoding (canvas_picture_budget.hpp) first.
std::pair<std::optional<PixelBuffer>, std::string> DecodePng(std::span<const std::uint8_t> bytes);
std::pair<std::optional<PixelBuffer>, std::string> DecodeBmp(std::span<const std::uint8_t> bytes);

// The surface as a PNG file through cairo's writer (libpng, zlib's default compression), handed
// to the sink. Throws MivoError as Canvas::WritePng says.
void EncodePng(cairo_surface_t* surface, const ByteSink& sink);

// --- Decoded pictures kept between runs (canvas_kept_pictures_linux.cpp)
// ---------------------------

// The pixels kept in the folder for the picture file, when they were decoded from the file as it
// is now; nothing otherwise.
std::optional<PixelBuffer> ReadKeptPixels(const std::filesystem::path& picture,
                                          const std::filesystem::path& folder);

// Keeps the pixels decoded from the picture file in the folder (made when missing); the oldest
// kept pictures go once they pass their budget. A failure only means nothing is kept.
void KeepPixels(const std::filesystem::path& picture, const std::filesystem::path& folder,
                const PixelBuffer& pixels);

// --- Text through Pango --------------------------------------------------------------------------

// The glyph coverage of the text in the font, clipped to rect and to the canvas, laid out as the
// canvas's DrawText describes; its colour is given when it is drawn.
TextCoverage LayOutCoverage(std::string_view text, Rect rect, TextLayout layout, const Font& font,
                            Rect canvas);

// The coverage drawn onto the surface in the colour, clipped to clip.
void DrawCoverage(cairo_surface_t* surface, const TextCoverage& coverage, Color color, Rect clip);

}  // namespace mivo::platform
