#include <windows.h>

#include <fstream>
#include <system_error>

#include "common/error.hpp"
#include "platform/profile.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

[[noreturn]] void ThrowUnableToWrite(const std::filesystem::path& path) {
    throw MivoError("Unable to write to " + Narrow(path.wstring()));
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

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::filesystem::absolute(path)) {}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    std::wstring buffer(kMaxValueLength + 1, L'\0');
    const DWORD length = GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                                  Widen(defaultValue).c_str(), buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path_.c_str());
    buffer.resize(length);
    return Narrow(buffer);
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    CreateAsUtf16IfMissing(path_);
    if (!WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                    Widen(value).c_str(), path_.c_str())) {
        ThrowUnableToWrite(path_);
    }
}

}  // namespace mivo::platform
