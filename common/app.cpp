#include "common/app.hpp"

#include "common/text.hpp"

namespace mivo {

std::string ApplicationTitle(std::string_view programFileName) {
    const std::string_view stem = programFileName.substr(0, programFileName.find('.'));
    if (stem.empty()) return {};
    // Appended rather than concatenated: GCC 12's -O3 warns of an overlap (-Wrestrict) in the
    // inlined insert that "a + b" of two temporaries becomes.
    std::string title(stem.substr(0, 1));
    title += AsciiLower(stem.substr(1));
    return title;
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace mivo
