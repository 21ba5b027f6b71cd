// The Linux JPEG background: the decoded bands painted onto the canvas by a second thread give
// the very pixels the decoding thread gives when it paints them itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/canvas_linux.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using test::Rgba;
using test::TempDir;
using test::WriteJpeg;

// A white canvas with the JPEG stretched onto dest, its bands painted by the given threads.
SurfacePtr Stretched(const std::filesystem::path& jpeg, int width, int height, Rect dest,
                     StretchThreads threads) {
    SurfacePtr canvas = CreateSurface(CAIRO_FORMAT_RGB24, width, height);
    const ContextPtr context = CreateContext(canvas.get());
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
    DrawJpegStretched(canvas.get(), jpeg, ReadJpegSize(jpeg), dest, {}, threads);
    cairo_surface_flush(canvas.get());
    return canvas;
}

// How many bytes of the two surfaces' rows differ.
std::size_t DifferingBytes(cairo_surface_t* a, cairo_surface_t* b) {
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(a));
    const auto height = static_cast<std::size_t>(cairo_image_surface_get_height(a));
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < stride * height; ++i) differing += pa[i] != pb[i];
    return differing;
}

TEST(JpegBackground, PaintedOnASecondThreadItIsByteIdenticalToOneThread) {
    TempDir dir;
    // A photo's worth of detail: every band differs from its neighbours.
    const auto busy = [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                    static_cast<std::uint8_t>((y * 53 + x / 7) % 256),
                    static_cast<std::uint8_t>((x * y) % 256), 255};
    };
    WriteJpeg(dir / "large.jpg", 4800, 2700, busy);  // decoded at 7/8, then shrunk to 4K
    WriteJpeg(dir / "small.jpg", 300, 170, busy);    // enlarged: many bands of few rows
    struct Case {
        const char* file;
        int width;
        int height;
        Rect dest;
    };
    const Case cases[] = {
        {"large.jpg", 3840, 2160, {0, 0, 3840, 2160}},
        {"large.jpg", 3000, 2000, {7, 5, 2911, 1998}},
        {"small.jpg", 1920, 1080, {3, 1, 1917, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " onto " + std::to_string(c.dest.right - c.dest.left) +
                     " x " + std::to_string(c.dest.bottom - c.dest.top));
        const SurfacePtr one =
            Stretched(dir / c.file, c.width, c.height, c.dest, StretchThreads::One);
        const SurfacePtr two =
            Stretched(dir / c.file, c.width, c.height, c.dest, StretchThreads::Two);
        EXPECT_EQ(DifferingBytes(one.get(), two.get()), 0u);
        // And the picture was drawn at all: the rectangle is no longer white.
        const unsigned char* pixels = cairo_image_surface_get_data(two.get());
        const auto stride = cairo_image_surface_get_stride(two.get());
        const unsigned char* middle = pixels + static_cast<std::ptrdiff_t>(c.height / 2) * stride +
                                      static_cast<std::ptrdiff_t>(c.width / 2) * 4;
        EXPECT_NE(std::memcmp(middle, "\xFF\xFF\xFF", 3), 0);
    }
}

}  // namespace
}  // namespace mivo::platform
