// The Linux JPEG background: the decoded bands painted onto the canvas by a second thread, and a
// tall picture decoded in two parts at once, give the very pixels the decoding thread gives when
// it decodes and paints the whole picture itself; every row is told once, when it is final.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "platform/canvas_linux.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using test::Rgba;
using test::TempDir;
using test::WriteJpeg;

// A photo's worth of detail: every band differs from its neighbours.
Rgba Busy(int x, int y) {
    return Rgba{static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                static_cast<std::uint8_t>((y * 53 + x / 7) % 256),
                static_cast<std::uint8_t>((x * y) % 256), 255};
}

SurfacePtr WhiteCanvas(int width, int height) {
    SurfacePtr canvas = CreateSurface(CAIRO_FORMAT_RGB24, width, height);
    const ContextPtr context = CreateContext(canvas.get());
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
    cairo_surface_flush(canvas.get());
    return canvas;
}

void DrawOnto(cairo_surface_t* canvas, const std::filesystem::path& jpeg, Rect dest,
              StretchThreads threads, const Canvas::RowsDrawn& rowsDrawn = {}) {
    DrawJpegStretched(canvas, jpeg, ReadJpegSize(jpeg), dest, rowsDrawn, threads);
    cairo_surface_flush(canvas);
}

// A white canvas with the JPEG stretched onto dest, its bands painted by the given threads.
SurfacePtr Stretched(const std::filesystem::path& jpeg, int width, int height, Rect dest,
                     StretchThreads threads) {
    SurfacePtr canvas = WhiteCanvas(width, height);
    DrawOnto(canvas.get(), jpeg, dest, threads);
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

// Whether the pixel in the middle of the canvas is no longer white: the picture was drawn at all.
bool MiddleIsPainted(cairo_surface_t* canvas) {
    const unsigned char* pixels = cairo_image_surface_get_data(canvas);
    const auto stride = cairo_image_surface_get_stride(canvas);
    const unsigned char* middle =
        pixels + static_cast<std::ptrdiff_t>(cairo_image_surface_get_height(canvas) / 2) * stride +
        static_cast<std::ptrdiff_t>(cairo_image_surface_get_width(canvas) / 2) * 4;
    return std::memcmp(middle, "\xFF\xFF\xFF", 3) != 0;
}

TEST(JpegBackground, PaintedOnASecondThreadItIsByteIdenticalToOneThread) {
    TempDir dir;
    WriteJpeg(dir / "large.jpg", 4800, 2700, Busy);  // decoded at 7/8, then shrunk to 4K
    WriteJpeg(dir / "small.jpg", 300, 170, Busy);    // enlarged: many bands of few rows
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
        EXPECT_TRUE(MiddleIsPainted(two.get()));
    }
}

// --- A tall picture decoded in two parts at once ---------------------------------------------

// How a fixture is encoded.
enum class Layout { Sampled420, Sampled422, Full444, Grey, Cmyk, Progressive };

const char* NameOf(Layout layout) {
    switch (layout) {
        case Layout::Sampled420:
            return "4:2:0";
        case Layout::Sampled422:
            return "4:2:2";
        case Layout::Full444:
            return "4:4:4";
        case Layout::Grey:
            return "greyscale";
        case Layout::Cmyk:
            return "CMYK";
        case Layout::Progressive:
            return "progressive 4:2:0";
    }
    return "";
}

