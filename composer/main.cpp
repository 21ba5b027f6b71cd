#include "composer/main.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "common/error.hpp"
#include "common/ini_number.hpp"
#include "common/text.hpp"
#include "composer/banner.hpp"
#include "composer/builtin_logo.hpp"
#include "composer/help_page.hpp"
#include "composer/icon_backdrops.hpp"
#include "composer/machine_number.hpp"
#include "composer/notice_text.hpp"
#include "composer/random_pick.hpp"
#include "composer/settings.hpp"
#include "composer/settings_lines.hpp"
#include "composer/weather_panel.hpp"
#include "fetcher/city_table.hpp"
#include "fetcher/scraper.hpp"
#include "fetcher/shared_folder.hpp"
#include "platform/clock.hpp"
#include "platform/file_names.hpp"
#include "platform/run_log.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {
namespace {

constexpr platform::Color kWhite{255, 255, 255};

// The wallpaper shows the notice texts, files that customers may be able to put in data/ (a link
// to somebody's private file among them): it is for the eyes of the user it was made for.
constexpr platform::FileReaders kWallpaperReaders = platform::FileReaders::OwnerOnly;
// The wallpaper replaced at every run is freed at the next one's start, not while it waits for
// the rename.
constexpr platform::ReplacedFile kReplacedWallpaper = platform::ReplacedFile::KeptAside;

bool FileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The local copies of the shared folder's pictures take at most this much of data/cache.
constexpr std::uintmax_t kStagedPicturesBudget = 128 * 1024 * 1024;

// The day a run last looked whether 内容 is writable, in data/cache.
constexpr std::string_view kContentCheckFile = "content-checked.txt";
// The fingerprint of the 分区.ini whose problems the run log last said, in data/cache.
constexpr std::string_view kZoneProblemsSaidFile = "zones-said.txt";

// The rows the last run's layers drew on, in data/cache.
constexpr std::string_view kLayerRowsFile = "layer-rows.txt";
// It holds a few lines; anything larger is no file of this program's.
constexpr std::size_t kLargestLayerRowsFile = 64 * 1024;

// The texts the last run drew, in data/cache.
constexpr std::string_view kKeptTextsFile = "texts.kept";

// The small stamp in data/cache that remembers what the run log last said, so that it is said once.
std::string ReadStamp(const std::filesystem::path& stamp) {
    std::string said;
    platform::ReadWholeFile(stamp, said, platform::FilePlace::DataFolder);
    return said;
}

void WriteStamp(const std::filesystem::path& stamp, std::string_view said) {
    std::error_code ignored;
    std::filesystem::create_directories(stamp.parent_path(), ignored);
    platform::ReplaceWholeFile(stamp, said);
}

}  // namespace

TFrmMain::TFrmMain(std::filesystem::path programFolder, std::span<const platform::Monitor> monitors)
    : ExePath(std::move(programFolder)),
      img1(BuiltInLogo()),
      layout_(LayOutDesktop(monitors)),
      desktopIcons_(IconViewWaitBound()) {}

TFrmMain::TFrmMain(std::filesystem::path programFolder, platform::ScreenSize screen)
    : ExePath(std::move(programFolder)),
      img1(BuiltInLogo()),
      layout_(SingleScreenLayout(screen)),
      desktopIcons_(IconViewWaitBound()) {}

TFrmMain::~TFrmMain() { FormDestroy(); }

void TFrmMain::FormCreate() {
    try {
        PrepareRun();
        btn1Click();
    } catch (...) {
        EndWeatherFetch();
        throw;
    }
}

void TFrmMain::FormDestroy() {
    EndWeatherFetch();
    PicD.reset();
    pngD.reset();
}

void TFrmMain::SetPreview(PreviewRequest request) {
    computerName_ = request.zone.computer;
    preview_ = std::move(request);
}

void TFrmMain::ReadContent() {
    if (contentRead_) return;
    contentRead_ = true;
    if (computerName_.empty()) computerName_ = GetComputerNameText();
    const auto sharedFolder = SharedFolder();
    if (sharedFolder.empty()) return;
    contentReader_ = std::make_unique<ContentReader>(contentLimits_);
    ZoneChoice choice = preview_ ? preview_->zone : ZoneChoice{};
    choice.computer = computerName_;
    content_ = ReadCafeContent(sharedFolder, choice, *contentReader_);
    if (!content_->found) {
        for (auto& note : content_->notes) report_.content.push_back(std::move(note));
        if (report_.content.empty()) report_.content.push_back("no 内容 on the shared folder");
        content_.reset();
        return;
    }
    report_.zone = content_->zone;
    report_.content.push_back(content_->zone.empty() ? "no zone" : "zone " + content_->zone);
    for (const auto& note : content_->notes) report_.content.push_back(note);
    NoteZoneProblems();
    if (!preview_) CheckContentWritable();
}

void TFrmMain::NoteZoneProblems() {
    const auto& problems = content_->zones.problems;
    if (problems.empty()) return;
    // A preview shows them every time; a logon says them once for each version of the file.
    const auto stamp = PreparedCacheFolder(ExePath) / PathFromUtf8(kZoneProblemsSaidFile);
    if (!preview_ && ReadStamp(stamp) == content_->zonesFingerprint) return;
    for (const auto& problem : problems) report_.content.push_back(problem);
    if (!preview_) WriteStamp(stamp, content_->zonesFingerprint);
}

