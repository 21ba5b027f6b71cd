#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/canvas.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using test::BmpBytes;
using test::BmpClaiming;
using test::PngBytes;
using test::PngClaiming;
using test::Rgba;
using test::Solid;
using test::TempDir;
using test::WriteBytes;
using test::WriteJpeg;

constexpr Color kWhite{255, 255, 255};
constexpr Color kBlack{0, 0, 0};
constexpr Rgba kRed{220, 30, 40, 255};
constexpr Rgba kBlue{20, 40, 200, 255};

std::span<const std::uint8_t> AsBytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

bool Near(Color actual, Rgba expected, int tolerance) {
    return std::abs(actual.red - expected.red) <= tolerance &&
           std::abs(actual.green - expected.green) <= tolerance &&
           std::abs(actual.blue - expected.blue) <= tolerance;
}

std::string Describe(Color c) {
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
           std::to_string(c.blue) + ")";
}

bool Inside(Rect rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Every pixel of the canvas: `inside` within rect (with tolerance), white elsewhere.
void ExpectOnlyRectPainted(const Canvas& canvas, Rect rect, Rgba inside, int tolerance) {
    int wrong = 0;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const Color pixel = canvas.PixelAt(x, y);
            const bool ok = Inside(rect, x, y) ? Near(pixel, inside, tolerance) : pixel == kWhite;
            if (!ok && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Describe(pixel);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The bounding box of every pixel that is not white, and how many there are.
struct Ink {
    Rect box{};
    int count = 0;
};

Ink FindInk(const Canvas& canvas) {
    Ink ink;
    ink.box = {canvas.Width(), canvas.Height(), 0, 0};
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.PixelAt(x, y) == kWhite) continue;
            ++ink.count;
            ink.box.left = std::min(ink.box.left, x);
            ink.box.top = std::min(ink.box.top, y);
            ink.box.right = std::max(ink.box.right, x + 1);
            ink.box.bottom = std::max(ink.box.bottom, y + 1);
        }
    }
    return ink;
}

std::vector<Color> AllPixels(const Canvas& canvas) {
    std::vector<Color> pixels;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) pixels.push_back(canvas.PixelAt(x, y));
    }
    return pixels;
}

// Decoding

enum class Format { Png, Bmp, Jpeg };

void WritePicture(const std::filesystem::path& path, Format format, int width, int height,
                  const test::PixelSource& pixels) {
    switch (format) {
        case Format::Png:
            WriteBytes(path, PngBytes(width, height, pixels));
            break;
        case Format::Bmp:
            WriteBytes(path, BmpBytes(width, height, pixels));
            break;
        case Format::Jpeg:
            WriteJpeg(path, width, height, pixels);
            break;
    }
}

// Loading is enough for most decoders; a JPEG's body is decoded when it is drawn.
void LoadAndDraw(const std::filesystem::path& path) {
    Canvas canvas(4, 4);
    canvas.Draw(Picture::Load(path), 0, 0);
}

struct DecodeCase {
    const char* fileName;
    Format format;
    int tolerance;  // JPEG is lossy even for a flat colour
};

TEST(PictureLoad, DecodesEachFormatByItsExtensionIgnoringCase) {
    const DecodeCase cases[] = {
        {"flat.png", Format::Png, 0}, {"FLAT.PNG", Format::Png, 0},  {"flat.bmp", Format::Bmp, 0},
        {"Flat.Bmp", Format::Bmp, 0}, {"flat.jpg", Format::Jpeg, 3}, {"FLAT.JPG", Format::Jpeg, 3},
    };
    TempDir dir;
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        WritePicture(dir / c.fileName, c.format, 16, 8, Solid(kRed));
        const Picture picture = Picture::Load(dir / c.fileName);
        EXPECT_EQ(picture.Width(), 16);
        EXPECT_EQ(picture.Height(), 8);
        Canvas canvas(20, 10);
        canvas.Draw(picture, 2, 1);
        ExpectOnlyRectPainted(canvas, {2, 1, 18, 9}, kRed, c.tolerance);
    }
}

TEST(PictureLoad, KeepsPixelPositions) {
    // Top half red, bottom half blue: catches a bottom-up BMP read upside down, or swapped rows.
    const auto halves = [](int, int y) { return y < 4 ? kRed : kBlue; };
    TempDir dir;
    for (const auto& [name, format] :
         {std::pair{"halves.png", Format::Png}, std::pair{"halves.bmp", Format::Bmp},
          std::pair{"halves.jpg", Format::Jpeg}}) {
        SCOPED_TRACE(name);
        WritePicture(dir / name, format, 16, 16, [&](int x, int y) { return halves(x, y / 2); });
        Canvas canvas(16, 16);
        canvas.Draw(Picture::Load(dir / name), 0, 0);
        EXPECT_TRUE(Near(canvas.PixelAt(5, 2), kRed, 3)) << Describe(canvas.PixelAt(5, 2));
        EXPECT_TRUE(Near(canvas.PixelAt(5, 13), kBlue, 3)) << Describe(canvas.PixelAt(5, 13));
    }
}

struct BadFileCase {
    const char* fileName;
    std::string bytes;
};

