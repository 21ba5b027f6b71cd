/*
 * Keeps one text both whole and cut into lines; an oversized text is refused before either copy
 * changes, so the previous content stays readable after the error.
 */
#include "fetcher/line_store.hpp"

#include "common/error.hpp"
#include "common/text.hpp"

namespace mivo::fetcher {

void LineStore::SetText(std::string_view text) {
    if (text.size() > kCapacity) throw MivoError(std::string(kCapacityExceededMessage));
    const auto lines = SplitLines(text);
    lines_.assign(lines.begin(), lines.end());
    text_ = text;
}

std::string LineStore::Line(std::size_t index) const {
    if (index >= lines_.size()) return {};
    return std::string(Utf16Prefix(lines_[index], kMaxLineLength));
}

}  // namespace mivo::fetcher
