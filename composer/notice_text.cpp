#include "composer/notice_text.hpp"

#include "common/error.hpp"
#include "common/text.hpp"
#include "common/text_encoding.hpp"
#include "platform/ansi_text.hpp"
#include "platform/folder_listing.hpp"

namespace mivo::composer {

std::string DecodeNoticeText(std::string_view bytes) {
    const TextEncoding encoding = DetectTextEncoding(bytes);
    const std::string_view text = bytes.substr(MarkLength(encoding));
    switch (encoding) {
        case TextEncoding::Utf8WithMark:
            // A damaged UTF-8 file still shows what it can.
            return IsValidUtf8(text) ? std::string(text) : platform::DecodeAnsiText(text);
        case TextEncoding::Utf8WithoutMark:
            return std::string(text);
        case TextEncoding::Utf16LeWithMark:
        case TextEncoding::Utf16LeWithoutMark:
            return DecodeUtf16Le(text);
        case TextEncoding::Utf16BeWithMark:
            return DecodeUtf16Be(text);
        case TextEncoding::Ansi:
            break;
    }
    return platform::DecodeAnsiText(text);
}

std::string ReadNoticeText(const std::filesystem::path& path) {
    std::string bytes;
    if (const std::error_code error =
            platform::ReadWholeFile(path, bytes, platform::FilePlace::DataFolder)) {
        throw MivoError("Cannot open file \"" + PathToUtf8(path) + "\". " +
                        platform::SystemErrorText(error));
    }
    return DecodeNoticeText(bytes);
}

}  // namespace mivo::composer