TEST(PictureLoad, BadFilesAreErrorsNamingTheFile) {
    const std::string png = PngBytes(8, 8, Solid(kRed));
    const std::string bmp = BmpBytes(8, 8, Solid(kRed));
    TempDir dir;
    WriteJpeg(dir / "source.jpg", 64, 64, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 90, 255};
    });
    const std::string jpeg = test::ReadBytes(dir / "source.jpg");
    const BadFileCase cases[] = {
        {"png-named.jpg", png},
        {"jpeg-named.png", jpeg},
        {"bmp-named.png", bmp},
        {"png-named.bmp", png},
        {"truncated.png", png.substr(0, png.size() / 2)},
        // A JPEG cut short is refused on both builds, also when only its end marker is missing
        // (libjpeg would fill the rest grey; Windows' decoder refuses it).
        {"truncated.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"no-end-marker.jpg", jpeg.substr(0, jpeg.size() - 2)},
        {"truncated.bmp", bmp.substr(0, 30)},
        {"short-rows.bmp", bmp.substr(0, bmp.size() - 40)},
        {"huge-header.bmp", bmp.substr(0, 14) + "\x28\x71\xFF\xFF" + bmp.substr(18)},
        // Pixels said to start 2 GiB into a file of a few hundred bytes.
        {"far-pixels.bmp", bmp.substr(0, 10) + std::string("\x36\x00\x00\x83", 4) + bmp.substr(14)},
        // A palette of 4278190080 colours, which no file of this size holds.
        {"huge-palette.bmp",
         bmp.substr(0, 46) + std::string("\x00\x00\x00\xFF", 4) + bmp.substr(50)},
        {"empty.png", ""},
        {"noise.jpg", std::string(300, '\x5A')},
        {"picture.gif", png},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        WriteBytes(dir / c.fileName, c.bytes);
        try {
            LoadAndDraw(dir / c.fileName);
            ADD_FAILURE() << "no error";
        } catch (const MivoError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.fileName), std::string::npos) << message;
            // The decoder's reason follows the file name.
            EXPECT_GT(message.size(), message.find(c.fileName) + std::string(c.fileName).size() + 4)
                << message;
        }
    }
}

// Camera and web pictures often carry a few stray bytes before a marker: libjpeg warns
// ("Corrupt JPEG data: 3 extraneous bytes before marker") and decodes the whole picture, as
// Windows' decoder does.
TEST(PictureLoad, JpegWithStrayBytesBeforeAMarkerIsDrawn) {
    TempDir dir;
    WriteJpeg(dir / "source.jpg", 32, 32, Solid(kRed));
    std::string jpeg = test::ReadBytes(dir / "source.jpg");
    const auto scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    jpeg.insert(scan, "\x01\x02\x03");
    WriteBytes(dir / "stray.jpg", jpeg);

    Canvas canvas(32, 32);
    canvas.Draw(Picture::Load(dir / "stray.jpg"), 0, 0);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 31}, std::pair{16, 16}}) {
        const Color pixel = canvas.PixelAt(x, y);
        EXPECT_TRUE(Near(pixel, kRed, 8)) << x << ", " << y << ": " << Describe(pixel);
    }
}

TEST(PictureLoad, MissingFileIsAnErrorNamingTheFile) {
    TempDir dir;
    for (const char* name : {"missing.png", "missing.jpg", "missing.bmp"}) {
        try {
            LoadAndDraw(dir / name);
            ADD_FAILURE() << name << ": no error";
        } catch (const MivoError& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
}

// Pictures whose headers claim sizes no café PC could hold, made from small real pictures.

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
    }
}

std::string JpegClaiming(const std::filesystem::path& scratch, std::uint16_t width,
                         std::uint16_t height) {
    WriteJpeg(scratch, 64, 64, Solid(kRed));
    std::string jpeg = test::ReadBytes(scratch);
    const std::size_t frame = jpeg.find("\xFF\xC0");  // baseline frame header
    PutBigEndian(jpeg, frame + 5, height, 2);
    PutBigEndian(jpeg, frame + 7, width, 2);
    return jpeg;
}

// Each picture is drawn or refused within a few seconds, and the test process's peak memory
// grows by less than the picture budget (256 MiB) and a margin, whatever the header claims. A
// picture that cannot be drawn at its own size within the budget is refused by name and size.
TEST(PictureBudget, HugeClaimsAreRefusedWithinTheBudget) {
    TempDir dir;
    const struct {
        const char* fileName;
        std::string bytes;
        const char* size;
    } cases[] = {
        {"claims.png", PngClaiming(65500, 65500), "65500 x 65500"},
        {"wide.png", PngClaiming(2000000, 40), "2000000 x 40"},
        {"claims.bmp", BmpClaiming(60000, 60000), "60000 x 60000"},
        {"claims.jpg", JpegClaiming(dir / "source.jpg", 65500, 65500), "65500 x 65500"},
    };
    constexpr std::uint64_t kAllowedGrowth = (256 + 64) * 1024 * 1024;
    const std::uint64_t before = test::PeakResidentBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        WriteBytes(dir / c.fileName, c.bytes);
        const auto start = std::chrono::steady_clock::now();
        try {
            LoadAndDraw(dir / c.fileName);
            ADD_FAILURE() << "drawn at its own size";
        } catch (const MivoError& error) {
            EXPECT_EQ(std::string(error.what()), "The picture \"" + PathToUtf8(dir / c.fileName) +
                                                     "\" is too large: " + c.size);
        }
        // Stretched, a picture may be drawn from a reduced decode; damage still ends it.
        try {
            Canvas canvas(320, 200);
            canvas.DrawStretched(Picture::Load(dir / c.fileName), {0, 0, 320, 200});
        } catch (const MivoError&) {
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_LT(test::PeakResidentBytes(), before + kAllowedGrowth);
    }
}

