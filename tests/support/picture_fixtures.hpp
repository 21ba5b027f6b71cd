#pragma once
// Small pictures the graphics tests make themselves: PNG and BMP bytes written here, JPEG files
// through the platform's own encoder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace mivo::test {

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

using PixelSource = std::function<Rgba(int x, int y)>;

inline PixelSource Solid(Rgba colour) {
    return [colour](int, int) { return colour; };
}

// An 8-bit RGBA PNG (uncompressed deflate blocks).
std::string PngBytes(int width, int height, const PixelSource& pixels);

// A 24-bit bottom-up BMP; alpha is ignored.
std::string BmpBytes(int width, int height, const PixelSource& pixels);

// A JPEG file at the encoder's best quality; alpha is ignored.
void WriteJpeg(const std::filesystem::path& path, int width, int height, const PixelSource& pixels);

}  // namespace mivo::test