std::filesystem::path TFrmMain::SharedFolder() const {
    if (!preview_) return platform::SharedFolderIn(SettingsFile());
    return PathFromUtf8(
        ReadSettingLeavingTheFile(SettingsFile(), platform::settings_key::kSharedFolder));
}

void TFrmMain::CheckContentWritable() {
    // Once a day: the look creates a file on the server.
    const auto checkFile = PreparedCacheFolder(ExePath) / PathFromUtf8(kContentCheckFile);
    const std::string today = platform::LocalIsoTime().substr(0, 10);
    if (ReadStamp(checkFile) == today) return;
    const auto folder = SharedFolder() / PathFromUtf8(kContentFolderName);
    const auto writable = contentReader_->CanCreateFileIn(
        folder, ".mivo-check-" + KeepDigitsAndDots(computerName_) + ".tmp");
    if (!writable) return;
    if (*writable) {
        report_.content.push_back(
            "内容 is writable for this PC's user: any customer can change every screen, give "
            "the logon user read-only rights on 内容");
    }
    WriteStamp(checkFile, today);
}

bool TFrmMain::ErrorPromptsWanted() const {
    if (content_) {
        if (const ContentKey* key = content_->Key(platform::settings_key::kErrorPrompts.name)) {
            return ParseIniInteger(key->value) != 0;
        }
    }
    return platform::ErrorPromptsWanted(SettingsFile());
}

std::filesystem::path TFrmMain::StagingFolder() const {
    if (preview_) return preview_->stagingFolder;
    return PreparedCacheFolder(ExePath) / "share";
}

void TFrmMain::ApplyAssetList(FileList& list, std::string_view folder) {
    if (const ContentPlace* place = content_ ? content_->Item(folder) : nullptr) {
        if (auto entries = contentReader_->List(place->path, place->shown)) {
            list.ApplyEntries(place->path, *entries);
            contentListings_.insert_or_assign(std::string(folder), std::move(*entries));
            return;
        }
        report_.content.push_back(contentReader_->Trouble() + ", this PC's own " +
                                  std::string(folder) + " used");
    }
    contentListings_.erase(std::string(folder));
    list.ApplyFilePath(Asset(folder));
}

std::string TFrmMain::ShownFolder(std::string_view folder) const {
    if (contentListings_.contains(folder)) return content_->Item(folder)->shown;
    return std::string(folder);
}

std::optional<std::filesystem::path> TFrmMain::StagedFromContent(std::string_view folder,
                                                                 std::string_view name) {
    const auto listing = contentListings_.find(folder);
    if (listing == contentListings_.end()) return std::nullopt;
    const platform::FolderEntry* entry = FindEntry(listing->second, name);
    if (!entry) return std::nullopt;
    auto copy = StageContentPicture(*contentReader_, *content_->Item(folder), *entry,
                                    StagingFolder(), folder);
    if (copy) staged_.push_back(*copy);
    return copy;
}

platform::Picture TFrmMain::LayerPicture(const std::filesystem::path& file) const {
    // A preview keeps nothing in data/.
    if (preview_) return platform::Picture::Load(file);
    return platform::Picture::LoadKept(file, PreparedCacheFolder(ExePath));
}

std::filesystem::path TFrmMain::PicturePath(std::string_view folder, const std::string& name) {
    if (!contentListings_.contains(folder)) return Asset(folder) / PathFromUtf8(name);
    if (auto copy = StagedFromContent(folder, name)) return *copy;
    const std::string trouble = contentReader_->Trouble();
    throw platform::PictureError(trouble.empty() ? "a link or no regular file, not read" : trouble);
}

std::optional<std::string> TFrmMain::ContentNotice(std::string_view name) {
    const ContentPlace* place = content_ ? content_->Item(name) : nullptr;
    if (!place) return std::nullopt;
    if (auto bytes = contentReader_->Read(place->path, kContentTextLimit, place->shown)) {
        return DecodeNoticeText(*bytes);
    }
    report_.content.push_back(contentReader_->Trouble() + ", this PC's own " + std::string(name) +
                              " used");
    return std::nullopt;
}

std::optional<std::filesystem::path> TFrmMain::ContentWeatherPicture(std::string_view name) {
    const ContentPlace* place = content_ ? content_->Item("weatherpic") : nullptr;
    if (!place) return std::nullopt;
    if (!contentListings_.contains(std::string_view("weatherpic"))) {
        auto entries = contentReader_->List(place->path, place->shown);
        if (!entries) {
            report_.content.push_back(contentReader_->Trouble() +
                                      ", this PC's own weatherpic used");
            content_->items.erase("weatherpic");
            return std::nullopt;
        }
        contentListings_.insert_or_assign("weatherpic", std::move(*entries));
    }
    const auto& entries = contentListings_.find(std::string_view("weatherpic"))->second;
    if (!FindEntry(entries, name)) return std::filesystem::path();  // the content's folder lacks it
    if (auto copy = StagedFromContent("weatherpic", name)) return copy;
    return std::nullopt;
}

void TFrmMain::NoteContentSources() {
    if (!content_) return;
    std::string keys;
    for (const auto& [name, key] : content_->keys) {
        keys += (keys.empty() ? "" : ", ") + name + " from " + key.from;
    }
    if (!keys.empty()) report_.content.push_back("settings: " + keys);
    std::string items;
    for (const auto& [name, place] : content_->items) {
        items += (items.empty() ? "" : ", ") + place.shown;
    }
    report_.content.push_back("content: " + (items.empty() ? std::string("none") : items) +
                              "; the rest is this PC's own");
}

