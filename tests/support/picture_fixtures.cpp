/*
 * Builds PNG and BMP files byte by byte in memory from a function that gives the colour of each
 * pixel, with no image library. PngBytes gathers the rows, wraps them with StoredZlib and frames
 * each part with AppendChunk, which adds length and checksum; BmpBytes writes its headers and rows
 * directly. Multi-byte numbers are big-endian in PNG but little-endian in BMP and in deflate block
 * lengths, hence the two append helpers.
 */
#include "tests/support/picture_fixtures.hpp"

#include <array>

namespace mivo::test {
namespace {

void AppendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Crc32(std::string_view bytes) {
    // Built on the first call and shared by later ones: entry n is byte n after eight shift steps,
    // so the loop below needs one lookup a byte.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(std::string_view bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char byte : bytes) {
        // Both sums are reduced at each byte, so they stay below 65521 and cannot overflow. The
        // single byte "a" (97) gives a = 98 and b = 98, so 0x00620062.
        a = (a + static_cast<std::uint8_t>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void AppendChunk(std::string& png, std::string_view type, std::string_view data) {
    AppendBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers type and data, while the length counts the data alone.
    const std::string typed = std::string(type) + std::string(data);
    png += typed;
    AppendBigEndian32(png, Crc32(typed));
}

// zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(std::string_view raw) {
    std::string out = "\x78\x01";
    std::size_t offset = 0;
    // A stored block holds at most 65535 bytes: 70000 become 65535 and 4465, the second marked
    // last. The body runs at least once, so empty input still gets its final block.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        AppendLittleEndian(out, static_cast<std::uint32_t>(length), 2);
        AppendLittleEndian(out, static_cast<std::uint32_t>(~length & 0xFFFF), 2);
        out.append(raw.substr(offset, length));
        offset += length;
    } while (offset < raw.size());
    AppendBigEndian32(out, Adler32(raw));
    return out;
}

}  // namespace

std::string PngBytes(int width, int height, const PixelSource& pixels) {
    std::string header;
    AppendBigEndian32(header, static_cast<std::uint32_t>(width));
    AppendBigEndian32(header, static_cast<std::uint32_t>(height));
    // The length is given because the zero bytes would end a plain C string.
    header +=
        std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter type None
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixels(x, y);
            raw += {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue),
                    static_cast<char>(p.alpha)};
        }
    }
    std::string png = "\x89PNG\r\n\x1A\n";
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", StoredZlib(raw));
    AppendChunk(png, "IEND", "");
    return png;
}

std::string BmpBytes(int width, int height, const PixelSource& pixels) {
    // Rows are padded to a multiple of 4 bytes: width 5 gives 18 / 4 * 4 = 16 for 15 bytes of
    // pixels.
    const int rowBytes = (3 * width + 3) / 4 * 4;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rowBytes * height);
    std::string bmp = "BM";
    AppendLittleEndian(bmp, 14 + 40 + pixelBytes, 4);
    AppendLittleEndian(bmp, 0, 4);
    AppendLittleEndian(bmp, 14 + 40, 4);
    AppendLittleEndian(bmp, 40, 4);
    AppendLittleEndian(bmp, static_cast<std::uint32_t>(width), 4);
    AppendLittleEndian(bmp, static_cast<std::uint32_t>(height), 4);
    AppendLittleEndian(bmp, 1, 2);   // planes
    AppendLittleEndian(bmp, 24, 2);  // bits per pixel
    AppendLittleEndian(bmp, 0, 4);   // BI_RGB
    AppendLittleEndian(bmp, pixelBytes, 4);
    AppendLittleEndian(bmp, 2835, 4);
    AppendLittleEndian(bmp, 2835, 4);
    AppendLittleEndian(bmp, 0, 4);
    AppendLittleEndian(bmp, 0, 4);
    // A positive height in the header means the bottom row is stored first.
    for (int y = height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixels(x, y);
            row +=
                {static_cast<char>(p.blue), static_cast<char>(p.green), static_cast<char>(p.red)};
        }
        row.resize(static_cast<std::size_t>(rowBytes), '\0');
        bmp += row;
    }
    return bmp;
}

}  // namespace mivo::test
