#include "platform/profile.hpp"

#include <windows.h>

#include <fstream>
#include <system_error>

#include "common/error.hpp"
#include "platform/profile_ini_text.hpp"
#include "platform/whole_file.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

// The system's reason goes to the run log, after the message as the operator knows it.
[[noreturn]] void ThrowUnableToWrite(const std::filesystem::path& path,
                                     DWORD reason = GetLastError()) {
    throw MivoError("Unable to write to " + Narrow(path.wstring()), SystemMessageText(reason));
}

// The profile functions write a new file in the ANSI code page, where Chinese keys and values
// turn into "?" on every non-Chinese system. A file that starts with the UTF-16LE byte-order mark
// is read and written as UTF-16LE instead, so a new file is started with that mark.
void CreateAsUtf16IfMissing(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return;
    std::ofstream file(path, std::ios::binary);
    file.write("\xFF\xFE", 2);
    if (!file) ThrowUnableToWrite(path);
}

// The profile functions read a file without the UTF-16LE mark in the ANSI code page: UTF-16LE
// without its mark loses everything after its first zero byte, and UTF-8 (what Notepad saves
// since Windows 10 1903) loses every Chinese key. Such a file is turned into UTF-16LE with its
// mark before they touch it, once, through a temporary file and a rename, so a run killed
// half-way leaves it as it was. False when it needed that but could not be replaced.
// An editor that saves the file meanwhile is not overwritten: its file is turned instead.
bool PrepareForProfileFunctions(const std::filesystem::path& path) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        std::string bytes;
        if (ReadWholeFile(path, bytes)) return true;  // missing or unreadable: nothing to turn
        const auto prepared = InProfileFunctionsForm(bytes);
        if (!prepared) return true;
        const std::error_code error = ReplaceWholeFileIfUnchanged(path, bytes, *prepared);
        if (error == std::errc::resource_unavailable_try_again && attempt < kAttempts) continue;
        return !error;
    }
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::filesystem::absolute(path)) {}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    // A file that can't be turned is still read, as well as the profile functions can.
    PrepareForProfileFunctions(path_);
    std::wstring buffer(kMaxValueLength + 1, L'\0');
    const DWORD length = GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                                  Widen(defaultValue).c_str(), buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path_.c_str());
    buffer.resize(length);
    return Narrow(buffer);
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    // Written as it stands, such a file would be damaged.
    if (!PrepareForProfileFunctions(path_)) ThrowUnableToWrite(path_);
    CreateAsUtf16IfMissing(path_);
    if (!WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                    Widen(value).c_str(), path_.c_str())) {
        ThrowUnableToWrite(path_);
    }
}

void ProfileFile::WriteStrings(std::string_view section, std::span<const Entry> entries) {
    // The system's profile functions write one key per call and do not flush the disk for it.
    for (const Entry& entry : entries) WriteString(section, entry.key, entry.value);
}

void ProfileFile::WriteSection(std::string_view section, std::span<const Entry> entries) {
    if (!PrepareForProfileFunctions(path_)) ThrowUnableToWrite(path_);
    CreateAsUtf16IfMissing(path_);
    // "key=value" strings one after another, each ended by a NUL, and a NUL after the last.
    std::wstring keys;
    for (const Entry& entry : entries) {
        keys += Widen(std::string(entry.key) + "=" + std::string(entry.value));
        keys += L'\0';
    }
    keys += L'\0';
    if (!WritePrivateProfileSectionW(Widen(section).c_str(), keys.c_str(), path_.c_str())) {
        ThrowUnableToWrite(path_);
    }
}

}  // namespace mivo::platform
