#include <fstream>
#include <optional>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/ini_text.hpp"
#include "platform/profile.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {
namespace {

enum class Encoding { Utf8, Utf8WithMark, Utf16Le };

// A profile file's text, kept with the encoding it was read in.
struct ProfileText {
    Encoding encoding = Encoding::Utf8;
    IniText ini;
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

std::string DecodeUtf16Le(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return Utf16ToUtf8(units);
}

std::string EncodeUtf16Le(std::string_view utf8) {
    std::string bytes;
    for (const char16_t unit : Utf8ToUtf16(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
    // A folder in the file's place reads like a missing file (and fails when written).
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::string bytes;
    if (ReadWholeFile(path, bytes)) return std::nullopt;
    return bytes;
}

std::optional<ProfileText> Load(const std::filesystem::path& path) {
    const auto read = ReadFileBytes(path);
    if (!read) return std::nullopt;
    const std::string_view bytes = *read;
    ProfileText profile;
    if (bytes.starts_with(kUtf16LeMark)) {
        profile.encoding = Encoding::Utf16Le;
        profile.ini = IniText(DecodeUtf16Le(bytes.substr(kUtf16LeMark.size())));
    } else if (bytes.starts_with(kUtf8Mark)) {
        profile.encoding = Encoding::Utf8WithMark;
        profile.ini = IniText(bytes.substr(kUtf8Mark.size()));
    } else {
        profile.ini = IniText(bytes);
    }
    return profile;
}

void Save(const std::filesystem::path& path, const ProfileText& profile) {
    const std::string text = profile.ini.Text();
    std::string bytes;
    switch (profile.encoding) {
        case Encoding::Utf8:
            bytes = text;
            break;
        case Encoding::Utf8WithMark:
            bytes = std::string(kUtf8Mark) + text;
            break;
        case Encoding::Utf16Le:
            bytes = std::string(kUtf16LeMark) + EncodeUtf16Le(text);
            break;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) throw MivoError("Unable to write to " + PathToUtf8(path));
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
    ProfileText profile = Load(path_).value_or(ProfileText{});
    profile.ini.Write(section, key, value);
    Save(path_, profile);
}

}  // namespace mivo::platform
