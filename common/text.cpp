/*
 * Checks, converts, measures and cuts UTF-8 text, and carries paths across the same encoding.
 * DecodeAt holds the strict rules, and both IsValidUtf8 and Utf8ToUtf16 step through the text with
 * it. The measuring and cutting functions look at the kind of each byte without checking
 * sequences, so they expect text that is already valid. Functions that return a string_view point
 * into the caller's text, which must outlive the result.
 */
#include "common/text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace mivo {
namespace {

struct DecodedChar {
    char32_t codePoint;
    std::size_t length;
};

// Decodes the sequence at bytes[pos]; nullopt for anything that is not strict UTF-8.
std::optional<DecodedChar> DecodeAt(std::string_view bytes, std::size_t pos) {
    // The cast to unsigned matters: where char is signed, a byte from 0x80 up would compare as
    // negative. The caller ensures pos is inside the text.
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byteAt(pos);
    if (lead < 0x80) return DecodedChar{lead, 1};

    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, and F5 and above only code points past U+10FFFF,
    // so no range takes them; a stray continuation byte ends in the else as well.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + length > bytes.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byteAt(pos + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The lead byte can't rule out each overlong form: E0 80 80 passes the loop with code point 0,
    // below the 0x800 that three bytes are for.
    if (codePoint < minimum || codePoint > 0x10FFFF) return std::nullopt;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return std::nullopt;
    return DecodedChar{codePoint, length};
}

// Example: U+53F7 goes to the three-byte branch and gives E5 8F B7.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto decoded = DecodeAt(bytes, pos);
        if (!decoded) return false;
        pos += decoded->length;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto decoded = DecodeAt(utf8, pos);
        // What was converted so far is dropped, so a caller can't tell invalid text from empty
        // text by the result.
        if (!decoded) return {};
        const char32_t cp = decoded->codePoint;
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // Example: U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower
            // ten DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        pos += decoded->length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Enough for the worst case: a unit alone takes at most three bytes, and a surrogate pair
    // takes four for its two units.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (high || low) {
            // One unit is used up here, so what follows a lone high surrogate is still read as a
            // character of its own.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<std::uint8_t>(c);
        if ((byte & 0xC0) != 0x80) units += 1;  // a lead byte starts a character
        if (byte >= 0xF0) units += 1;           // a four-byte sequence is a surrogate pair
    }
    return units;
}

std::string_view Utf16Prefix(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++pos) {
        const auto byte = static_cast<std::uint8_t>(utf8[pos]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t width = byte >= 0xF0 ? 2 : 1;
        // A character that would fit by half is left out: one of two units with maxUnits 1 gives
        // "". Continuation bytes were skipped, so pos is at a lead byte.
        if (units + width > maxUnits) return utf8.substr(0, pos);
        units += width;
    }
    return utf8;
}

std::string_view Utf8PrefixOfBytes(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    // utf8[maxBytes] exists because the text is longer than that. Two three-byte characters cut to
    // 4 bytes: byte 4 continues the second one, so end goes back to 3.
    std::size_t end = maxBytes;
    // The byte after the cut continues a character: the cut goes before that character.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] != '\r' && text[pos] != '\n') continue;
        lines.push_back(text.substr(start, pos - start));
        // Steps over the LF of a CR LF so that it doesn't end a second, empty line: "a\r\n\nb"
        // gives "a", "" and "b".
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        start = pos + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    // Bytes outside A to Z pass unchanged, so UTF-8 text stays valid, and the locale plays no
    // part.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

std::string FileExtensionLower(const std::filesystem::path& path) {
    // The folders are taken off first, so a dot in a folder's name isn't mistaken for the
    // extension's.
    const std::string name = PathToUtf8(path.filename());
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string()
                                    : AsciiLower(std::string_view(name).substr(dot));
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // A path made from plain char would be read in the system's own narrow encoding on Windows;
    // char8_t marks the bytes as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace mivo
