/*
 * Turns a notice file's raw bytes into UTF-8 text for the composer, handing both the reading and
 * the decoding to the platform layer and turning a failed read into an exception.
 */
#include "composer/notice_text.hpp"

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/cafe_settings.hpp"
#include "platform/folder_listing.hpp"

namespace mivo::composer {

std::string DecodeNoticeText(std::string_view bytes) { return platform::DecodeTextFile(bytes); }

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
