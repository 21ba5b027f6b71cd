#pragma once
// The text of a profile (INI) file, read and changed the way the Windows profile functions do it:
// section and key names match without regard to ASCII case, blanks around names and values are
// dropped, one pair of matching quotes around a value is dropped, the first of several equal keys
// counts, a new key goes after the last non-blank line of its section, a new section goes to the
// end, and an existing key is replaced in place. Everything else is kept as it was.
// Portable: the Linux profile backend is built on it; the Windows one uses the system's functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::platform {

class IniText {
  public:
    IniText() = default;
    // UTF-8 text; CR LF, a lone CR and a lone LF each end a line.
    explicit IniText(std::string_view text);

    // The key's value, whole; nothing when the section or the key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    // Sets the key, adding it (and its section) when missing.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    // Every line, each ended by CR LF.
    std::string Text() const;

  private:
    struct SectionRange {
        std::size_t first;  // the first line after the section's header
        std::size_t last;   // the next section's header, or the end
    };
    std::optional<SectionRange> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(SectionRange range, std::string_view key) const;

    std::vector<std::string> lines_;
};

}  // namespace mivo::platform
