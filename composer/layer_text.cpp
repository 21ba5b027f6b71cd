/*
 * Copies text byte by byte, writing CR LF for each line break it meets.
 */
#include "composer/layer_text.hpp"

namespace mivo::composer {

std::string WithCrLfLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            out += c;
            continue;
        }
        out += "\r\n";
        // Skips the LF of a CR LF pair, which would otherwise count as a second break.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

void LayerText::SetText(std::string_view text) { text_ = WithCrLfLineBreaks(text); }

}  // namespace mivo::composer
