/*
 * Classifies a file's bytes and converts between UTF-16 bytes and UTF-8. DetectTextEncoding runs
 * its tests from the surest to the weakest and changes nothing; MarkLength then tells how many
 * leading bytes to skip, which the decoders don't do themselves. Both decoders share DecodeUtf16
 * and differ only in byte order.
 */
#include "common/text_encoding.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace mivo {
namespace {

bool HasZeroBytesMostlyAtOddOffsets(std::string_view bytes) {
    std::size_t atOdd = 0;
    std::size_t atEven = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // "Hi" in UTF-16LE is 48 00 69 00: two zeros at odd offsets, none at even ones. A tie, as
        // in a text without zeros, is not UTF-16.
        if (bytes[i] == '\0') ++(i % 2 == 1 ? atOdd : atEven);
    }
    return atOdd > atEven;
}

bool HasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 2D 4E make 0x4E2D in little-endian order and 0x2D4E in big-endian.
        units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return Utf16ToUtf8(units);
}

}  // namespace

TextEncoding DetectTextEncoding(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) return TextEncoding::Utf8WithMark;
    if (bytes.starts_with(kUtf16LeMark)) return TextEncoding::Utf16LeWithMark;
    if (bytes.starts_with(kUtf16BeMark)) return TextEncoding::Utf16BeWithMark;
    // Must precede the UTF-8 test: zero is a valid UTF-8 byte, so UTF-16LE text could pass for
    // UTF-8 or ANSI.
    if (HasZeroBytesMostlyAtOddOffsets(bytes)) return TextEncoding::Utf16LeWithoutMark;
    if (HasNonAscii(bytes) && IsValidUtf8(bytes)) return TextEncoding::Utf8WithoutMark;
    return TextEncoding::Ansi;
}

std::size_t MarkLength(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8WithMark:
            return kUtf8Mark.size();
        case TextEncoding::Utf16LeWithMark:
            return kUtf16LeMark.size();
        case TextEncoding::Utf16BeWithMark:
            return kUtf16BeMark.size();
        case TextEncoding::Utf16LeWithoutMark:
        case TextEncoding::Utf8WithoutMark:
        case TextEncoding::Ansi:
            break;
    }
    return 0;
}

std::string DecodeUtf16Le(std::string_view bytes) { return DecodeUtf16(bytes, false); }

std::string DecodeUtf16Be(std::string_view bytes) { return DecodeUtf16(bytes, true); }

std::string EncodeUtf16Le(std::string_view utf8) {
    std::string bytes;
    const std::u16string units = Utf8ToUtf16(utf8);
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        // Low byte first, the order DecodeUtf16Le reads back.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace mivo
