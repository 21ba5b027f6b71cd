#include <fstream>
#include <optional>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/profile.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {
namespace {

enum class Encoding { Utf8, Utf8WithMark, Utf16Le };

// A profile file as lines of UTF-8 text, kept in the encoding it was read in.
struct ProfileText {
    Encoding encoding = Encoding::Utf8;
    std::vector<std::string> lines;
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The profile functions drop one pair of matching quotes around a value.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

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
    const std::string& bytes = *read;
    ProfileText profile;
    std::string text;
    if (bytes.starts_with(kUtf16LeMark)) {
        profile.encoding = Encoding::Utf16Le;
        text = DecodeUtf16Le(std::string_view(bytes).substr(kUtf16LeMark.size()));
    } else if (bytes.starts_with(kUtf8Mark)) {
        profile.encoding = Encoding::Utf8WithMark;
        text = bytes.substr(kUtf8Mark.size());
    } else {
        text = bytes;
    }
    const auto lines = SplitLines(text);
    profile.lines.assign(lines.begin(), lines.end());
    return profile;
}

void Save(const std::filesystem::path& path, const ProfileText& profile) {
    std::string text;
    for (const auto& line : profile.lines) text += line + "\r\n";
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

std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (!trimmed.starts_with('[')) return std::nullopt;
    const std::string_view inside = trimmed.substr(1);
    return Trim(inside.substr(0, inside.find(']')));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(line.substr(0, equals)), Unquote(Trim(line.substr(equals + 1)))};
}

// The lines [first, last) that belong to the section, after its header; nullopt when it is missing.
struct SectionRange {
    std::size_t first;
    std::size_t last;
};

std::optional<SectionRange> FindSection(const ProfileText& profile, std::string_view section) {
    const auto& lines = profile.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !EqualsIgnoringAsciiCase(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return SectionRange{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const ProfileText& profile, SectionRange range,
                                   std::string_view key) {
    for (std::size_t i = range.first; i < range.last; ++i) {
        const auto parsed = ParseKeyLine(profile.lines[i]);
        if (parsed && EqualsIgnoringAsciiCase(parsed->key, key)) return i;
    }
    return std::nullopt;
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::filesystem::absolute(path)) {}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    std::string value(defaultValue);
    if (const auto profile = Load(path_)) {
        if (const auto range = FindSection(*profile, section)) {
            if (const auto line = FindKey(*profile, *range, key)) {
                value = std::string(ParseKeyLine(profile->lines[*line])->value);
            }
        }
    }
    return std::string(Utf16Prefix(value, kMaxValueLength));
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    ProfileText profile = Load(path_).value_or(ProfileText{});
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    const auto range = FindSection(profile, section);
    if (!range) {
        profile.lines.push_back("[" + std::string(section) + "]");
        profile.lines.push_back(keyLine);
    } else if (const auto line = FindKey(profile, *range, key)) {
        profile.lines[*line] =
            std::string(ParseKeyLine(profile.lines[*line])->key) + "=" + std::string(value);
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay
        // there.
        std::size_t insertAt = range->last;
        while (insertAt > range->first && Trim(profile.lines[insertAt - 1]).empty()) --insertAt;
        profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                             keyLine);
    }
    Save(path_, profile);
}

}  // namespace mivo::platform
