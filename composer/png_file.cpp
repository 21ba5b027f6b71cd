/*
 * Writes 32-bit pixel rows as a PNG without compressing them. WritePng sends the signature and the
 * IHDR chunk, then passes one filtered row at a time to a StoredDeflate, which gathers bytes into
 * blocks and emits them as IDAT chunks; IEND closes the file. The stream's constructor, Add calls
 * and Finish must come in that order, because they write the start, the body and the checksum of
 * one zlib stream.
 */
#include "composer/png_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace mivo::composer {
namespace {

// Remainders for the 256 byte values under the reflected CRC-32 polynomial, built on first use.
// They let Crc take a whole byte per step rather than eight single bits.
const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

// Takes and returns the raw running value, without the inversion at either end, so calls can be
// chained over several pieces.
std::uint32_t Crc(std::uint32_t crc, std::string_view bytes) {
    for (const char b : bytes)
        crc = CrcTable()[(crc ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (crc >> 8);
    return crc;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// One chunk: length, type and data, CRC over type and data.
void SinkChunk(const platform::ByteSink& sink, std::string_view type, std::string_view data) {
    std::string head;
    PutBigEndian(head, static_cast<std::uint32_t>(data.size()));
    head += type;
    sink(head);
    sink(data);
    std::string tail;
    PutBigEndian(tail, Crc(Crc(0xFFFFFFFFu, type), data) ^ 0xFFFFFFFFu);
    sink(tail);
}

// The zlib stream of the rows, cut into stored blocks of at most 65535 bytes, written out as IDAT
// chunks of one block each.
class StoredDeflate {
  public:
    explicit StoredDeflate(const platform::ByteSink& sink) : sink_(sink) {
        // CMF/FLG of a zlib stream with a 32K window and no dictionary.
        SinkChunk(sink_, "IDAT", std::string("\x78\x01", 2));
    }
    void Add(std::string_view bytes) {
        for (const char b : bytes) {
            // The Adler-32 sums cover the raw row bytes, so they are taken before the loop below
            // consumes the view. Both stay under 65521 and fit the 16-bit halves that Finish
            // joins.
            a_ = (a_ + static_cast<std::uint8_t>(b)) % 65521;
            b_ = (b_ + a_) % 65521;
        }
        while (!bytes.empty()) {
            const std::size_t room = kBlock - pending_.size();
            const std::size_t take = std::min(room, bytes.size());
            pending_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (pending_.size() == kBlock) Flush(false);
        }
    }
    void Finish() {
        // Even with nothing pending this emits a block, since the last one must carry the final
        // flag; a length of zero is allowed.
        Flush(true);
        std::string adler;
        PutBigEndian(adler, (b_ << 16) | a_);
        SinkChunk(sink_, "IDAT", adler);
    }

  private:
    static constexpr std::size_t kBlock = 65535;
    void Flush(bool last) {
        std::string block;
        block += static_cast<char>(last ? 1 : 0);
        const auto length = static_cast<std::uint16_t>(pending_.size());
        // Stored blocks give the length low byte first, then its complement: 300 is written as 2C
        // 01 D3 FE.
        block += static_cast<char>(length & 0xFF);
        block += static_cast<char>(length >> 8);
        block += static_cast<char>(~length & 0xFF);
        block += static_cast<char>((~length >> 8) & 0xFF);
        block += pending_;
        SinkChunk(sink_, "IDAT", block);
        pending_.clear();
    }
    const platform::ByteSink& sink_;
    std::string pending_;
    std::uint32_t a_ = 1;
    std::uint32_t b_ = 0;
};

}  // namespace

void WritePng(const PixelRows& pixels, const platform::ByteSink& sink) {
    sink(std::string_view("\x89PNG\r\n\x1a\n", 8));
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(pixels.width));
    PutBigEndian(header, static_cast<std::uint32_t>(pixels.height));
    header +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filter 0, no interlace
    SinkChunk(sink, "IHDR", header);
    StoredDeflate data(sink);
    std::string row;
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* in = pixels.rows + static_cast<std::size_t>(y) * pixels.stride;
        row.assign(1, '\0');
        for (int x = 0; x < pixels.width; ++x, in += 4) {
            // Pixels lie in memory as blue, green, red and a fourth byte that is dropped.
            row += static_cast<char>(in[2]);
            row += static_cast<char>(in[1]);
            row += static_cast<char>(in[0]);
        }
        data.Add(row);
    }
    data.Finish();
    SinkChunk(sink, "IEND", {});
}

}  // namespace mivo::composer