void TFrmMain::EndWeatherFetch() {
    if (!weatherFetch_) return;
    // A fetcher left running after a failed run would download for nothing and could show its
    // own error box after the customer has closed this run's.
    if (weatherFetch_->End()) {
        report_.notes.push_back("wmivo, started for the forecast, was ended since the run failed");
    }
    weatherFetch_.reset();
}

void TFrmMain::PrepareRun() {
    PicD.reset();
    // Started first: the last run's wallpaper is freed while this one is made.
    if (!preview_) replacedWallpaperRemoval_.emplace(WallpaperFile());
    ReadContent();
    NoteContentSources();
    ApplyAssetList(fllst1, "desk");
    ApplyAssetList(fllst3, "info");
    ApplyAssetList(fllst4, "bj");
    ApplyAssetList(fllst5, "gg");

    // Read as the file stands, before the stamps go in: a typo the operator made is named once.
    for (auto& note : UnreadableSettingsLinesIn(SettingsFile())) {
        report_.notes.push_back(std::move(note));
    }
    // A preview leaves the settings file as it is.
    Settings settings = preview_ ? ReadSettings(SettingsFile())
                                 : ReadAndStampSettings(SettingsFile(), HelpPageURL(ExePath));
    if (content_) ApplyContentSettings(*content_, settings);
    sCity = settings.city;
    sBarName = settings.cafeName;
    bBig = settings.bigIcons;
    sFontName = settings.fontName;
    warnings_ = settings.warnings;
    cropBackground_ = settings.cropBackground;
    textScale_ = TextScaleFor(settings.textScale, layout_.primary.bottom - layout_.primary.top);

    ApplyAssetList(fllst2, bBig ? "icobig" : "ico");

    // Started as soon as nothing can stop the run any more: it downloads while the canvas is
    // made and the layers are drawn. A preview downloads nothing.
    if (!preview_) weatherFetch_ = StartWeatherFetch(ExePath, sCity);
    SaveAheadBeforeTheCanvas();
    pngD.emplace(layout_.width, layout_.height);
    // Most logons draw the texts of the last one again. A preview keeps nothing in data/.
    if (!preview_) pngD->KeepTextsIn(PreparedCacheFolder(ExePath) / PathFromUtf8(kKeptTextsFile));
    // A face that is not installed falls back to the platform's user-interface font.
    pngD->CurrentFont().face = sFontName;
}

void TFrmMain::btn1Click() {
    DrawBackgroundAndIconBackdrops();
    // The background covers the screen, the layers little of it: the disk takes the file while
    // they are drawn, and only their rows are left to write at the end.
    if (!preview_) SaveAhead();
    // Each layer's rows go to the disk once it is drawn, so that at the end only the last one's
    // are left to flush.
    DrawInfoPicture();
    SaveLayerAhead();
    DrawBanner();
    SaveLayerAhead();
    DrawNoticePanel();
    SaveLayerAhead();
    DrawOemLogo();
    SaveLayerAhead();
    DrawWeatherPanel();
    NoteOverlappingLayers();
    if (preview_) return;
    if (!staged_.empty()) TrimStagedPictures(StagingFolder(), kStagedPicturesBudget, staged_);
    try {
        SaveAndApply();
    } catch (const MivoError&) {
        // A wallpaper saved but refused (a group policy owns the desktop's wallpaper) still makes
        // the backgrounds and texts it drew worth keeping.
        StorePreparedBackgrounds();
        pngD->StoreKeptTexts();
        KeepLayerRows();
        throw;
    }
    StorePreparedBackgrounds();
    pngD->StoreKeptTexts();
    KeepLayerRows();
}

std::filesystem::path TFrmMain::Asset(std::string_view relative) const {
    return platform::FindIgnoringCase(ExePath, PathFromUtf8(relative));
}

std::filesystem::path TFrmMain::WallpaperFile() const {
    return platform::DataFile(platform::DataFolderOf(ExePath), "mivo.bmp");
}

std::filesystem::path TFrmMain::SettingsFile() const {
    return platform::SettingsFileIn(platform::DataFolderOf(ExePath));
}

std::string TFrmMain::PickReadable(const FileList& list, const char* folder,
                                   const std::function<void(const std::filesystem::path&)>& use) {
    std::vector<std::size_t> left(list.Count());
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = i;
    std::exception_ptr firstError;
    while (!left.empty()) {
        auto pick = left.begin() + static_cast<std::ptrdiff_t>(PickIndex(left.size()));
        // The background picked before the canvas was made, whose file may be on its way.
        if (std::string_view(folder) == "desk" && earlyBackground_) {
            const auto early = std::find_if(left.begin(), left.end(), [&](std::size_t index) {
                return list.Items()[index] == *earlyBackground_;
            });
            if (early != left.end()) pick = early;
            earlyBackground_.reset();
        }
        const std::string& name = list.Items()[*pick];
        left.erase(pick);
        const std::string shown = ShownFolder(folder) + "/" + name;
        try {
            use(PicturePath(folder, name));
        } catch (const platform::PictureError& error) {
            // The operator learns which file to remove; the customer gets another picture.
            report_.skipped.push_back(shown + " (" + error.what() + ")");
            if (!firstError) firstError = std::current_exception();
            continue;
        }
        report_.pictures.push_back(shown);
        return name;
    }
    // Not one picture of the folder can be read: the first one's error, as with a single picture.
    std::rethrow_exception(firstError);
}

