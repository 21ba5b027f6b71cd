#pragma once
// Long texts in a small rectangle: only the start of the text can show, so only the start is laid
// out. Portable; both canvas backends use it for their wrapped layouts.

#include <functional>
#include <string_view>

namespace mivo::platform {

// Tells whether the text, laid out in the rectangle, runs at least three lines past the line
// that first starts below the rectangle's bottom.
using RunsPastRectangle = std::function<bool(std::string_view text)>;

// The start of text that lays out in the rectangle exactly as the whole text would: the shortest
// prefix tried (4 KiB, then doubling, each cut after a whole UTF-8 sequence) that runs past the
// rectangle, else the whole text. Line breaking is greedy, so cutting the text can change only
// the last two lines of its layout; once those lie below the rectangle, what shows is final.
std::string_view ShownTextPrefix(std::string_view text, const RunsPastRectangle& runsPast);

}  // namespace mivo::platform
