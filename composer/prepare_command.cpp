/*
 * Reads the --prepare arguments into screen sizes and fills the cache with a ready-drawn
 * background for each picture and size. ParsePrepareCommand only checks the command line;
 * PrepareBackgrounds then clears out entries of vanished pictures, makes or keeps each needed
 * entry and records the file names for later trimming. A MivoError for one picture and size
 * becomes a report line and a flag, so the remaining work goes on.
 */
#include "composer/prepare_command.hpp"

#include <charconv>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/file_list.hpp"
#include "composer/prepared_background.hpp"
#include "platform/canvas.hpp"

namespace mivo::composer {
namespace {

constexpr int kLargestSide = 16384;

bool ParseSide(std::string_view text, int& side) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    // The number must fill the whole text: "1080x2" stops at the x, and " 1080" does not parse at
    // all. Zero and negative numbers parse but fall to the range check.
    return error == std::errc() && end == text.data() + text.size() && side >= 1 &&
           side <= kLargestSide;
}

std::string SizeText(platform::ScreenSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Draws the picture stretched over a fresh canvas of the size, as a logon would, and stores it.
void Prepare(const std::filesystem::path& cache, const PreparedKey& key) {
    // Decoded anew for each size. The canvas takes the exact target size, so the picture's own
    // proportions are not kept.
    const auto picture = platform::Picture::Load(key.picture);
    platform::Canvas canvas(key.width, key.height);
    canvas.DrawStretched(picture, {0, 0, key.width, key.height});
    if (!StorePreparedBackground(cache, key, canvas.Rows(), canvas.Stride())) {
        throw MivoError("Cannot write to \"" + PathToUtf8(cache) + "\"");
    }
}

}  // namespace

platform::ScreenSize ParseScreenSize(const std::string& text) {
    const std::size_t x = text.find_first_of("xX");
    platform::ScreenSize size;
    // The missing separator is tested first, so the substr calls get a real position. In "1920x"
    // the second part is empty, which ParseSide refuses.
    if (x == std::string::npos || !ParseSide(std::string_view(text).substr(0, x), size.width) ||
        !ParseSide(std::string_view(text).substr(x + 1), size.height)) {
        throw MivoError("Not a screen size: \"" + text +
                        "\" (expected WIDTHxHEIGHT, such as 1920x1080)");
    }
    return size;
}

std::optional<PrepareRequest> ParsePrepareCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front() != "--prepare") return std::nullopt;
    PrepareRequest request;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        request.sizes.push_back(ParseScreenSize(arguments[i]));
    }
    return request;
}

// An empty size list makes no entry but still rewrites the record, so a caller that means this
// PC's screen has to put its size in first.
PrepareReport PrepareBackgrounds(const std::filesystem::path& exePath,
                                 const std::vector<platform::ScreenSize>& sizes) {
    FileList backgrounds;
    backgrounds.ApplyFilePath(exePath / "desk");
    const auto cache = PreparedCacheFolder(exePath);
    RemoveEntriesOfGonePictures(cache, backgrounds.Items());
    PrepareReport report;
    std::vector<std::filesystem::path> prepared;
    // The operator reads the folder as the system writes it: "desk\" on Windows.
    const std::string desk =
        "desk" + std::string(1, static_cast<char>(std::filesystem::path::preferred_separator));
    for (const auto& name : backgrounds.Items()) {
        for (const auto size : sizes) {
            std::string line = desk + name + " " + SizeText(size) + "：";
            try {
                const auto key =
                    PreparedKeyFor(exePath / "desk" / PathFromUtf8(name), size.width, size.height);
                if (!key) throw MivoError("the picture cannot be read");
                // Listed before the check, so an entry kept from an earlier run is recorded along
                // with the newly drawn ones.
                prepared.push_back(PreparedEntryFile(cache, *key));
                if (PreparedEntryIsCurrent(cache, *key)) {
                    line += "已经做好了（already prepared）";
                } else {
                    Prepare(cache, *key);
                    line += "做好了（prepared）";
                }
            } catch (const MivoError& error) {
                line += std::string("没做成（failed: ") + error.what() + "）";
                report.failed = true;
            }
            report.lines.push_back(std::move(line));
        }
    }
    RecordPreparedEntries(cache, prepared);
    if (backgrounds.Count() == 0) {
        report.lines.push_back(desk + " 里没有背景图片（" + desk +
                               " holds no background picture）");
    }
    return report;
}

}  // namespace mivo::composer
