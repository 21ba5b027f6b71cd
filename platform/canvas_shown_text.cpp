#include "platform/canvas_shown_text.hpp"

#include <cstddef>

namespace mivo::platform {
namespace {

constexpr std::size_t kFirstTry = 4096;

// The longest prefix of at most `bytes` bytes that does not end inside a UTF-8 sequence.
std::string_view WholeCharacters(std::string_view text, std::size_t bytes) {
    if (bytes >= text.size()) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

}  // namespace

std::string_view ShownTextPrefix(std::string_view text, const RunsPastRectangle& runsPast) {
    for (std::size_t bytes = kFirstTry; bytes < text.size(); bytes *= 2) {
        const std::string_view prefix = WholeCharacters(text, bytes);
        if (runsPast(prefix)) return prefix;
    }
    return text;
}

}  // namespace mivo::platform
