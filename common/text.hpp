#pragma once
// Text in mivo is UTF-8 in std::string; it becomes UTF-16 only at the platform's edges.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// Strict UTF-8 check: no overlongs, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool IsValidUtf8(std::string_view bytes);

// Converts valid UTF-8 to UTF-16; invalid input gives an empty result.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Converts UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// The number of UTF-16 code units the UTF-8 text takes (the program's notion of "characters").
std::size_t Utf16Length(std::string_view utf8);

// The longest prefix of the UTF-8 text that takes at most maxUnits UTF-16 code units.
std::string_view Utf16Prefix(std::string_view utf8, std::size_t maxUnits);

// The text cut to at most maxBytes bytes where a character begins, not inside one.
std::string_view Utf8PrefixOfBytes(std::string_view utf8, std::size_t maxBytes);

// The lines of a text: CR LF, a lone CR and a lone LF each end a line (so LF CR is two breaks,
// with an empty line between them), and a break at the very end starts no further line.
std::vector<std::string_view> SplitLines(std::string_view text);

// ASCII-only case folding, enough for section, key and file-extension names.
// The text without the blanks and tabs around it (the form INI lines are written in).
std::string_view TrimBlanks(std::string_view text);

std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// A file name's extension as Windows sees it, lower-cased: from the name's last "." on, also when
// that dot starts the name (".png" has the extension ".png"); empty without a dot.
std::string FileExtensionLower(const std::filesystem::path& path);

// Paths from and to UTF-8 text, whatever the platform's native path encoding is.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace mivo
