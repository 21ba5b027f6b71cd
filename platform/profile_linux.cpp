#include "platform/profile.hpp"

#include <optional>

#include "common/error.hpp"
#include "common/text.hpp"
#include "common/text_encoding.hpp"
#include "platform/ansi_text.hpp"
#include "platform/profile_ini_text.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {
namespace {

// A profile file's lines, kept with the byte-order mark they are written back with; a file in
// the ANSI code page of a Chinese Windows (GBK) is read as UTF-8 and written back in GBK.
struct ProfileText {
    std::string_view mark;
    IniText ini;
    bool ansi = false;
};

// Whether something other than a folder stands under the name: a file, a link, a FIFO. (A folder
// can't be written over anyway, and fails as an unwritable place does.)
bool FileNameIsTaken(const std::filesystem::path& path) {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(path, error).type();
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::directory;
}

// Profile files live in the data folder. Anything there that is not a regular file readable by
// this run (a folder, a FIFO, a link a customer planted, another user's private file) reads like
// a missing file, and is never written over: see WriteStrings.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         std::error_code& error) {
    std::string bytes;
    error = ReadWholeFile(path, bytes, FilePlace::DataFolder);
    if (error) return std::nullopt;
    return bytes;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
    std::error_code ignored;
    return ReadFileBytes(path, ignored);
}

// UTF-16LE without a mark (as some editors and scripts write it) is read as UTF-16LE and gets its
// mark when written. Without a UTF-16LE or UTF-8 mark the lines are UTF-8 as they stand.
ProfileText Decode(std::string_view bytes) {
    switch (DetectTextEncoding(bytes)) {
        case TextEncoding::Utf16LeWithMark:
            return {kUtf16LeMark, IniText(bytes.substr(kUtf16LeMark.size()), IniEncoding::Utf16Le)};
        case TextEncoding::Utf16LeWithoutMark:
            return {kUtf16LeMark, IniText(bytes, IniEncoding::Utf16Le)};
        case TextEncoding::Utf8WithMark:
            return {kUtf8Mark, IniText(bytes.substr(kUtf8Mark.size()))};
        case TextEncoding::Ansi:
            // Plain ASCII reads the same either way and stays UTF-8 for the keys added to it.
            if (!IsValidUtf8(bytes)) return {{}, IniText(DecodeAnsiText(bytes)), true};
            break;
        case TextEncoding::Utf16BeWithMark:
        case TextEncoding::Utf8WithoutMark:
            break;
    }
    return {{}, IniText(bytes)};
}

std::optional<ProfileText> Load(const std::filesystem::path& path) {
    const auto bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return Decode(*bytes);
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::filesystem::absolute(path)) {}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const auto profile = Load(path_);
    const std::string value = (profile ? profile->ini.Read(section, key) : std::nullopt)
                                  .value_or(std::string(defaultValue));
    return std::string(Utf16Prefix(value, kMaxValueLength));
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    const Entry entry{key, value};
    WriteStrings(section, {&entry, 1});
}

namespace {

// The keys written into the file (the section's other keys gone first when wholeSection).
void UpdateProfile(const std::filesystem::path& path_, std::string_view section,
                   std::span<const ProfileFile::Entry> entries, bool wholeSection) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        std::error_code error;
        const auto bytes = ReadFileBytes(path_, error);
        // A file that is there but could not be read is not replaced by one holding only these
        // keys.
        if (!bytes && FileNameIsTaken(path_)) {
            throw MivoError("Cannot open file \"" + PathToUtf8(path_) + "\". " + error.message());
        }
        ProfileText profile = bytes ? Decode(*bytes) : ProfileText{};
        if (wholeSection) profile.ini.ClearSection(section);
        for (const ProfileFile::Entry& entry : entries)
            profile.ini.Write(section, entry.key, entry.value);
        const std::string text = profile.ini.Bytes();
        const std::string updated =
            std::string(profile.mark) + (profile.ansi ? EncodeAnsiText(text) : text);
        if (bytes && *bytes == updated) return;
        // Written beside it and renamed over it: a run killed half-way (power cut, full disk)
        // leaves the previous file whole, never a cut one. An editor that saved the file since
        // it was read is not overwritten: its file is read again and the keys go into that.
        error = bytes ? ReplaceWholeFileIfUnchanged(path_, *bytes, updated)
                      : ReplaceWholeFile(path_, updated);
        if (error == std::errc::resource_unavailable_try_again && attempt < kAttempts) continue;
        // The system's reason goes to the run log, after the message as the operator knows it.
        if (error) throw MivoError("Unable to write to " + PathToUtf8(path_), error.message());
        return;
    }
}

}  // namespace

void ProfileFile::WriteStrings(std::string_view section, std::span<const Entry> entries) {
    if (entries.empty()) return;  // as the Windows loop: no file made for nothing
    UpdateProfile(path_, section, entries, false);
}

void ProfileFile::WriteSection(std::string_view section, std::span<const Entry> entries) {
    UpdateProfile(path_, section, entries, true);
}

}  // namespace mivo::platform
