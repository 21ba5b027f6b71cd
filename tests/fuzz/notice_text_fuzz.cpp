// The notice texts' decoding on any file content: whatever the bytes, the text is UTF-8, and the
// line store leaves no line break other than CR LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "composer/layer_text.hpp"
#include "composer/notice_text.hpp"

namespace {

bool OnlyCrLfBreaks(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = composer::DecodeNoticeText(bytes);
    if (!IsValidUtf8(text)) __builtin_trap();
    // A file with a UTF-8 mark and valid UTF-8 after it is taken as it is.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kUtf8Mark) && IsValidUtf8(bytes.substr(3)) &&
        text != bytes.substr(kUtf8Mark.size())) {
        __builtin_trap();
    }
    composer::LayerText store;
    store.SetText(text);
    if (!OnlyCrLfBreaks(store.Text())) __builtin_trap();
    return 0;
}