TEST(PictureBudget, PicturesWithinTheBudgetAreDrawn) {
    TempDir dir;
    WriteBytes(dir / "large.png", PngBytes(3000, 2000, Solid(kBlue)));
    WriteJpeg(dir / "large.jpg", 3000, 2000, Solid(kBlue));
    for (const char* name : {"large.png", "large.jpg"}) {
        SCOPED_TRACE(name);
        Canvas canvas(64, 48);
        canvas.Draw(Picture::Load(dir / name), -1500, -1000);
        ExpectOnlyRectPainted(canvas, {0, 0, 64, 48}, kBlue, 3);
    }
}

// Panoramas wider or taller than 32767 pixels (beyond what a cairo surface holds): the left or
// top half red, the rest blue. Stretched, each half lands in its half of the canvas; at their own
// size, the part on the canvas is drawn.
TEST(PictureLoad, PanoramasAreDrawnStretchedAndAtTheirOwnSize) {
    TempDir dir;
    constexpr int kLong = 40000;
    const auto redThenBlue = [](int along) { return along < kLong / 2 ? kRed : kBlue; };
    WriteBytes(dir / "wide.png",
               test::PngBytes(kLong, 8, [&](int x, int) { return redThenBlue(x); }));
    WriteBytes(dir / "wide.bmp",
               test::BmpBytes(kLong, 8, [&](int x, int) { return redThenBlue(x); }));
    WriteBytes(dir / "tall.png",
               test::PngBytes(8, kLong, [&](int, int y) { return redThenBlue(y); }));
    WriteJpeg(dir / "wide.jpg", kLong, 8, [&](int x, int) { return redThenBlue(x); });
    WriteJpeg(dir / "tall.jpg", 8, kLong, [&](int, int y) { return redThenBlue(y); });
    for (const char* name : {"wide.png", "wide.bmp", "tall.png", "wide.jpg", "tall.jpg"}) {
        SCOPED_TRACE(name);
        const Picture picture = Picture::Load(dir / name);
        const bool wide = picture.Width() == kLong;
        const int tolerance = std::string_view(name).ends_with(".jpg") ? 3 : 0;  // JPEG is lossy
        ASSERT_EQ(wide ? picture.Height() : picture.Width(), 8);

        Canvas stretched(wide ? 400 : 20, wide ? 20 : 400);
        stretched.DrawStretched(picture, {0, 0, stretched.Width(), stretched.Height()});
        const auto at = [&](int along) {
            return wide ? stretched.PixelAt(along, 10) : stretched.PixelAt(10, along);
        };
        EXPECT_TRUE(Near(at(100), kRed, 3)) << Describe(at(100));
        EXPECT_TRUE(Near(at(300), kBlue, 3)) << Describe(at(300));

        // Placed so that the last 10 pixels along its length show at the canvas's start.
        Canvas own(64, 64);
        own.Draw(picture, wide ? 10 - kLong : 0, wide ? 0 : 10 - kLong);
        ExpectOnlyRectPainted(own, wide ? Rect{0, 0, 10, 8} : Rect{0, 0, 8, 10}, kBlue, tolerance);
    }
}

// Print shops' JPEGs hold CMYK or YCCK (inverted, as Adobe writes them): left half red, right
// half blue.
TEST(PictureLoad, CmykAndYcckJpegsShowTheirColours) {
    for (const char* name : {"fixtures/cmyk.jpg", "fixtures/ycck.jpg"}) {
        SCOPED_TRACE(name);
        Canvas canvas(16, 8);
        canvas.Draw(Picture::Load(test::TestDataFile(name)), 0, 0);
        EXPECT_TRUE(Near(canvas.PixelAt(2, 4), Rgba{255, 0, 0, 255}, 12))
            << Describe(canvas.PixelAt(2, 4));
        EXPECT_TRUE(Near(canvas.PixelAt(13, 4), Rgba{0, 0, 255, 255}, 12))
            << Describe(canvas.PixelAt(13, 4));
    }
}

TEST(PictureFromPngBytes, DecodesAndRejectsDamage) {
    const std::string png = PngBytes(5, 3, Solid(kBlue));
    const Picture picture = Picture::FromPngBytes(AsBytes(png));
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(picture.Height(), 3);
    Canvas canvas(7, 5);
    canvas.Draw(picture, 1, 1);
    ExpectOnlyRectPainted(canvas, {1, 1, 6, 4}, kBlue, 0);

    const std::string damaged = png.substr(0, png.size() - 20);
    EXPECT_THROW(Picture::FromPngBytes(AsBytes(damaged)), MivoError);
}

// The canvas as a PNG file

std::string PngOf(const Canvas& canvas) {
    std::string png;
    canvas.WritePng([&png](std::string_view bytes) { png.append(bytes); });
    return png;
}

std::uint32_t BigEndianAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + i));
    }
    return value;
}

