#pragma once
// The text of a profile (INI) file, read and changed the way the Windows profile functions do it:
// section and key names match without regard to ASCII case, blanks around names and values are
// dropped, one pair of matching quotes around a value is dropped, the first of several equal keys
// counts, a new key goes after the last non-blank line of its section, a new section goes to the
// end, and an existing key is replaced in place. Every line that is not changed keeps its bytes,
// line end included: what another tool wrote there (a character that does not convert, an odd
// last byte of a UTF-16 file) survives a write of some other key.
// Portable: the Linux profile backend is built on it; the Windows one uses the system's functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::platform {

// How the lines of a profile file are stored, after its byte-order mark if it has one.
enum class IniEncoding {
    Utf8,     // also bytes that are not valid UTF-8, which are kept as they are
    Utf16Le,  // two bytes per code unit
};

class IniText {
  public:
    IniText() = default;
    // A file's bytes without its byte-order mark; CR LF, a lone CR and a lone LF each end a line.
    explicit IniText(std::string_view bytes, IniEncoding encoding = IniEncoding::Utf8);

    // The key's value as UTF-8, whole; nothing when the section or the key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Sets the key (UTF-8), adding it (and its section) when missing.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    // Removes the section's keys (its header and blank lines stay); nothing when it is missing.
    void ClearSection(std::string_view section);

    // The file's bytes without a mark: unchanged lines as they were read; a changed line keeps
    // its line end; new lines end like the file's first line (CR LF in a file without one).
    std::string Bytes() const;

  private:
    struct Line {
        std::string text;     // UTF-8, to find sections and keys in
        std::string content;  // the line's bytes in the file's encoding
        std::string end;      // its line end in the file's encoding; empty for an unended last line
    };
    struct SectionRange {
        std::size_t first;  // the first line after the section's header
        std::size_t last;   // the next section's header, or the end
    };
    std::optional<SectionRange> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(SectionRange range, std::string_view key) const;
    Line NewLine(std::string text) const;
    void Insert(std::size_t at, std::string text);

    IniEncoding encoding_ = IniEncoding::Utf8;
    std::vector<Line> lines_;
    std::string lineEnd_;  // the file's first line end; empty when it has none
    std::string tail_;     // an odd last byte of a UTF-16 file, kept at the very end
};

// The bytes of a profile file in the form the Windows profile functions read and write whole:
// UTF-16LE with its mark. Nothing when the file is in that form already, or in the ANSI code page
// (no mark, not UTF-8 beyond ASCII), which they read as well. UTF-16LE without the mark gets it;
// UTF-8, with or without a mark, is converted. Every line stays as it was.
std::optional<std::string> InProfileFunctionsForm(std::string_view bytes);

}  // namespace mivo::platform
