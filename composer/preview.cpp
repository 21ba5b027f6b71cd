/*
 * Draws wallpapers into PNG files and reports in text lines what each was made from.
 * ParsePreviewCommand turns the arguments into a PreviewCommand, and WritePreview or
 * WritePreviewAll does the drawing, both through Compose, which runs a TFrmMain in preview mode.
 * Each of the two makes one StagingFolder and passes its path to every Compose call, so the folder
 * has to outlive the last of them. WritePreviewAll reads the zones first, then draws, and writes
 * the index page last, from the parts it drew.
 */
#include "composer/preview.hpp"

#include <random>
#include <system_error>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/cafe_content.hpp"
#include "composer/machine_number.hpp"
#include "composer/main.hpp"
#include "composer/prepare_command.hpp"
#include "composer/settings.hpp"
#include "platform/file_names.hpp"

namespace mivo::composer {
namespace {

// A folder of the system's for the local copies of the shared folder's pictures, gone with the
// preview: nothing of it lands in data/.
class StagingFolder {
  public:
    StagingFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = base / ("mivo-preview-" + std::to_string(random()));
            std::error_code error;
            // True only when this call made the folder. A name already taken leads to another
            // random one, so the destructor never removes a folder that something else made.
            if (std::filesystem::create_directory(path_, error)) return;
        }
        // The destructor does not run after a throw from the constructor, so the last name tried,
        // which may be another's folder, is left alone.
        throw MivoError("Cannot create a folder in \"" + PathToUtf8(base) + "\"");
    }
    ~StagingFolder() {
        std::error_code ignored;
        // The overload with an error code, since a destructor must not throw; what cannot be
        // removed stays behind.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Gives "1920x1080". The file names and the links of the index page both contain this text, so
// they change together.
std::string SizeText(platform::ScreenSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Draws one wallpaper and saves it to target. The lines come back in a fixed order: the content's
// notes, the pictures on one line ("pictures a.png, b.png", or "pictures none"), one line for each
// skipped item, then the weather.
std::vector<std::string> Compose(const std::filesystem::path& programFolder,
                                 const std::filesystem::path& target, platform::ScreenSize size,
                                 const ZoneChoice& zone, const std::filesystem::path& staging) {
    TFrmMain form(programFolder, size);
    form.SetPreview({zone, staging});
    form.FormCreate();
    SaveFileAtomically(
        target, [&form](const platform::ByteSink& sink) { form.WallpaperCanvas().WritePng(sink); });
    std::vector<std::string> lines = form.Report().content;
    std::string pictures;
    for (const auto& picture : form.Report().pictures) {
        pictures += (pictures.empty() ? "" : ", ") + picture;
    }
    lines.push_back("pictures " + (pictures.empty() ? std::string("none") : pictures));
    for (const auto& skipped : form.Report().skipped) lines.push_back("skipped " + skipped);
    lines.push_back("weather: " + form.Report().weather);
    return lines;
}

// The café's zones, as a preview of the content finds them; none without a shared folder.
ZoneTable CafeZones(const std::filesystem::path& programFolder, std::vector<std::string>& notes) {
    // Read without opening the settings file for writing, because a preview leaves data/ as it is.
    const auto settingsFile = platform::SettingsFileIn(platform::DataFolderOf(programFolder));
    const auto shared = PathFromUtf8(
        ReadSettingLeavingTheFile(settingsFile, platform::settings_key::kSharedFolder));
    // With an empty table WritePreviewAll still draws the pictures for no zone.
    if (shared.empty()) return {};
    ContentReader reader;
    CafeContent content = ReadCafeContent(shared, ZoneChoice{{}, true, {}}, reader);
    // Replaces what notes held, so the caller has to pass it in before adding lines of its own.
    notes = content.notes;
    notes.insert(notes.end(), content.zones.problems.begin(), content.zones.problems.end());
    // The problems are copied above, before the table is moved from. The move is spelled out
    // because a member of a local is not moved by a plain return.
    return std::move(content.zones);
}

std::string PatternsText(const std::vector<std::string>& patterns) {
    std::string text;
    for (const auto& pattern : patterns) text += (text.empty() ? "" : ", ") + pattern;
    return text;
}

// One section of the index page. The title and patterns are plain text that IndexPage escapes;
// filePrefix goes into the links as it is, so it may hold only characters that need no escaping
// there.
struct PagePart {
    std::string title;
    std::string patterns;
    std::string filePrefix;
};

// The links are bare file names, so the page works wherever its folder is moved. They have to
// match the names WritePreviewAll gives the pictures, such as "zone-1-1920x1080.png". A part with
// no patterns is shown as standing for all other computers.
std::string IndexPage(const std::vector<PagePart>& parts) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>mivo 桌面预览</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 1em; background: #f4f4f4; }\n"
        "section { margin-bottom: 2em; }\n"
        ".sizes { display: flex; gap: 1em; align-items: flex-start; flex-wrap: wrap; }\n"
        "figure { margin: 0; }\n"
        "img { width: 480px; height: auto; border: 1px solid #888; }\n"
        "</style>\n</head>\n<body>\n<h1>mivo 桌面预览</h1>\n";
    for (const PagePart& part : parts) {
        page +=
            "<section class=\"zone\">\n<h2 class=\"zone-name\">" + HtmlEscaped(part.title) +
            "</h2>\n<p>电脑：" +
            (part.patterns.empty() ? std::string("（其他所有电脑）") : HtmlEscaped(part.patterns)) +
            "</p>\n<div class=\"sizes\">\n";
        for (const platform::ScreenSize size : kPreviewSizes) {
            const std::string file = part.filePrefix + "-" + SizeText(size) + ".png";
            page += "<figure><a href=\"" + file + "\"><img src=\"" + file + "\" alt=\"" +
                    HtmlEscaped(part.title) + " " + SizeText(size) + "\"></a><figcaption>" +
                    SizeText(size) + "</figcaption></figure>\n";
        }
        page += "</div>\n</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace

// One pass over the input, so the "&" of an added entity is not escaped again: "a<b" becomes
// "a&lt;b". Single quotes stay, so an attribute holding this text needs double quotes. Bytes of
// multi-byte UTF-8 characters never equal one of the four and pass through whole.
std::string HtmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<PreviewCommand> ParsePreviewCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    PreviewCommand command;
    if (arguments.front() == "--preview-all") {
        command.all = true;
        if (arguments.size() != 2) {
            throw MivoError("Usage: mivodesk --preview-all FOLDER");
        }
        command.target = PathFromUtf8(arguments[1]);
        return command;
    }
    if (arguments.front() != "--preview") return std::nullopt;
    // An option where the file name belongs counts as a missing name, so "--preview --size
    // 800x600" gets the usage text and not a picture called "--size".
    if (arguments.size() < 2 || arguments[1].starts_with("--")) {
        throw MivoError(
            "Usage: mivodesk --preview OUT.png [--size WIDTHxHEIGHT] [--computer NAME]");
    }
    command.target = PathFromUtf8(arguments[1]);
    // Options come in pairs of name and value. A repeated option overrides the earlier one.
    for (std::size_t i = 2; i < arguments.size(); i += 2) {
        // Checked before the name is looked at, which keeps arguments[i + 1] in range below. It
        // also means that an unknown option standing last is reported as needing a value.
        if (i + 1 >= arguments.size()) throw MivoError("\"" + arguments[i] + "\" needs a value");
        if (arguments[i] == "--size") {
            command.size = ParseScreenSize(arguments[i + 1]);
        } else if (arguments[i] == "--computer") {
            command.computer = arguments[i + 1];
        } else {
            throw MivoError("Unknown option \"" + arguments[i] + "\"");
        }
    }
    return command;
}

std::vector<std::string> WritePreview(const std::filesystem::path& programFolder,
                                      const std::filesystem::path& target,
                                      platform::ScreenSize size, const std::string& computer) {
    StagingFolder staging;
    // The zone name stays empty and the flag false here, unlike in WritePreviewAll, which names
    // the zone itself.
    const ZoneChoice zone{computer.empty() ? GetComputerNameText() : computer, false, {}};
    auto lines = Compose(programFolder, target, size, zone, staging.Path());
    lines.insert(lines.begin(), "computer " + zone.computer + ", " + SizeText(size));
    lines.push_back("wrote " + PathToUtf8(target));
    return lines;
}

std::vector<std::string> WritePreviewAll(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    // Has to come while lines is still empty, since CafeZones assigns to it; the content's notes
    // thus lead the report.
    const ZoneTable zones = CafeZones(programFolder, lines);
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw MivoError("Cannot create folder \"" + PathToUtf8(folder) + "\". " + error.message());
    }
    StagingFolder staging;
    std::vector<PagePart> parts;
    int number = 0;
    // Draws one part at each size. Compose's own lines are dropped in favour of one line per
    // picture, and the part joins the page only after its last size is saved.
    const auto draw = [&](const PagePart& part, const ZoneChoice& zone) {
        for (const platform::ScreenSize size : kPreviewSizes) {
            const auto target =
                folder / PathFromUtf8(part.filePrefix + "-" + SizeText(size) + ".png");
            Compose(programFolder, target, size, zone, staging.Path());
            lines.push_back(part.title + " " + SizeText(size) + ": wrote " + PathToUtf8(target));
        }
        parts.push_back(part);
    };
    for (const Zone& zone : zones.zones) {
        // Files are numbered rather than named after the zone, so zones with equal names, or with
        // characters a file name cannot hold, still get files of their own.
        ++number;
        draw({zone.name, PatternsText(zone.patterns), "zone-" + std::to_string(number)},
             ZoneChoice{SampleComputerName(zone), true, zone.name});
    }
    // Run for every café, even one without zones; the empty patterns select the page's text for
    // all other computers.
    draw({"不属于任何分区", {}, "no-zone"}, ZoneChoice{GetComputerNameText(), true, {}});
    const auto page = folder / "index.html";
    SaveFileAtomically(page, IndexPage(parts));
    lines.push_back("wrote " + PathToUtf8(page));
    return lines;
}

}  // namespace mivo::composer