TEST(CanvasWritePng, EveryPixelComesBackThroughThePlatformsDecoder) {
    // Odd sides, so a row's padding or a stride mistaken for the width shows; every pixel its own
    // colour; the fourth byte of each pixel 0, which an encoder that took it for alpha would turn
    // into a transparent picture.
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    Canvas canvas(kWidth, kHeight);
    const auto colourAt = [](int x, int y) {
        return Color{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                     static_cast<std::uint8_t>(255 - x * 3 - y * 2)};
    };
    std::uint8_t* rows = canvas.PixelsForWriting();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* pixel = rows + static_cast<std::size_t>(y) * canvas.Stride() + 4 * x;
            const Color colour = colourAt(x, y);
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = 0;
        }
    }
    canvas.PixelsWritten();

    const std::string png = PngOf(canvas);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndianAt(png, 16), static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(BigEndianAt(png, 20), static_cast<std::uint32_t>(kHeight));
    EXPECT_EQ(static_cast<int>(png[24]), 8) << "bits per channel";
    EXPECT_EQ(static_cast<int>(png[25]), 2) << "colour type: RGB, no alpha";

    const Picture decoded = Picture::FromPngBytes(AsBytes(png));
    ASSERT_EQ(decoded.Width(), kWidth);
    ASSERT_EQ(decoded.Height(), kHeight);
    Canvas back(kWidth, kHeight);
    back.FillRect({0, 0, kWidth, kHeight}, kBlack);  // a pixel left transparent shows as black
    back.Draw(decoded, 0, 0);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (back.PixelAt(x, y) != colourAt(x, y) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is "
                              << Describe(back.PixelAt(x, y)) << ", not "
                              << Describe(colourAt(x, y));
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(CanvasWritePng, AFlatPictureIsCompressed) {
    // A full-HD canvas in two colours: stored uncompressed it would take over 6 MB.
    Canvas canvas(1920, 1080);
    canvas.FillRect({0, 540, 1920, 1080}, {20, 90, 160});
    const std::string png = PngOf(canvas);
    EXPECT_LT(png.size(), std::size_t{1920} * 1080 * 4 / 100);
    const Picture decoded = Picture::FromPngBytes(AsBytes(png));
    Canvas back(1920, 1080);
    back.Draw(decoded, 0, 0);
    EXPECT_EQ(back.PixelAt(1919, 539), kWhite);
    EXPECT_EQ(back.PixelAt(0, 540), (Color{20, 90, 160}));
    EXPECT_EQ(back.PixelAt(1919, 1079), (Color{20, 90, 160}));
}

TEST(CanvasWritePng, TheSinksErrorReachesTheCaller) {
    Canvas canvas(64, 64);
    int calls = 0;
    try {
        canvas.WritePng([&calls](std::string_view) {
            ++calls;
            throw MivoError("the disk is full");
        });
        ADD_FAILURE() << "no error";
    } catch (const MivoError& error) {
        EXPECT_STREQ(error.what(), "the disk is full");
    }
    EXPECT_EQ(calls, 1) << "nothing more is handed on after the sink failed";
}

// Drawing

TEST(CanvasDraw, NewCanvasIsWhiteWithBgrxRows) {
    Canvas canvas(5, 3);
    EXPECT_EQ(canvas.Width(), 5);
    EXPECT_EQ(canvas.Height(), 3);
    ExpectOnlyRectPainted(canvas, {0, 0, 0, 0}, {}, 0);
    EXPECT_GE(canvas.Stride(), 5u * 4);
}

TEST(CanvasDraw, NaturalSizeClippedAtEveryEdge) {
    const Picture picture = Picture::FromPngBytes(AsBytes(PngBytes(4, 3, Solid(kRed))));
    struct Case {
        int x, y;
    };
    const Case cases[] = {{-2, -1}, {8, 6}, {-3, 6}, {8, -2}, {3, 2}, {-4, 0}, {10, 3}, {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Canvas canvas(10, 8);
        canvas.Draw(picture, c.x, c.y);
        ExpectOnlyRectPainted(canvas, {c.x, c.y, c.x + 4, c.y + 3}, kRed, 0);
    }
}

TEST(CanvasDraw, RowsHoldBlueGreenRedPerPixel) {
    const Picture picture = Picture::FromPngBytes(AsBytes(PngBytes(1, 1, Solid({10, 20, 30}))));
    Canvas canvas(4, 3);
    canvas.Draw(picture, 2, 1);
    const std::uint8_t* pixel = canvas.Rows() + canvas.Stride() * 1 + 4 * 2;
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 10);
    EXPECT_EQ(canvas.Rows()[0], 255);
}

TEST(CanvasDraw, BlendsAlphaOntoWhatLiesBelow) {
    // Row 0: opaque blue, half-transparent blue, fully transparent; drawn over a red field.
    const auto pixels = [](int x, int) {
        const std::uint8_t alpha[] = {255, 128, 0};
        return Rgba{0, 0, 255, alpha[x]};
    };
    const Picture field = Picture::FromPngBytes(AsBytes(PngBytes(3, 1, Solid({200, 0, 0}))));
    const Picture glass = Picture::FromPngBytes(AsBytes(PngBytes(3, 1, pixels)));
    Canvas canvas(3, 1);
    canvas.Draw(field, 0, 0);
    canvas.Draw(glass, 0, 0);
    EXPECT_EQ(canvas.PixelAt(0, 0), (Color{0, 0, 255}));
    // 128/255 of blue over red: red 200 * 127/255 = 99.6, blue 255 * 128/255 = 128.
    EXPECT_TRUE(Near(canvas.PixelAt(1, 0), {100, 0, 128, 255}, 2))
        << Describe(canvas.PixelAt(1, 0));
    EXPECT_EQ(canvas.PixelAt(2, 0), (Color{200, 0, 0}));
}

// The rows the wallpaper file must be written again for: spans apart from each other, top to
// bottom, whatever order the layers were drawn in; what lies off the canvas is not counted.
TEST(CanvasChangedRows, SpansOfTheRowsDrawnOnSinceTheLastTake) {
    using Spans = std::vector<Canvas::RowSpan>;
    struct Case {
        const char* what;
        std::vector<Rect> drawn;
        Spans expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"top and bottom", {{2, 0, 5, 3}, {0, 17, 4, 20}}, {{0, 3}, {17, 20}}},
        {"bottom first", {{0, 17, 4, 20}, {2, 5, 5, 8}, {1, 0, 2, 2}}, {{0, 2}, {5, 8}, {17, 20}}},
        {"touching spans join", {{0, 4, 1, 6}, {0, 6, 1, 9}}, {{4, 9}}},
        {"one across several",
         {{0, 2, 1, 3}, {0, 8, 1, 9}, {0, 14, 1, 15}, {0, 1, 1, 10}},
         {{1, 10}, {14, 15}}},
        {"inside another", {{0, 3, 1, 12}, {0, 5, 1, 6}}, {{3, 12}}},
        {"cut at the edges", {{0, -4, 1, 2}, {0, 18, 1, 30}, {0, 40, 1, 50}}, {{0, 2}, {18, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(6, 20);
        for (const Rect& rect : c.drawn) canvas.FillRect(rect, {220, 30, 40});
        EXPECT_EQ(canvas.TakeChangedRows(), c.expected);
        EXPECT_EQ(canvas.TakeChangedRows(), Spans{}) << "taken once";
    }
    Canvas canvas(6, 20);
    canvas.FillRect({0, 3, 1, 4}, {220, 30, 40});
    canvas.PixelsForWriting();
    canvas.PixelsWritten();
    EXPECT_EQ(canvas.TakeChangedRows(), (Spans{{0, 20}})) << "written directly: the whole canvas";
}

TEST(CanvasDrawStretched, CoversExactlyTheRectangle) {
    const Picture small = Picture::FromPngBytes(AsBytes(PngBytes(3, 2, Solid(kRed))));
    const Rect cases[] = {{5, 4, 35, 26}, {0, 0, 40, 30}, {-10, -5, 12, 9}, {30, 20, 50, 40}};
    for (const Rect& rect : cases) {
        SCOPED_TRACE(std::to_string(rect.left) + ", " + std::to_string(rect.top));
        Canvas canvas(40, 30);
        canvas.DrawStretched(small, rect);
        ExpectOnlyRectPainted(canvas, rect, kRed, 0);
    }
}

TEST(CanvasDrawStretched, ShrinksALargeJpegKeepingItsLayout) {
    // Left third red, the rest blue; large enough that the decoder may scale it down.
    TempDir dir;
    WriteJpeg(dir / "wide.jpg", 960, 480, [](int x, int) { return x < 320 ? kRed : kBlue; });
    const Picture picture = Picture::Load(dir / "wide.jpg");
    EXPECT_EQ(picture.Width(), 960);
    Canvas canvas(100, 60);
    const Rect rect{10, 5, 100 - 0, 50};  // 90 x 45: the red third is 30 wide
    canvas.DrawStretched(picture, rect);
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const Color pixel = canvas.PixelAt(x, y);
            if (!Inside(rect, x, y)) {
                ASSERT_EQ(pixel, kWhite) << x << ", " << y;
            } else if (x < rect.left + 28) {
                ASSERT_TRUE(Near(pixel, kRed, 4)) << x << ", " << y << Describe(pixel);
            } else if (x >= rect.left + 32) {
                ASSERT_TRUE(Near(pixel, kBlue, 4)) << x << ", " << y << Describe(pixel);
            }
        }
    }
    // The same picture again at natural size, after the scaled decode.
    Canvas big(960, 480);
    big.Draw(picture, 0, 0);
    EXPECT_TRUE(Near(big.PixelAt(900, 400), kBlue, 4));
    EXPECT_TRUE(Near(big.PixelAt(10, 10), kRed, 4));
}

TEST(CanvasDrawStretched, ShrinkingALargeJpegKeepsItsRamp) {
    // A smooth vertical ramp shrunk band by band: each row lands where it belongs, with no step
    // or dip where one band meets the next.
    TempDir dir;
    constexpr int kSourceHeight = 1600;
    WriteJpeg(dir / "ramp.jpg", 1200, kSourceHeight, [](int, int y) {
        return Rgba{40, static_cast<std::uint8_t>(y * 255 / (kSourceHeight - 1)), 90, 255};
    });
    Canvas canvas(220, 320);
    const Rect rect{10, 10, 210, 310};
    canvas.DrawStretched(Picture::Load(dir / "ramp.jpg"), rect);
    int previous = -1;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const Color pixel = canvas.PixelAt(100, y);
        const double expected = (y - rect.top + 0.5) / 300.0 * 255.0;
        ASSERT_NEAR(pixel.green, expected, 4) << "row " << y;
        ASSERT_GE(pixel.green, previous - 1) << "row " << y;
        ASSERT_LE(pixel.green - previous, 4) << "row " << y;
        previous = pixel.green;
    }
    EXPECT_EQ(canvas.PixelAt(100, rect.bottom), kWhite);
    EXPECT_EQ(canvas.PixelAt(100, rect.top - 1), kWhite);
}