bool TFrmMain::PickFromContent(FileList& list, const char* folder,
                               const std::function<void(const std::filesystem::path&)>& use) {
    if (list.Count() == 0) return false;
    if (!contentListings_.contains(std::string_view(folder))) {
        PickReadable(list, folder, use);
        return true;
    }
    try {
        PickReadable(list, folder, use);
        return true;
    } catch (const platform::PictureError&) {
        report_.content.push_back("no picture of " + ShownFolder(folder) +
                                  " could be drawn, this PC's own " + folder + " used");
    }
    contentListings_.erase(std::string(folder));
    list.ApplyFilePath(Asset(folder));
    if (list.Count() == 0) return false;
    PickReadable(list, folder, use);
    return true;
}

void TFrmMain::DrawBackgroundAndIconBackdrops() {
    if (fllst1.Count() == 0) return;  // no backdrops either: they belong to a background
    PickFromContent(fllst1, "desk", [this](const std::filesystem::path& picture) {
        try {
            // The same picture on every monitor; what lies between monitors is seen by no one.
            for (const platform::Rect& monitor : layout_.monitors) DrawBackground(picture, monitor);
        } catch (const platform::PictureError&) {
            ForgetBackground();
            throw;
        }
    });
    if (fllst2.Count() == 0) return;
    // The background is drawn first: a shell still starting has had that time to show its icons.
    std::string missing;
    PickFromContent(fllst2, bBig ? "icobig" : "ico", [&](const std::filesystem::path& picture) {
        missing = DrawIconBackdrops(*pngD, picture, desktopIcons_);
    });
    if (!missing.empty()) report_.notes.push_back(missing);
}

void TFrmMain::ForgetBackground() {
    // A picture that failed half way may have drawn part of a monitor, and a prepared entry of it
    // may be on another: the next one starts from the white canvas the first one had.
    PicD.reset();
    for (const auto& writer : backgroundWriters_) writer->Drop();
    backgroundWriters_.clear();
    savedAhead_.reset();
    savedAheadFrom_.reset();
    std::uint8_t* pixels = pngD->PixelsForWriting();
    for (const platform::Rect& monitor : layout_.monitors) {
        for (int y = monitor.top; y < monitor.bottom; ++y) {
            std::uint8_t* row = pixels + static_cast<std::size_t>(y) * pngD->Stride() +
                                std::size_t{4} * static_cast<std::size_t>(monitor.left);
            std::fill(row,
                      row + std::size_t{4} * static_cast<std::size_t>(monitor.right - monitor.left),
                      std::uint8_t{255});
        }
    }
    pngD->PixelsWritten();
}

void TFrmMain::DrawBackgroundCropped(const std::filesystem::path& picture, platform::Rect rect) {
    if (!PicD) PicD = platform::Picture::Load(picture);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Drawn on a canvas of the monitor's own, which cuts what overflows it, so the neighbouring
    // monitors keep their pictures.
    platform::Canvas monitor(width, height);
    monitor.DrawStretched(*PicD, CoverRect(PicD->Width(), PicD->Height(), width, height));
    std::uint8_t* pixels = pngD->PixelsForWriting();
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels + static_cast<std::size_t>(rect.top + y) * pngD->Stride() +
                        std::size_t{4} * static_cast<std::size_t>(rect.left),
                    monitor.Rows() + static_cast<std::size_t>(y) * monitor.Stride(),
                    std::size_t{4} * static_cast<std::size_t>(width));
    }
    pngD->PixelsWritten();
}

