#pragma once
// How a text file made by another tool is encoded: the one detection behind the notice texts and
// the profile files, and the UTF-16 conversions they need.

#include <cstddef>
#include <string>
#include <string_view>

namespace mivo {

enum class TextEncoding {
    Utf8WithMark,
    Utf16LeWithMark,
    Utf16BeWithMark,
    // UTF-16LE written by a tool that leaves the mark out.
    Utf16LeWithoutMark,
    // Valid UTF-8 holding at least one non-ASCII character, without a mark: what Notepad saves
    // since Windows 10 1903.
    Utf8WithoutMark,
    // Anything else: plain ASCII, or text in the system's ANSI code page (GBK on a Chinese system).
    Ansi,
};

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// A byte-order mark decides. Without one, zero bytes that stand mostly at odd offsets are
// UTF-16LE: text in UTF-8 or an ANSI code page holds no zero bytes, while UTF-16LE has one in
// every ASCII character's second byte.
TextEncoding DetectTextEncoding(std::string_view bytes);

// The length of the byte-order mark the encoding begins with (0 for those without one).
std::size_t MarkLength(TextEncoding encoding);

// UTF-16 bytes to UTF-8; a lone surrogate becomes U+FFFD and an odd last byte is left out.
std::string DecodeUtf16Le(std::string_view bytes);
std::string DecodeUtf16Be(std::string_view bytes);

// UTF-8 text as UTF-16LE bytes, without a mark; invalid UTF-8 gives nothing.
std::string EncodeUtf16Le(std::string_view utf8);

}  // namespace mivo