TEST(CanvasDrawStretched, BandedJpegScalingMatchesScalingTheWholePicture) {
    // A busy pattern enlarged: scaled from the whole decoded picture (it was drawn at its natural
    // size first, which keeps it) and band by band straight from the decoder, the result is one.
    TempDir dir;
    WriteJpeg(dir / "busy.jpg", 150, 400, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                    static_cast<std::uint8_t>((y * 53) % 256),
                    static_cast<std::uint8_t>((x * y) % 256), 255};
    });
    const Rect rect{3, 2, 203, 592};
    Canvas whole(210, 600);
    Picture kept = Picture::Load(dir / "busy.jpg");
    Canvas scratch(150, 400);
    scratch.Draw(kept, 0, 0);
    whole.DrawStretched(kept, rect);
    Canvas banded(210, 600);
    banded.DrawStretched(Picture::Load(dir / "busy.jpg"), rect);
    int differing = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 210; ++x) {
            const Color a = whole.PixelAt(x, y);
            const Color b = banded.PixelAt(x, y);
            // The two filters round a little differently in places.
            if (std::abs(a.red - b.red) > 2 || std::abs(a.green - b.green) > 2 ||
                std::abs(a.blue - b.blue) > 2) {
                if (++differing <= 3) ADD_FAILURE() << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Text

Canvas CanvasWithText(std::string_view text, Rect rect, TextLayout layout, Font font = {}) {
    Canvas canvas(240, 120);
    canvas.CurrentFont() = std::move(font);
    canvas.DrawText(text, rect, layout);
    return canvas;
}

Font BlackFont(int pointSize, bool bold = false, std::string face = {}) {
    return Font{std::move(face), pointSize, bold, kBlack};
}

const TextLayout kLayouts[] = {TextLayout::SingleLineCentered, TextLayout::WrappedCentered,
                               TextLayout::WrappedLeft};

TEST(CanvasDrawText, InkStaysInsideTheRectangle) {
    // Too much text for the rectangle in every direction: the overflow must be clipped.
    const std::string text =
        "Overflowing words everywhere around this rectangle 中文字符中文字符\r\nsecond line "
        "WWWWWWWWWWWWWWWWWWWWWWWWWW\r\nthird\r\nfourth\r\nfifth";
    const Rect rect{40, 30, 140, 60};
    for (const TextLayout layout : kLayouts) {
        SCOPED_TRACE(static_cast<unsigned>(layout));
        const Canvas canvas = CanvasWithText(text, rect, layout, BlackFont(14));
        const Ink ink = FindInk(canvas);
        ASSERT_GT(ink.count, 50);
        EXPECT_GE(ink.box.left, rect.left);
        EXPECT_GE(ink.box.top, rect.top);
        EXPECT_LE(ink.box.right, rect.right);
        EXPECT_LE(ink.box.bottom, rect.bottom);
    }
}

TEST(CanvasDrawText, SingleLineIsCentredBothWays) {
    const Rect rect{20, 10, 220, 110};
    const Ink ink =
        FindInk(CanvasWithText("Centre", rect, TextLayout::SingleLineCentered, BlackFont(14)));
    ASSERT_GT(ink.count, 20);
    const int centreX = (ink.box.left + ink.box.right) / 2;
    const int centreY = (ink.box.top + ink.box.bottom) / 2;
    EXPECT_NEAR(centreX, 120, 3);
    EXPECT_NEAR(centreY, 60, 4);
}

TEST(CanvasDrawText, SingleLineIgnoresLineBreaks) {
    const Rect rect{0, 0, 240, 120};
    const Ink ink = FindInk(
        CanvasWithText("One\r\nTwo\r\nThree", rect, TextLayout::SingleLineCentered, BlackFont(9)));
    ASSERT_GT(ink.count, 20);
    EXPECT_LT(ink.box.bottom - ink.box.top, 16);  // one line of a 12-pixel font
}

TEST(CanvasDrawText, WrappedTextStartsAtTheTop) {
    const Rect rect{20, 10, 220, 110};
    const Ink left = FindInk(CanvasWithText("Top", rect, TextLayout::WrappedLeft, BlackFont(14)));
    ASSERT_GT(left.count, 20);
    EXPECT_LT(left.box.top, rect.top + 8);
    EXPECT_LT(left.box.left, rect.left + 4);

    const Ink centred =
        FindInk(CanvasWithText("Top", rect, TextLayout::WrappedCentered, BlackFont(14)));
    ASSERT_GT(centred.count, 20);
    EXPECT_LT(centred.box.top, rect.top + 8);
    EXPECT_NEAR((centred.box.left + centred.box.right) / 2, 120, 3);
}

TEST(CanvasDrawText, WrappedTextFollowsItsOwnLineBreaksAndBreaksBetweenWords) {
    const Rect rect{10, 0, 230, 120};
    const Ink oneLine =
        FindInk(CanvasWithText("alpha beta", rect, TextLayout::WrappedLeft, BlackFont(9)));
    const Ink twoLines =
        FindInk(CanvasWithText("alpha\r\nbeta", rect, TextLayout::WrappedLeft, BlackFont(9)));
    const Ink narrow = FindInk(
        CanvasWithText("alpha beta", {10, 0, 60, 120}, TextLayout::WrappedLeft, BlackFont(9)));
    const int lineHeight = oneLine.box.bottom - oneLine.box.top;
    EXPECT_GT(twoLines.box.bottom - twoLines.box.top, lineHeight + 8);
    EXPECT_GT(narrow.box.bottom - narrow.box.top, lineHeight + 8);
}

// A word wider than the rectangle is not split across lines: it stays on its line and is clipped
// at the rectangle's edge, as DrawTextExW does.
TEST(CanvasDrawText, WordWiderThanTheRectangleIsClippedNotSplit) {
    const Rect narrow{10, 10, 80, 120};
    std::vector<std::string> words = {"Supercalifragilisticexpialidocious"};
#ifndef _WIN32
    // Wine's DrawTextExW splits an address at its punctuation, so this case is Linux's alone.
    words.push_back("http://www.example.com/notice/longpath.html");
#endif
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        const Ink line =
            FindInk(CanvasWithText("Top", narrow, TextLayout::WrappedLeft, BlackFont(9)));
        const Ink ink =
            FindInk(CanvasWithText(word, narrow, TextLayout::WrappedLeft, BlackFont(9)));
        ASSERT_GT(ink.count, 50);
        EXPECT_LE(ink.box.bottom - ink.box.top, line.box.bottom - line.box.top + 4);  // one line
        EXPECT_GE(ink.box.right, narrow.right - 3);  // up to the edge, clipped there
        EXPECT_LE(ink.box.right, narrow.right);
    }
}

TEST(CanvasDrawText, ChineseRendersAndBreaksBetweenCharacters) {
    const std::string text = "网吧公告：今日上网八折优惠欢迎光临";  // no blanks anywhere
    const Rect wide{0, 0, 240, 120};
    const Rect narrow{10, 10, 80, 120};
    const Ink oneLine = FindInk(CanvasWithText(text, wide, TextLayout::WrappedLeft, BlackFont(9)));
    ASSERT_GT(oneLine.count, 100);
    const Ink wrapped =
        FindInk(CanvasWithText(text, narrow, TextLayout::WrappedLeft, BlackFont(9)));
    ASSERT_GT(wrapped.count, 100);
    // 17 characters of about 12 pixels do not fit 70 pixels: several lines, each nearly full.
    EXPECT_GE(wrapped.box.bottom - wrapped.box.top, 3 * 12);
    EXPECT_GT(wrapped.box.right - wrapped.box.left, 50);
    EXPECT_LE(wrapped.box.right, narrow.right);
}

// "&" is a character like any other: a café named "A&B网吧" keeps it, and "&&" stays two. Each
// pair differs by one ampersand, which must take pixels of its own.
TEST(CanvasDrawText, AmpersandsAreDrawnAsThemselves) {
    const Rect rect{0, 0, 240, 120};
    const std::pair<std::string, std::string> oneMoreAmpersand[] = {
        {"A&B网吧", "AB网吧"},
        {"Tom&&Jerry", "Tom&Jerry"},
        {"&&", "&"},
    };
    for (const TextLayout layout : kLayouts) {
        for (const auto& [longer, shorter] : oneMoreAmpersand) {
            SCOPED_TRACE(longer + " " + std::to_string(static_cast<unsigned>(layout)));
            const Ink with = FindInk(CanvasWithText(longer, rect, layout, BlackFont(14)));
            const Ink without = FindInk(CanvasWithText(shorter, rect, layout, BlackFont(14)));
            ASSERT_GT(with.count, 0);
            ASSERT_GT(without.count, 0);
            EXPECT_GT(with.box.right - with.box.left, without.box.right - without.box.left + 4);
        }
    }
}

// What shows of a text that runs far past its rectangle does not depend on how far it runs: a
// text of a few KiB and the same text followed by megabytes draw the same pixels.
TEST(CanvasDrawText, ALongTextDrawsWhatItsStartDraws) {
    std::string unbroken;  // one line of Chinese without a blank
    while (unbroken.size() < 3500) unbroken += "网吧公告：今日上网八折优惠欢迎光临";
    std::string shortLines;
    for (int i = 0; shortLines.size() < 3500; ++i)
        shortLines += "line " + std::to_string(i) + "\r\n";
    std::string longWords;
    while (longWords.size() < 3500)
        longWords += "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW mixed 中文 words ";
    const Rect rect{10, 10, 280, 185};
    for (const std::string& start : {unbroken, shortLines, longWords}) {
        std::string whole = start;
        while (whole.size() < 2'000'000) whole += start;
        for (const TextLayout layout : {TextLayout::WrappedCentered, TextLayout::WrappedLeft}) {
            SCOPED_TRACE(start.substr(0, 12) + " " + std::to_string(static_cast<unsigned>(layout)));
            Canvas shortCanvas(300, 200);
            shortCanvas.CurrentFont() = BlackFont(9);
            shortCanvas.DrawText(start, rect, layout);
            Canvas longCanvas(300, 200);
            longCanvas.CurrentFont() = BlackFont(9);
            longCanvas.DrawText(whole, rect, layout);
            ASSERT_GT(FindInk(shortCanvas).count, 300);
            int differing = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 300; ++x) {
                    if (!(shortCanvas.PixelAt(x, y) == longCanvas.PixelAt(x, y))) ++differing;
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST(CanvasDrawText, BoldIsWiderThanRegular) {
    const Rect rect{0, 0, 240, 120};
    const std::string text = "mivo 0105";
    const Ink regular =
        FindInk(CanvasWithText(text, rect, TextLayout::SingleLineCentered, BlackFont(14, false)));
    const Ink bold =
        FindInk(CanvasWithText(text, rect, TextLayout::SingleLineCentered, BlackFont(14, true)));
    EXPECT_GT(bold.box.right - bold.box.left, regular.box.right - regular.box.left);
    EXPECT_GT(bold.count, regular.count);
}

TEST(CanvasDrawText, SizeIsInPointsAtNinetySixDpi) {
    const Rect rect{0, 0, 240, 120};
    // A capital with neither ascender overshoot nor descender: about 0.73 em high.
    const Ink nine =
        FindInk(CanvasWithText("H", rect, TextLayout::SingleLineCentered, BlackFont(9)));
    const Ink fourteen =
        FindInk(CanvasWithText("H", rect, TextLayout::SingleLineCentered, BlackFont(14)));
    const int nineHeight = nine.box.bottom - nine.box.top;
    const int fourteenHeight = fourteen.box.bottom - fourteen.box.top;
    EXPECT_NEAR(nineHeight, 12 * 0.73, 2);
    EXPECT_NEAR(fourteenHeight, 19 * 0.73, 2);
}

TEST(CanvasDrawText, ColourComesFromTheFont) {
    Canvas canvas(100, 40);
    canvas.CurrentFont() = Font{{}, 14, true, {0, 128, 0}};
    canvas.DrawText("IIII", {0, 0, 100, 40}, TextLayout::SingleLineCentered);
    const std::vector<Color> pixels = AllPixels(canvas);
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](Color c) {
        return c == Color{0, 128, 0};
    }));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Color c) {
        return c.green >= c.red && c.green >= c.blue;  // green ink blended onto white
    }));
}

