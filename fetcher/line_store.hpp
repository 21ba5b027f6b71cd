#pragma once
// The page lines: the forecast page split into lines the way the scraper counts them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::fetcher {

class LineStore {
  public:
    // The largest text the store takes, in bytes of UTF-8. Real forecast pages are a few hundred
    // KiB; the download stops reading at this size too, so a hostile body cannot exhaust memory.
    static constexpr std::size_t kCapacity = 4 * 1024 * 1024;
    static constexpr std::string_view kCapacityExceededMessage = "Text exceeds memo capacity";
    // A line reads back as at most this many characters (UTF-16 code units).
    static constexpr std::size_t kMaxLineLength = 4096;

    // Replaces the content. CR LF, a lone CR and a lone LF each end a line; a text that ends with
    // a line break has no empty last line. Throws MivoError when the text is beyond kCapacity.
    void SetText(std::string_view text);

    std::size_t Count() const { return lines_.size(); }

    // The whole text as it was given, for what is read across line breaks.
    const std::string& Text() const { return text_; }

    // At most the first kMaxLineLength characters of the line; empty text past the last line.
    std::string Line(std::size_t index) const;

  private:
    std::string text_;
    std::vector<std::string> lines_;
};

}  // namespace mivo::fetcher