void TFrmMain::DrawBackground(const std::filesystem::path& picture, platform::Rect rect) {
    // Prepared backgrounds are stretched ones: a cropped background is drawn from its picture.
    if (cropBackground_) {
        DrawBackgroundCropped(picture, rect);
        return;
    }
    if (preview_) {
        // Nothing in data/: no prepared background read (a stale one would be removed) or stored.
        if (!PicD) PicD = platform::Picture::Load(picture);
        pngD->DrawStretched(*PicD, rect, {});
        return;
    }
    const auto key = PreparedKeyFor(picture, rect.right - rect.left, rect.bottom - rect.top);
    const auto cache = PreparedCacheFolder(ExePath);
    const std::size_t offset = static_cast<std::size_t>(rect.top) * pngD->Stride() +
                               std::size_t{4} * static_cast<std::size_t>(rect.left);
    // The background is the first layer, so the rectangle is still white, as the canvas was
    // when the prepared background was drawn.
    // Begun from another entry before the canvas was made: that file is not this one's.
    if (savedAheadFrom_ && savedAheadFrom_ != key) savedAhead_.reset();
    const bool begunBefore = savedAheadFrom_ && savedAheadFrom_ == key;
    savedAheadFrom_.reset();
    if (key) {
        // Started first: the file is written from the entry while the entry is read onto the
        // canvas.
        const bool aside = begunBefore || SaveAheadFromEntry(cache, *key, rect);
        const PreparedLoad loaded = LoadPreparedBackground(
            cache, *key, {pngD->PixelsForWriting() + offset, pngD->Stride()});
        pngD->PixelsWritten();
        if (loaded == PreparedLoad::Loaded) {
            // In the file already: only what is drawn over them from now on is to be written
            // again.
            if (aside) pngD->TakeChangedRows();
            return;
        }
        // Written from an entry that is not drawn: the file is begun again.
        if (aside) savedAhead_.reset();
    }
    // Decoded once, however many monitors it is stretched onto.
    if (!PicD) PicD = platform::Picture::Load(picture);
    // Written as it is drawn, before any layer covers it; monitors of one size share an entry.
    std::unique_ptr<PreparedBackgroundWriter> writer;
    if (key && !StoringEntry(PreparedEntryFile(cache, *key))) {
        writer = std::make_unique<PreparedBackgroundWriter>(cache, *key, pngD->Rows() + offset,
                                                            pngD->Stride());
    }
    // Rows across the whole canvas are final once drawn: they go into the wallpaper file as they
    // come, while the rest of the picture is decoded.
    const bool streamed = rect.left == 0 && rect.right == pngD->Width() && StartStreamedSave();
    const PixelRows pixels = WallpaperPixels();
    platform::Canvas::RowsDrawn rowsDrawn;
    if (writer || streamed) {
        rowsDrawn = [&](int first, int count) {
            if (writer) writer->RowsDrawn(first, count);
            if (streamed)
                savedAhead_->WriteRows(pixels, rect.top + first, rect.top + first + count);
        };
    }
    pngD->DrawStretched(*PicD, rect, rowsDrawn);
    // In the file already: only what is drawn over them from now on is to be written again.
    if (streamed) pngD->TakeChangedRows();
    if (writer) backgroundWriters_.push_back(std::move(writer));
}

bool TFrmMain::SaveAheadFromEntry(const std::filesystem::path& cache, const PreparedKey& key,
                                  platform::Rect rect) {
    // Rows across the whole canvas are final once the entry is drawn: a thread of their own
    // writes them into the wallpaper file from the entry, which holds them as the file does,
    // while the layers are drawn.
    const PixelRows geometry = WallpaperGeometry();
    if (rect.left != 0 || rect.right != layout_.width || geometry.firstColumn != 0 ||
        geometry.firstRow != 0 || !StartStreamedSave()) {
        return false;
    }
    const int top = rect.top;
    savedAhead_->WriteAside(
        geometry, top, rect.bottom, [cache, key, top](const BmpSaveAhead::RowsWrite& write) {
            return ReadPreparedRows(cache, key,
                                    [&](int first, int end, std::string_view fileBytes) {
                                        write(top + first, top + end, fileBytes);
                                    });
        });
    return true;
}

bool TFrmMain::StartStreamedSave() {
    if (preview_) return false;
    if (!savedAhead_) {
        savedAhead_.emplace(WallpaperFile(), kWallpaperReaders, kReplacedWallpaper);
        if (!savedAhead_->Open(WallpaperGeometry())) savedAhead_.reset();
    }
    return savedAhead_.has_value();
}

void TFrmMain::SaveAheadBeforeTheCanvas() {
    // One monitor, the PC's own pictures, stretched: the monitor is the whole canvas, and the
    // pick costs nothing but a name.
    if (preview_ || cropBackground_ || layout_.monitors.size() != 1 || fllst1.Count() == 0 ||
        contentListings_.contains(std::string_view("desk"))) {
        return;
    }
    earlyBackground_ = fllst1.Items()[PickIndex(fllst1.Count())];
    const platform::Rect rect = layout_.monitors.front();
    const auto key = PreparedKeyFor(PicturePath("desk", *earlyBackground_), rect.right - rect.left,
                                    rect.bottom - rect.top);
    const auto cache = PreparedCacheFolder(ExePath);
    // A first run has no entry yet: its file is begun as the picture is decoded.
    if (!key || !FileExists(PreparedEntryFile(cache, *key))) return;
    if (SaveAheadFromEntry(cache, *key, rect)) savedAheadFrom_ = key;
}

bool TFrmMain::StoringEntry(const std::filesystem::path& entryFile) const {
    for (const auto& writer : backgroundWriters_) {
        if (writer->EntryFile() == entryFile) return true;
    }
    return false;
}

void TFrmMain::StorePreparedBackgrounds() {
    // Written meanwhile; put in place now that the wallpaper is saved.
    std::vector<std::filesystem::path> stored;
    for (const auto& writer : backgroundWriters_) {
        if (writer->Finish()) stored.push_back(writer->EntryFile());
    }
    backgroundWriters_.clear();
    // Each new picture adds an entry: the oldest go once the cache passes its budget, never one
    // that --prepare made (a diskless café's image holds those for its screens).
    if (!stored.empty()) {
        const auto cache = PreparedCacheFolder(ExePath);
        std::vector<std::filesystem::path> keep = PreparedByCommand(cache);
        keep.insert(keep.end(), stored.begin(), stored.end());
        TrimPreparedCache(cache, kPreparedCacheBudget, keep);
    }
}

void TFrmMain::DrawInfoPicture() {
    if (fllst3.Count() == 0) return;
    PickFromContent(fllst3, "info", [this](const std::filesystem::path& file) {
        const auto picture = LayerPicture(file);
        const CanvasPoint place =
            InfoPicturePlace(layout_.primary, picture.Width(), picture.Height());
        pngD->Draw(picture, place.x, place.y);
        NoteLayer(place, picture, "info picture");
    });
}