TEST(CanvasDrawText, FaceFollowsTheFontWhenInstalledElseTheDefault) {
    const Rect rect{0, 0, 240, 120};
    const std::string text = "Face Ag 123";
    const auto render = [&](std::string face) {
        return AllPixels(
            CanvasWithText(text, rect, TextLayout::SingleLineCentered, BlackFont(14, false, face)));
    };
    const std::vector<Color> byDefault = render("");
    EXPECT_EQ(render("No Such Face Anywhere"), byDefault);
    EXPECT_NE(render("DejaVu Serif"), byDefault);
}

// Texts kept from one canvas for the next draw as they were laid out: in another colour, in part
// off the canvas, and a new text in a kept text's place is laid out anew.
TEST(CanvasKeptTexts, TheNextCanvasDrawsTheSameTextsAsLaidOut) {
    const TempDir dir;
    const auto file = dir / "cache" / "texts.kept";  // its folder is made
    struct Text {
        std::string text;
        Rect rect;
        TextLayout layout;
        Font font;
    };
    const std::vector<Text> first = {
        {"网吧 PC-07", {0, 0, 240, 30}, TextLayout::SingleLineCentered, BlackFont(14, true)},
        {"上网请出示身份证，谢谢合作 Ag",
         {10, 30, 130, 120},
         TextLayout::WrappedCentered,
         Font{{}, 12, false, {200, 30, 30}}},
        {"Cut at the edge", {180, 60, 300, 90}, TextLayout::WrappedLeft, BlackFont(12)},
    };
    const auto draw = [](const std::vector<Text>& texts, const std::filesystem::path* kept) {
        Canvas canvas(240, 120);
        if (kept) canvas.KeepTextsIn(*kept);
        for (const Text& text : texts) {
            canvas.CurrentFont() = text.font;
            canvas.DrawText(text.text, text.rect, text.layout);
        }
        if (kept) canvas.StoreKeptTexts();
        return AllPixels(canvas);
    };
    const std::vector<Color> laidOut = draw(first, nullptr);
    EXPECT_EQ(draw(first, &file), laidOut) << "the canvas that keeps them";
    EXPECT_EQ(draw(first, &file), laidOut) << "the canvas that draws them kept";

    std::vector<Text> second = first;
    second[0].font.color = {0, 0, 255};
    second[1].text = "今日特价：可乐两元";
    const std::vector<Color> secondLaidOut = draw(second, nullptr);
    EXPECT_NE(secondLaidOut, laidOut);
    EXPECT_EQ(draw(second, &file), secondLaidOut) << "another colour, another text";
    EXPECT_EQ(draw(second, &file), secondLaidOut);
}

