#include "fetcher/line_store.hpp"

#include "common/app.hpp"
#include "common/text.hpp"

namespace mivo::fetcher {

void LineStore::SetText(std::string_view text) {
    if (text.size() > kCapacity) throw MivoError(std::string(kCapacityExceededMessage));
    lines_.clear();
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] != '\r' && text[pos] != '\n') continue;
        lines_.emplace_back(text.substr(start, pos - start));
        // CR LF is one break; LF CR is two, with an empty line between them.
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        start = pos + 1;
    }
    if (start < text.size()) lines_.emplace_back(text.substr(start));
}

std::string LineStore::Line(std::size_t index) const {
    if (index >= lines_.size()) return {};
    return std::string(Utf16Prefix(lines_[index], kMaxLineLength));
}

}  // namespace mivo::fetcher
