#pragma once
// Texts the canvas has drawn, kept in a file of the data folder's cache so that the next run
// draws the same text from the coverage its glyphs left instead of laying it out again: on Linux
// a run's first text waits for the font configuration to be read, and each text's layout and
// glyphs cost a millisecond or more. A text is kept under its key (what it says, where, how and
// in which font: all its shape depends on but its colour). The file holds for the fonts it was
// made with: it describes them, and the backend tells whether they are still so. Portable; the
// Linux canvas uses it, the Windows one draws its texts fast enough to keep none.
// A file that cannot be read, or is not in this shape, only means that no text is kept.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/canvas.hpp"

namespace mivo::platform {

// A text's glyph coverage: one byte a pixel (0 none, 255 whole), rows of width bytes, top row
// first, its top-left pixel at (left, top) on the canvas. Empty when the text left no ink.
struct TextCoverage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::string bytes;  // width * height

    bool operator==(const TextCoverage&) const = default;
};

// Texts longer than this are laid out at every run and never kept: a notice of megabytes would
// make the file as large, and only its start shows anyway.
inline constexpr std::size_t kLongestKeptText = 64 * 1024;

// The key a text is kept under; none (empty) for a text too long to be kept.
std::string KeptTextKey(std::string_view text, Rect rect, TextLayout layout, const Font& font);

class KeptTexts {
  public:
    // Tells whether the fonts a file describes are those installed now.
    using FontsHold = std::function<bool(std::string_view fonts)>;

    // No texts kept.
    KeptTexts() = default;

    // The texts kept in the file, when it describes fonts that still hold; none otherwise.
    static KeptTexts Read(const std::filesystem::path& file, const FontsHold& fontsHold);

    // Whether the file was read and its fonts hold: its description is then Fonts().
    bool Held() const { return held_; }
    const std::string& Fonts() const { return fonts_; }

    // The coverage kept under the key, counted as drawn in this run; null when none is.
    const TextCoverage* Find(std::string_view key);
    // A text laid out in this run.
    void Add(std::string key, TextCoverage coverage);

    // Whether the file is to be written again: a text was added, or one it holds was not drawn.
    bool Changed() const;
    // Writes the texts drawn in this run, with the fonts they were laid out in, to the file
    // (ReplaceWholeFile's rules).
    std::error_code Store(const std::filesystem::path& file, std::string_view fonts) const;

  private:
    struct Kept {
        TextCoverage coverage;
        bool drawn = false;
    };
    std::map<std::string, Kept, std::less<>> texts_;
    std::string fonts_;
    bool held_ = false;
    bool added_ = false;
};

}  // namespace mivo::platform