platform::Font TFrmMain::LayerFont(int pointSize, bool bold) const {
    // A face that is not installed falls back to the platform's user-interface font.
    return {sFontName, ScaledPointSize(pointSize, textScale_), bold, kWhite};
}

void TFrmMain::DrawBanner() {
    if (fllst4.Count() == 0) return;
    std::optional<platform::Picture> picture;
    CanvasPoint place;
    PickFromContent(fllst4, "bj", [&](const std::filesystem::path& file) {
        picture = LayerPicture(file);
        place = BannerPlace(layout_.primary, picture->Width());
        pngD->Draw(*picture, place.x, place.y);
        NoteLayer(place, *picture, "banner");
    });
    if (!picture) return;
    const int x = place.x;
    const int y = place.y;
    pngD->CurrentFont() = LayerFont(14, true);
    bannerDrawn_ = true;
    pngD->DrawText(
        BannerText(sBarName, computerName_.empty() ? GetComputerNameText() : computerName_),
        {x, y, x + picture->Width(), y + picture->Height()},
        platform::TextLayout::SingleLineCentered);
}

void TFrmMain::DrawNoticeText(const std::string& text, platform::Rect rect) {
    pngD->CurrentFont() = LayerFont(9, false);
    mmo1.SetText(text);
    pngD->DrawText(mmo1.Text(), rect, platform::TextLayout::WrappedCentered);
}

void TFrmMain::DrawNoticePanel() {
    if (fllst5.Count() == 0) return;
    std::optional<platform::Picture> panel;
    NoticePanelPlace place;
    PickFromContent(fllst5, "gg", [&](const std::filesystem::path& file) {
        panel = LayerPicture(file);
        place = PlaceNoticePanel(layout_.primary, panel->Width(), panel->Height());
        pngD->Draw(*panel, place.picture.x, place.picture.y);
        NoteLayer(place.picture, *panel, "notice panel");
    });
    if (!panel) return;
    noticePanelHeight_ = panel->Height();

    auto text = ContentNotice("gg.txt");
    DrawNoticeText(text ? *text : ReadNoticeText(Asset("data/gg.txt")), place.text);

    auto secondText = ContentNotice("sf.txt");
    if (!secondText) {
        const auto ownFile = Asset("data/sf.txt");
        if (!FileExists(ownFile)) return;
        secondText = ReadNoticeText(ownFile);
    }
    pngD->Draw(*panel, place.secondPicture.x, place.secondPicture.y);
    NoteLayer(place.secondPicture, *panel, "second notice panel");
    DrawNoticeText(*secondText, place.secondText);
}

bool TFrmMain::DrawContentLogo() {
    const ContentPlace* place = content_ ? content_->Item("mivo") : nullptr;
    if (!place) return false;
    auto entries = contentReader_->List(place->path, place->shown);
    if (!entries) {
        report_.content.push_back(contentReader_->Trouble() + ", this PC's own mivo used");
        return false;
    }
    logoWanted_ = FindEntry(*entries, "nooem.png") == nullptr;
    const bool replaced = FindEntry(*entries, "oem.png") != nullptr;
    contentListings_.insert_or_assign("mivo", std::move(*entries));
    if (!logoWanted_ || !replaced) return true;
    try {
        img1 = LayerPicture(PicturePath("mivo", "oem.png"));
        report_.pictures.push_back(place->shown + "/oem.png");
        return true;
    } catch (const platform::PictureError& error) {
        report_.content.push_back(place->shown + "/oem.png cannot be drawn (" + error.what() +
                                  "), this PC's own mivo used");
    }
    contentListings_.erase(std::string("mivo"));
    return false;
}

void TFrmMain::DrawOemLogo() {
    if (!DrawContentLogo()) {
        if (FileExists(Asset("mivo/nooem.png"))) return;
        const auto replacement = Asset("mivo/oem.png");
        if (FileExists(replacement)) img1 = LayerPicture(replacement);
    } else if (!logoWanted_) {
        return;
    }
    // An operator's logo larger than the built-in one moves in from the corner, so it is not cut.
    const CanvasPoint place = LogoPlace(layout_.primary, img1.Width(), img1.Height());
    pngD->Draw(img1, place.x, place.y);
    NoteLayer(place, img1);
}

void TFrmMain::NoteLayer(CanvasPoint place, const platform::Picture& picture, std::string name) {
    const platform::Rect rect{place.x, place.y, place.x + picture.Width(),
                              place.y + picture.Height()};
    layersDrawn_.push_back(rect);
    // The logo sits in the info picture's corner by design: it is not named.
    if (!name.empty()) namedLayers_.push_back({std::move(name), rect});
}

void TFrmMain::NoteOverlappingLayers() {
    std::vector<NamedRect> layers = namedLayers_;
    layers.push_back({"weather panel", weatherPanel_});
    const std::vector<std::string> overlaps = OverlappingLayers(layers);
    if (overlaps.empty()) return;
    std::string note = "layers overlap at " +
                       std::to_string(layout_.primary.right - layout_.primary.left) + "x" +
                       std::to_string(layout_.primary.bottom - layout_.primary.top) + ": ";
    for (std::size_t i = 0; i < overlaps.size(); ++i) note += (i ? ", " : "") + overlaps[i];
    report_.notes.push_back(note);
}

