/*
 * Works out from raw header bytes, without a decoder, how large a picture claims to be, and throws
 * when that is over the budget or a BMP's header fields contradict its file.
 * CheckPictureBeforeDecoding drives the rest: ClaimedPictureSize picks a parser by extension,
 * FitsPictureBudget judges the result, and BmpHeaderIsSane follows for BMPs. A parser that can't
 * follow a header returns nothing, which counts as passing the size check. The functions share no
 * state.
 */
#include "platform/canvas_picture_budget.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/error.hpp"
#include "platform/canvas.hpp"
#include "platform/canvas_picture_error.hpp"

namespace mivo::platform {
namespace {

// The caller must have checked that at + size lies within bytes. Up to four bytes stay
// non-negative in the 64-bit result.
std::int64_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::int64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// Takes sizes 2 and 4 only, and the caller checks the bounds. The bytes are gathered unsigned and
// then narrowed to carry the sign: four bytes of 0xFF give -1.
std::int64_t LittleEndianSigned(std::span<const std::uint8_t> bytes, std::size_t at,
                                std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
    if (size == 2) return static_cast<std::int16_t>(value);
    return static_cast<std::int32_t>(value);
}

std::optional<ClaimedSize> PngSize(std::span<const std::uint8_t> bytes) {
    // The signature, then the IHDR chunk: length, type, width and height.
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Height ends at byte 24. The length test comes first because std::equal reads eight bytes
    // unchecked.
    if (bytes.size() < 24 ||
        !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
        return std::nullopt;
    }
    return ClaimedSize{BigEndian(bytes, 16, 4), BigEndian(bytes, 20, 4)};
}

std::optional<ClaimedSize> BmpSize(std::span<const std::uint8_t> bytes) {
    // The file header (14 bytes), then an info header that starts with its own size: 12 bytes
    // for the old core header with 16-bit sizes, 40 or more with 32-bit ones.
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    // With two-byte fields the height is at 20, with four-byte fields at 22.
    const std::size_t field = LittleEndianSigned(bytes, 14, 4) == 12 ? 2 : 4;
    const std::int64_t width = LittleEndianSigned(bytes, 18, field);
    const std::int64_t height = LittleEndianSigned(bytes, 18 + field, field);
    // A negative height marks rows stored top-down. Negating in 64 bits keeps -2147483648 from
    // overflowing.
    return ClaimedSize{width < 0 ? -width : width, height < 0 ? -height : height};
}

// The first frame header (SOF0 to SOF15, which are not DHT, JPG or DAC) among the markers.
std::optional<ClaimedSize> JpegSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    // Four bytes cover the marker and its length, the most read before a frame is recognised.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const auto length = static_cast<std::size_t>(BigEndian(bytes, at + 2, 2));
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Height is at offsets 5 and 6, width at 7 and 8, hence nine bytes.
            if (at + 9 > bytes.size()) return std::nullopt;
            return ClaimedSize{BigEndian(bytes, at + 7, 2), BigEndian(bytes, at + 5, 2)};
        }
        if (marker == 0xDA || length < 2) return std::nullopt;  // scan data before any frame
        // The length counts its own two bytes but not the marker's: from 2, a length of 16 leads
        // to 20.
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

bool BmpHeaderIsSane(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    if (head.size() < 18) return true;
    // Unsigned again, so an offset of 0xFFFFFFFF is 4294967295 and not -1.
    const auto pixelsAt = static_cast<std::uint32_t>(LittleEndianSigned(head, 10, 4));
    if (pixelsAt > fileSize) return false;
    const auto headerSize = static_cast<std::uint32_t>(LittleEndianSigned(head, 14, 4));
    constexpr std::uint32_t kLargestKnownHeader = 124;  // BITMAPV5HEADER
    if (headerSize < 12 || headerSize > kLargestKnownHeader) return false;
    constexpr std::size_t kColoursUsed = 46;  // BITMAPINFOHEADER and its successors
    if (headerSize < 40 || head.size() < kColoursUsed + 4) return true;
    const auto colours = static_cast<std::uint32_t>(LittleEndianSigned(head, kColoursUsed, 4));
    // The 64-bit factor prevents wrapping: 0x40000000 colours times 4 would be 0 in 32 bits. A
    // 40-byte header with 256 colours needs 1078 bytes.
    return 14 + headerSize + std::uint64_t{4} * colours <= fileSize;
}

std::optional<ClaimedSize> ClaimedPictureSize(std::span<const std::uint8_t> head,
                                              std::string_view extension) {
    if (extension == ".png") return PngSize(head);
    if (extension == ".bmp") return BmpSize(head);
    if (extension == ".jpg") return JpegSize(head);
    return std::nullopt;
}

bool FitsPictureBudget(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0) return false;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Dividing the budget avoids multiplying the pixel count, which could overflow. The limit is
    // 67108864 pixels: 8192 x 8192 passes, 8193 x 8192 doesn't.
    return pixels <= kPictureMemoryBudget / 4;
}

void ThrowPictureTooLarge(const std::string& name, std::int64_t width, std::int64_t height) {
    throw PictureError("The picture \"" + name + "\" is too large: " + std::to_string(width) +
                       " x " + std::to_string(height));
}

void CheckPictureBeforeDecoding(std::span<const std::uint8_t> head,
                                std::optional<std::uint64_t> fileSize, std::string_view extension,
                                const std::string& name) {
    const std::optional<ClaimedSize> claimed = ClaimedPictureSize(head, extension);
    if (claimed && !FitsPictureBudget(claimed->width, claimed->height)) {
        ThrowPictureTooLarge(name, claimed->width, claimed->height);
    }
    if (extension == ".bmp" && fileSize && !BmpHeaderIsSane(head, *fileSize)) {
        ThrowUnreadablePicture(name, "the BMP header is damaged");
    }
}

}  // namespace mivo::platform
