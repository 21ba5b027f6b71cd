#pragma once
// Profile (INI) files: the settings file and the weather file.
// Windows uses the system's private-profile functions; Linux has its own reader and writer with
// the same observable behaviour: section and key names match without regard to case, a new key
// goes to the end of its section, an existing key is replaced in place, everything else is kept,
// and a value reads back as at most its first 2047 characters.
// Files made by other tools: UTF-16LE with or without its byte-order mark, UTF-8 with or without
// one, and (Windows) the ANSI code page are read. On Windows a UTF-8 file, or UTF-16LE without
// the mark, is turned into UTF-16LE with the mark before the system's functions first touch it
// (they would misread it); on Linux UTF-16LE gets its mark when a key is written.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace mivo::platform {

class ProfileFile {
  public:
    explicit ProfileFile(std::filesystem::path path);

    // The value of the key, or defaultValue when the file, the section or the key is missing.
    // A key that is present with an empty value reads as empty text.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Creates the file and the section when needed. Throws MivoError
    // "Unable to write to <full path>" when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    // Writes the keys in order, as one WriteString after another would. Linux: in one replacement
    // of the file, none when the file would not change (every replacement is flushed to the
    // disk, which is what a logon on a slow disk waits for). The same errors as WriteString.
    void WriteStrings(std::string_view section, std::span<const Entry> entries);

    // The section's keys replaced by these, in order: a key of the section not among them is
    // gone. The same errors as WriteString.
    void WriteSection(std::string_view section, std::span<const Entry> entries);

    const std::filesystem::path& Path() const { return path_; }

    static constexpr std::size_t kMaxValueLength = 2047;

  private:
    std::filesystem::path path_;
};

}  // namespace mivo::platform