platform::Font TFrmMain::WeatherTextFont() const {
    // The old program's panel set only size and colour, so it kept the banner's bold unless the
    // notice panel had turned it off.
    return LayerFont(9, bannerDrawn_ && noticePanelHeight_ == 0);
}

void TFrmMain::DrawWeatherPanel() {
    WeatherLayer layer{.canvas = *pngD,
                       .screen = layout_.primary,
                       .exePath = ExePath,
                       .noticePanelHeight = noticePanelHeight_,
                       .textBuffer = mmo1,
                       .font = WeatherTextFont(),
                       .scale = textScale_,
                       .openHelpPage = [this] { OpenHelpPage(ExePath); },
                       .quiet = preview_ || !ErrorPromptsWanted(),
                       .warnings = warnings_,
                       .otherLayers = layersDrawn_,
                       .drawnPanel = &weatherPanel_};
    if (content_ && content_->Item("weatherpic")) {
        layer.findPicture = [this](std::string_view name) { return ContentWeatherPicture(name); };
    }
    if (preview_) {
        // The forecast at hand: the café's shared one of today, else this PC's whatever its age;
        // none: no panel.
        if (sCity.empty()) {
            report_.weather = "no city";
            return;
        }
        const auto shared = SharedForecastCopy();
        if (shared) layer.weatherFile = *shared;
        report_.weather = DrawForecast(layer) +
                          (shared ? ", the shared folder's forecast" : ", this PC's forecast");
        return;
    }
    if (!weatherFetch_) {
        report_.weather = DrawWeatherLayerUnfetched(layer, sCity);
        return;
    }
    // Every layer but the forecast is drawn: once it is in, only its rows are left to write, and
    // the disk has had the wait to take the rest.
    SaveAhead();
    WeatherLayer waited = layer;
    const auto started = std::chrono::steady_clock::now();
    if (!weatherFetch_->WaitForResult(forecastWaitBeforeApply)) {
        // A slow site, or a fetcher whose box waits for somebody: the customer gets the new
        // wallpaper now and the forecast when it comes, within the fetch's own bound.
        ApplyWithoutTheForecast();
        const auto waitedSoFar = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        waited.fetcherWaitLimit =
            std::max(layer.fetcherWaitLimit - waitedSoFar, std::chrono::milliseconds::zero());
        SaveAhead();
    }
    report_.weather = FinishWeatherLayer(waited, *weatherFetch_);
    weatherFetch_.reset();
}

std::optional<std::filesystem::path> TFrmMain::SharedForecastCopy() {
    const auto sharedFolder = SharedFolder();
    if (sharedFolder.empty() || (contentReader_ && contentReader_->Hung())) return std::nullopt;
    const fetcher::StationMatch station = fetcher::FindStation(sCity);
    if (station.code.empty()) return std::nullopt;
    // Read as the fetcher reads it, and only a forecast it would take is drawn: this fetcher's
    // shape, this city's and station's, fetched today.
    fetcher::ShareLimits limits;
    limits.accessLimit = contentLimits_.accessLimit;
    fetcher::SharedFolder share(sharedFolder, {station.cityName, station.code}, computerName_,
                                limits);
    const auto forecast = share.LookForTodaysForecast(platform::LocalIsoTime());
    if (!share.Refusal().empty()) report_.content.push_back(share.Refusal());
    if (!share.Trouble().empty()) report_.content.push_back(share.Trouble());
    if (!forecast) return std::nullopt;
    const auto copy = preview_->stagingFolder / PathFromUtf8(kWeatherFileName);
    WeatherFileWriter writer(copy);
    fetcher::WriteForecast(forecast->values, forecast->origin.fetchedAt, writer);
    if (forecast->warnings) {
        writer.WriteWarnings(*forecast->warnings);
        writer.Save();
    }
    return copy;
}

void TFrmMain::ApplyWithoutTheForecast() {
    try {
        const PixelRows pixels = WallpaperPixels();
        if (!FinishSaveAhead(pixels)) SaveWallpaperFile(pixels);
        ApplyWallpaperFile(true);
    } catch (const MivoError&) {
        StorePreparedBackgrounds();
        throw;
    }
    appliedWithoutTheForecast_ = true;
    const auto waited = forecastWaitBeforeApply.count();
    report_.notes.push_back("wallpaper applied without the forecast after " +
                            (waited % 1000 == 0 ? std::to_string(waited / 1000) + " s"
                                                : std::to_string(waited) + " ms") +
                            ": the fetcher had not ended");
}

PixelRows TFrmMain::WallpaperGeometry() const {
    PixelRows pixels{nullptr, 0, layout_.width, layout_.height};
    if (layout_.monitors.size() > 1 && platform::SpannedWallpaperIsTiled()) {
        pixels.firstColumn = layout_.tileOrigin.x;
        pixels.firstRow = layout_.tileOrigin.y;
    }
    return pixels;
}

PixelRows TFrmMain::WallpaperPixels() const {
    PixelRows pixels = WallpaperGeometry();
    pixels.rows = pngD->Rows();
    pixels.stride = pngD->Stride();
    return pixels;
}

void TFrmMain::SaveAhead() {
    if (savedAhead_) {
        SaveLayerAhead();
        return;
    }
    pngD->TakeChangedRows();
    savedAhead_.emplace(WallpaperFile(), kWallpaperReaders, kReplacedWallpaper);
    if (!savedAhead_->Begin(WallpaperPixels())) savedAhead_.reset();
}