// A layer's picture loaded with its decoded pixels kept draws as the picture does, at the first
// run and the next, and a picture changed under its name is drawn as it is now.
TEST(PictureLoadKept, DrawsAsThePictureDoesAndFollowsAChangedFile) {
    TempDir dir;
    const auto kept = dir / "cache";
    const auto drawn = [](const Picture& picture) {
        Canvas canvas(40, 30);
        canvas.Draw(picture, 3, 2);
        return AllPixels(canvas);
    };
    const test::PixelSource first = [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 7), 200,
                    static_cast<std::uint8_t>(x * y % 256)};
    };
    const test::PixelSource second = [](int x, int y) {
        return Rgba{30, static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 11), 255};
    };
    for (const auto& [name, format] :
         {std::pair{"panel.png", Format::Png}, std::pair{"panel.bmp", Format::Bmp},
          std::pair{"panel.jpg", Format::Jpeg}}) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        WritePicture(path, format, 20, 15, first);
        const std::vector<Color> decoded = drawn(Picture::Load(path));
        EXPECT_EQ(drawn(Picture::LoadKept(path, kept)), decoded) << "the first run";
        EXPECT_EQ(drawn(Picture::LoadKept(path, kept)), decoded) << "the next";

        WritePicture(path, format, 20, 15, second);
        std::filesystem::last_write_time(
            path, std::filesystem::last_write_time(path) + std::chrono::hours(1));
        const std::vector<Color> changed = drawn(Picture::Load(path));
        EXPECT_NE(changed, decoded);
        EXPECT_EQ(drawn(Picture::LoadKept(path, kept)), changed);
        EXPECT_EQ(drawn(Picture::LoadKept(path, kept)), changed);
    }
    EXPECT_THROW(Picture::LoadKept(dir / "missing.png", kept), PictureError);
}

}  // namespace
}  // namespace mivo::platform
