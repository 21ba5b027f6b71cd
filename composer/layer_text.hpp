#pragma once
// The composer's text buffer (mmo1): holds the text a layer is about to draw.

#include <string>
#include <string_view>

namespace mivo::composer {

class LayerText {
  public:
    // Replaces the text; every line break (CR LF, lone CR, lone LF) becomes CR LF. Nothing else
    // changes: no break is added at the end and blank lines stay.
    void SetText(std::string_view text);
    const std::string& Text() const { return text_; }

  private:
    std::string text_ = "mmo1";
};

// The line-break rule of LayerText::SetText on its own.
std::string WithCrLfLineBreaks(std::string_view text);

}  // namespace mivo::composer