// A JPEG encoded by libjpeg itself in the layout asked for, at quality 90.
void WriteJpegAs(const std::filesystem::path& path, int width, int height, Layout layout) {
    const bool grey = layout == Layout::Grey;
    const bool cmyk = layout == Layout::Cmyk;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = grey ? 1 : cmyk ? 4 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (!grey && !cmyk) {
        const bool halfWide = layout != Layout::Full444;
        const bool halfHigh = layout == Layout::Sampled420 || layout == Layout::Progressive;
        info.comp_info[0].h_samp_factor = halfWide ? 2 : 1;
        info.comp_info[0].v_samp_factor = halfHigh ? 2 : 1;
    }
    if (layout == Layout::Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * info.input_components));
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const Rgba p = Busy(x, y);
            JSAMPLE* out = row.data() + static_cast<std::ptrdiff_t>(x) * info.input_components;
            if (grey) {
                out[0] = static_cast<JSAMPLE>((p.red + p.green + p.blue) / 3);
            } else if (cmyk) {
                out[0] = p.red;
                out[1] = p.green;
                out[2] = p.blue;
                out[3] = static_cast<JSAMPLE>((x + 2 * y) % 256);
            } else {
                out[0] = p.red;
                out[1] = p.green;
                out[2] = p.blue;
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// What the rows told while a picture is drawn say: how often each row was told, what the canvas
// held in it then, which threads told, and whether two calls ever overlapped.
class RowsTold {
  public:
    RowsTold(cairo_surface_t* canvas, Rect dest)
        : canvas_(canvas), dest_(dest), times_(dest.bottom - dest.top), pixels_(times_.size()) {}

    Canvas::RowsDrawn Teller() {
        return [this](int first, int count) {
            if (inside_.fetch_add(1) != 0) overlapped_ = true;
            {
                const std::lock_guard lock(mutex_);
                threads_.insert(std::this_thread::get_id());
                for (int y = first; y < first + count; ++y) {
                    ++times_.at(static_cast<std::size_t>(y));
                    pixels_.at(static_cast<std::size_t>(y)) = RowOfCanvas(y);
                }
            }
            inside_.fetch_sub(1);
        };
    }

    // Checks what was told against the canvas as the drawing left it.
    void ExpectEveryRowToldOnceWithItsFinalPixels() const {
        EXPECT_FALSE(overlapped_) << "two calls at once";
        for (std::size_t y = 0; y < times_.size(); ++y) {
            ASSERT_EQ(times_[y], 1) << "row " << y;
            ASSERT_EQ(pixels_[y], RowOfCanvas(static_cast<int>(y))) << "row " << y;
        }
    }

    std::size_t ThreadsThatTold() const { return threads_.size(); }

  private:
    std::string RowOfCanvas(int y) const {
        const auto stride = cairo_image_surface_get_stride(canvas_);
        const auto* row = reinterpret_cast<const char*>(cairo_image_surface_get_data(canvas_)) +
                          static_cast<std::ptrdiff_t>(dest_.top + y) * stride + 4 * dest_.left;
        return {row, static_cast<std::size_t>(4 * (dest_.right - dest_.left))};
    }

    cairo_surface_t* canvas_;
    Rect dest_;
    std::mutex mutex_;
    std::vector<int> times_;
    std::vector<std::string> pixels_;
    std::set<std::thread::id> threads_;
    std::atomic<int> inside_{0};
    std::atomic<bool> overlapped_{false};
};

// The destination size at which the decoder picks the scale eighths / 8 for a picture of
// width x height: just too tall for the scale below, less than twice as small as this one.
Rect DestAtScale(int width, int height, int eighths) {
    const int scaledWidth = (width * eighths + 7) / 8;
    const int belowHeight = eighths == 1 ? (height + 7) / 8 - 5 : (height * (eighths - 1) + 7) / 8;
    return {3, 2, 3 + scaledWidth - 2, 2 + belowHeight + 1};
}

TEST(JpegBackground, ATallPictureDecodedInTwoPartsIsByteIdenticalToOneDecode) {
    TempDir dir;
    // Odd sizes; decoded at two eighths it still has over 512 rows, the least that is split.
    constexpr int kWidth = 157;
    constexpr int kHeight = 2117;
    struct Case {
        Layout layout;
        int width;
        int height;
        Rect dest;
        bool split;  // decoded in two parts
    };
    std::vector<Case> cases;
    for (const Layout layout :
         {Layout::Sampled420, Layout::Sampled422, Layout::Full444, Layout::Grey, Layout::Cmyk}) {
        // At an eighth a skip costs nearly a decode: one part.
        for (int eighths = 1; eighths <= 8; ++eighths) {
            cases.push_back(
                {layout, kWidth, kHeight, DestAtScale(kWidth, kHeight, eighths), eighths > 1});
        }
        // Enlarged, as a small picture onto a large screen is: painting takes longer than
        // decoding, and one part.
        cases.push_back({layout, kWidth, kHeight, {0, 5, 301, 5 + 3001}, false});
    }
    // As tall as the picture, and a little shorter, at its own size.
    cases.push_back({Layout::Sampled420, kWidth, kHeight, {1, 1, 150, 1 + kHeight}, true});
    cases.push_back({Layout::Sampled420, kWidth, kHeight, {1, 1, 150, 1 + 2101}, true});
    // Too short to pay, and progressive (whose every row needs the whole file): one part.
    cases.push_back({Layout::Sampled420, kWidth, 509, {0, 0, 160, 500}, false});
    cases.push_back({Layout::Progressive, kWidth, kHeight, {0, 0, 150, 2000}, false});

    for (const Case& c : cases) {
        const std::string name = std::string(NameOf(c.layout)) + " " + std::to_string(c.width) +
                                 " x " + std::to_string(c.height);
        SCOPED_TRACE(name + " onto " + std::to_string(c.dest.right - c.dest.left) + " x " +
                     std::to_string(c.dest.bottom - c.dest.top));
        const auto file = dir / (std::to_string(static_cast<int>(c.layout)) + "-" +
                                 std::to_string(c.height) + ".jpg");
        if (!std::filesystem::exists(file)) WriteJpegAs(file, c.width, c.height, c.layout);
        const int width = c.dest.right + 4;
        const int height = c.dest.bottom + 3;
        const SurfacePtr one = Stretched(file, width, height, c.dest, StretchThreads::One);
        const SurfacePtr two = WhiteCanvas(width, height);
        RowsTold twoTold(two.get(), c.dest);
        DrawOnto(two.get(), file, c.dest, StretchThreads::Two, twoTold.Teller());
        EXPECT_EQ(DifferingBytes(one.get(), two.get()), 0u);
        EXPECT_TRUE(MiddleIsPainted(two.get()));
        twoTold.ExpectEveryRowToldOnceWithItsFinalPixels();
        // Each part tells its rows from its own painter; one decode, from its one painter.
        EXPECT_EQ(twoTold.ThreadsThatTold(), c.split ? 2u : 1u);
    }
}

// What drawing a picture gives: its pixels, or the error's text.
struct Drawn {
    SurfacePtr canvas;
    std::string error;
};

Drawn DrawOrError(const std::filesystem::path& jpeg, Rect dest, StretchThreads threads) {
    try {
        return {Stretched(jpeg, dest.right, dest.bottom, dest, threads), ""};
    } catch (const MivoError& error) {
        return {nullptr, error.what()};
    }
}

// A part that fails ends the drawing as one decode of the whole picture does: a file cut short
// above the split, or below it, is refused with the same error; damage that libjpeg decodes past
// is drawn with the same pixels.
TEST(JpegBackground, ADamagedPictureDecodedInTwoPartsEndsAsOneDecodeDoes) {
    TempDir dir;
    const auto whole = dir / "whole.jpg";
    WriteJpegAs(whole, 157, 2117, Layout::Sampled420);
    const std::string bytes = test::ReadBytes(whole);
    const Rect dest{0, 0, 150, 2000};  // decoded whole, split at two thirds or so

    for (const double cut : {0.3, 0.9}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto file = dir / ("cut" + std::to_string(cut) + ".jpg");
        test::WriteBytes(file, bytes.substr(0, static_cast<std::size_t>(cut * bytes.size())));
        const Drawn one = DrawOrError(file, dest, StretchThreads::One);
        const Drawn two = DrawOrError(file, dest, StretchThreads::Two);
        EXPECT_NE(one.error.find("Premature end of JPEG file"), std::string::npos) << one.error;
        EXPECT_EQ(two.error, one.error);
    }

    // Bytes overwritten in the compressed data, above and below the split: warnings only.
    std::string damaged = bytes;
    for (const double at : {0.4, 0.8}) {
        damaged.replace(static_cast<std::size_t>(at * damaged.size()), 6,
                        "\x12\x34\x56\x78\x9A\xBC");
    }
    const auto file = dir / "damaged.jpg";
    test::WriteBytes(file, damaged);
    const Drawn one = DrawOrError(file, dest, StretchThreads::One);
    const Drawn two = DrawOrError(file, dest, StretchThreads::Two);
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(two.error, "");
    EXPECT_EQ(DifferingBytes(one.canvas.get(), two.canvas.get()), 0u);
}

}  // namespace
}  // namespace mivo::platform