void TFrmMain::SaveLayerAhead() {
    const std::vector<platform::Canvas::RowSpan> changed = pngD->TakeChangedRows();
    NoteLayerRows(changed);
    if (savedAhead_ && !savedAhead_->Update(WallpaperPixels(), changed)) savedAhead_.reset();
}

bool TFrmMain::FinishSaveAhead(const PixelRows& pixels) {
    return FinishSaveAhead(pixels, pngD->TakeChangedRows());
}

bool TFrmMain::FinishSaveAhead(const PixelRows& pixels,
                               const std::vector<platform::Canvas::RowSpan>& changed) {
    NoteLayerRows(changed);
    if (!savedAhead_) return false;
    const bool saved = savedAhead_->Finish(pixels, changed);
    savedAhead_.reset();
    return saved;
}

const std::vector<platform::Canvas::RowSpan>& TFrmMain::LastLayerRows() {
    if (!lastLayerRows_) {
        std::string text;
        platform::ReadWholeFile(PreparedCacheFolder(ExePath) / PathFromUtf8(kLayerRowsFile), text,
                                platform::FilePlace::DataFolder, kLargestLayerRowsFile);
        lastLayerRows_ = ParseRowSpans(text, layout_.height);
    }
    return *lastLayerRows_;
}

void TFrmMain::NoteLayerRows(const std::vector<platform::Canvas::RowSpan>& changed) {
    for (const platform::Canvas::RowSpan& span : changed)
        platform::Canvas::AddRowSpan(layerRows_, span);
}

void TFrmMain::KeepLayerRows() {
    if (layerRows_ == LastLayerRows()) return;
    const auto cache = PreparedCacheFolder(ExePath);
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    // Only a hint: a file that cannot be written costs the next run's save ahead some speed.
    static_cast<void>(
        platform::ReplaceWholeFile(cache / PathFromUtf8(kLayerRowsFile), RowSpansText(layerRows_)));
}

void TFrmMain::SaveWallpaperFile(const PixelRows& pixels) {
    const auto save = [&] {
        SaveFileAtomically(
            WallpaperFile(), [&pixels](const platform::ByteSink& sink) { WriteBmp(pixels, sink); },
            kWallpaperReaders);
    };
    try {
        save();
    } catch (const MivoError&) {
        if (backgroundWriters_.empty()) throw;
        // This run's prepared backgrounds, written but not yet in place, may take the room the
        // wallpaper needs: they give way, and the save is tried once more.
        for (const auto& writer : backgroundWriters_) writer->Drop();
        backgroundWriters_.clear();
        save();
    }
}

void TFrmMain::NoteWallpaperResult(const platform::WallpaperResult& wallpaper) {
    report_.wallpaper = wallpaper.LogText();
    switch (wallpaper.outcome) {
        case platform::WallpaperOutcome::Applied:
            report_.wallpaperResult = wallpaper.secondTry ? "second try" : "applied";
            return;
        case platform::WallpaperOutcome::NoDesktop:
            report_.wallpaperResult = "saved only";
            return;
        case platform::WallpaperOutcome::Refused:
        case platform::WallpaperOutcome::SettingsNotWritten:
            report_.wallpaperResult = "not applied";
            return;
    }
}

void TFrmMain::SaveAndApply() {
    const PixelRows pixels = WallpaperPixels();
    if (appliedWithoutTheForecast_) {
        // Applied already: a second time only when the forecast added its panel.
        const std::vector<platform::Canvas::RowSpan> changed = pngD->TakeChangedRows();
        if (changed.empty()) {
            savedAhead_.reset();
            report_.notes.push_back("no forecast came to add to the wallpaper");
            NoteABackgroundThatReplacesTheWallpaper();
            return;
        }
        if (!FinishSaveAhead(pixels, changed)) SaveWallpaperFile(pixels);
        ApplyWallpaperFile(false);
        report_.notes.push_back("forecast added and the wallpaper applied again");
        NoteABackgroundThatReplacesTheWallpaper();
        return;
    }
    // A save ahead that failed is tried again whole, which reports the reason.
    if (!FinishSaveAhead(pixels)) SaveWallpaperFile(pixels);
    ApplyWallpaperFile(true);
    NoteABackgroundThatReplacesTheWallpaper();
}

void TFrmMain::ApplyWallpaperFile(bool showDesktop) {
    const bool spanned = layout_.monitors.size() > 1;
    const auto fit = spanned ? platform::WallpaperFit::Spanned : platform::WallpaperFit::Centred;
    const platform::WallpaperResult wallpaper = platform::SetWallpaper(WallpaperFile(), fit);
    NoteWallpaperResult(wallpaper);
    // Once: by the second time the customer may have a window open.
    if (showDesktop && wallpaper.DesktopWanted()) platform::ShowDesktop();
    if (!wallpaper.message.empty()) throw MivoError(wallpaper.message);
    terminationRequested_ = true;
}

void TFrmMain::NoteABackgroundThatReplacesTheWallpaper() {
    // Set all the same (the system turns a slideshow off where it sets a picture): the operator
    // learns from the log why the wallpaper may still not be seen.
    if (const auto background = platform::BackgroundThatReplacesTheWallpaper()) {
        report_.notes.push_back("the desktop's background is still " + *background +
                                ", which replaces the wallpaper");
    }
}

}  // namespace mivo::composer
