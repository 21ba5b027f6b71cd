#pragma once
// "mivodesk --preview OUT.png [--size WxH] [--computer NAME]" and "mivodesk --preview-all FOLDER":
// what a computer, or each zone of the café, would show, as PNG pictures, before any customer
// sees it. A preview sets no wallpaper, writes nothing in data/ and downloads nothing: the weather
// panel is drawn from the forecast at hand, or left out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.hpp"

namespace mivo::composer {

struct PreviewCommand {
    bool all = false;              // --preview-all
    std::filesystem::path target;  // the picture, or the folder for --preview-all
    std::optional<platform::ScreenSize> size;
    std::string computer;  // empty: this computer
};

// The command when the arguments start with "--preview" or "--preview-all"; none for any other
// command line. Throws MivoError for a command line it cannot take.
std::optional<PreviewCommand> ParsePreviewCommand(const std::vector<std::string>& arguments);

// The sizes --preview-all draws each zone at.
inline constexpr platform::ScreenSize kPreviewSizes[] = {{1920, 1080}, {2560, 1440}, {3840, 2160}};

// One picture of the wallpaper the computer (empty: this one) would get at that size, written as
// a PNG to target. Returns what the preview drew from where, one line each. MivoError on failure.
std::vector<std::string> WritePreview(const std::filesystem::path& programFolder,
                                      const std::filesystem::path& target,
                                      platform::ScreenSize size, const std::string& computer);

// A picture per zone of the café and one for no zone at each of kPreviewSizes in folder, and
// folder/index.html that shows them side by side with each zone's name, size and patterns.
// Returns one line per picture.
std::vector<std::string> WritePreviewAll(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& folder);

// Text made safe for HTML: & < > " escaped.
std::string HtmlEscaped(std::string_view text);

}  // namespace mivo::composer
