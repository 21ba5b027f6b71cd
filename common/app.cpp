/*
 * Builds the error box's strings; a file name that is empty or starts with "." gives an empty
 * title.
 */
#include "common/app.hpp"

#include "common/text.hpp"

namespace mivo {

std::string ApplicationTitle(std::string_view programFileName) {
    const std::string_view stem = programFileName.substr(0, programFileName.find('.'));
    if (stem.empty()) return {};
    return std::string(stem.substr(0, 1)) + AsciiLower(stem.substr(1));
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // Unsigned, so a UTF-8 byte such as the end of "。" also sorts after "."; "!" sorts before it
    // and stays.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace mivo
