#include "composer/notice_text.hpp"

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/ansi_text.hpp"
#include "platform/files.hpp"

namespace mivo::composer {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return Utf16ToUtf8(units);
}

}  // namespace

std::string DecodeNoticeText(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) {
        const std::string_view text = bytes.substr(kUtf8Mark.size());
        // A damaged UTF-8 file still shows what it can.
        return IsValidUtf8(text) ? std::string(text) : platform::DecodeAnsiText(text);
    }
    if (bytes.starts_with(kUtf16LeMark)) return DecodeUtf16(bytes.substr(2), false);
    if (bytes.starts_with(kUtf16BeMark)) return DecodeUtf16(bytes.substr(2), true);
    return platform::DecodeAnsiText(bytes);
}

std::string ReadNoticeText(const std::filesystem::path& path) {
    std::string bytes;
    if (const std::error_code error = platform::ReadWholeFile(path, bytes)) {
        throw MivoError("Cannot open file \"" + PathToUtf8(path) + "\". " +
                        platform::SystemErrorText(error));
    }
    return DecodeNoticeText(bytes);
}

}  // namespace mivo::composer
