#pragma once
// The composer's main object: its state for one run and the handlers that do the run.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composer/bitmap_file.hpp"
#include "composer/cafe_content.hpp"
#include "composer/desktop_layout.hpp"
#include "composer/file_list.hpp"
#include "composer/layer_text.hpp"
#include "composer/prepared_background.hpp"
#include "composer/prepared_background_writer.hpp"
#include "platform/canvas.hpp"
#include "platform/desktop_icons.hpp"
#include "platform/process.hpp"
#include "platform/screen.hpp"
#include "platform/wallpaper.hpp"

namespace mivo::composer {

// What a run did, for the run log.
struct RunReport {
    std::vector<std::string> pictures;  // the picked pictures, "desk/dawn.jpg", in layer order
    // Pictures that could not be read and gave way to another: "desk/cut.jpg (<the error>)".
    std::vector<std::string> skipped;
    std::string weather = "not reached";  // what became of the forecast
    // What became of the wallpaper, in the run log's words, and in one word for the status page
    // ("applied", "second try", "not applied", "saved only", "not reached").
    std::string wallpaper = "not reached";
    std::string wallpaperResult = "not reached";
    // What else the operator should know: the shell's icon view that never came, a background
    // type that replaces the wallpaper later.
    std::vector<std::string> notes;
    // With a shared folder: the zone, what came from the shared folder's content and what could
    // not be read there.
    std::vector<std::string> content;
    std::string zone;  // this PC's zone of 分区.ini; empty when it has none
};

// A run that only shows what a computer would get: no wallpaper set, nothing written in data/,
// nothing downloaded.
struct PreviewRequest {
    ZoneChoice zone;                      // whose content, by computer name or by zone
    std::filesystem::path stagingFolder;  // where pictures of the shared folder are copied
};

// How long the composer waits for the forecast before it applies the wallpaper without it; the
// forecast that comes later, within the fetch's own bound, is added and the wallpaper applied
// again.
inline constexpr std::chrono::milliseconds kForecastWaitBeforeApply{3000};

// One run of the composer. The program makes one with its own folder and the system's monitors;
// tests make one over a folder of their own and monitors, or one screen size, of their choosing.
class TFrmMain {
  public:
    TFrmMain(std::filesystem::path programFolder, std::span<const platform::Monitor> monitors);
    TFrmMain(std::filesystem::path programFolder, platform::ScreenSize screen);
    ~TFrmMain();
    TFrmMain(const TFrmMain&) = delete;
    TFrmMain& operator=(const TFrmMain&) = delete;

    // The whole job: PrepareRun, then the composition. Errors leave as MivoError, after the
    // fetcher the run started has been ended if it still ran (the report notes it).
    void FormCreate();
    // Ends a fetcher still running, releases the background picture, then the canvas.
    void FormDestroy();

    // FormCreate's steps before the composition: the folder, the asset lists and the settings, in
    // the order that decides which error is reported first; then the weather fetch starts, so
    // that it downloads while the canvas is made and the layers are drawn; then the canvas.
    void PrepareRun();

    // The composition: every layer in order, then the save and the wallpaper.
    void btn1Click();

    // The layers, each skipped when its folder holds no picture.
    void DrawBackgroundAndIconBackdrops();
    void DrawInfoPicture();
    void DrawBanner();
    void DrawNoticePanel();
    void DrawOemLogo();
    void DrawWeatherPanel();
    // Notes once, naming them, the layers that overlap at this screen size (the logo, in the info
    // picture's corner by design, is left out).
    void NoteOverlappingLayers();
    // Saves "data/mivo.bmp" and makes it the wallpaper; the run is over after it. A background
    // type that will replace the wallpaper is noted in the report. After a wallpaper applied
    // without the forecast, only a forecast that came and was drawn makes a second save and apply.
    void SaveAndApply();
    void NoteWallpaperResult(const platform::WallpaperResult& wallpaper);
    // Waits until the backgrounds drawn from their picture are stored as prepared backgrounds, for
    // the next runs.
    void StorePreparedBackgrounds();

    // ExePath / relative ("data/gg.txt"), found in any case as Windows finds it.
    std::filesystem::path Asset(std::string_view relative) const;
    std::filesystem::path WallpaperFile() const;
    std::filesystem::path SettingsFile() const;
    // The canvas, the monitors on it and the primary one, which the layers are placed in.
    const DesktopLayout& Layout() const { return layout_; }
    // Height of the notice picture, 0 when no notice panel was drawn; the weather panel sits below.
    int NoticePanelHeight() const { return noticePanelHeight_; }
    // The whole font of the forecast's text: size 9, white, bold exactly when the banner was drawn
    // and the notice panel was not, the look the panel has always had.
    platform::Font WeatherTextFont() const;
    bool TerminationRequested() const { return terminationRequested_; }
    const RunReport& Report() const { return report_; }

    // The café's content on the shared folder ("共享目录"), read once, before anything is drawn;
    // PrepareRun reads it if it was not. Nothing is read without a shared folder.
    void ReadContent();
    const CafeContent* Content() const { return content_ ? &*content_ : nullptr; }
    // "错误提示" as the content and the settings file set it.
    bool ErrorPromptsWanted() const;
    // Whether an access to the shared folder did not answer this run: the run's other writes
    // there (the log line, the status page) must leave it alone.
    bool SharedFolderHung() const { return contentReader_ && contentReader_->Hung(); }
    // The shared folder's time limits; before PrepareRun.
    void SetContentLimits(ContentLimits limits) { contentLimits_ = limits; }
    // Makes the run a preview; before PrepareRun.
    void SetPreview(PreviewRequest request);
    bool IsPreview() const { return preview_.has_value(); }

    // Plain names for the old-named fields that callers read.
    const platform::Canvas& WallpaperCanvas() const { return *pngD; }
    const std::optional<platform::Picture>& BackgroundPicture() const { return PicD; }
    const platform::Picture& Logo() const { return img1; }
    const std::string& City() const { return sCity; }
    const std::string& CafeName() const { return sBarName; }
    const std::string& FontName() const { return sFontName; }
    bool BigIcons() const { return bBig; }
    bool WeatherWarnings() const { return warnings_; }
    bool CropsBackground() const { return cropBackground_; }
    double TextScale() const { return textScale_; }
    const FileList& IconBackdropList() const { return fllst2; }
    // The text the last text layer drew.
    const std::string& LastLayerText() const { return mmo1.Text(); }

    // The weather layer's wait before it applies the wallpaper without the forecast; tests
    // shorten it.
    std::chrono::milliseconds forecastWaitBeforeApply = kForecastWaitBeforeApply;

  private:
    // The form's own names, as the old program's form has them (ARCHITECTURE.md, "Old names").
    std::optional<platform::Canvas> pngD;   // the wallpaper being painted
    std::optional<platform::Picture> PicD;  // the background picture, kept for the run
    std::filesystem::path ExePath;          // the program's folder
    std::string sCity;
    std::string sBarName;
    std::string sFontName;
    bool bBig = false;
    FileList fllst1;         // desk/
    FileList fllst2;         // ico/ or icobig/
    FileList fllst3;         // info/
    FileList fllst4;         // bj/
    FileList fllst5;         // gg/
    LayerText mmo1;          // the text a layer is about to draw
    platform::Picture img1;  // the logo: built in, or mivo/oem.png once loaded

    // The whole font a text layer draws with: the settings' face ("字体"), white, at the layer's
    // size and weight. Each layer sets it whole, so its look does not depend on the layers before.
    platform::Font LayerFont(int pointSize, bool bold) const;
    // Hands use the full path of a randomly picked file of the list, which lists ExePath/folder;
    // when use throws PictureError the file is noted as skipped and another is picked, each at
    // most once. Returns the name used; when none can be used, the first file's error leaves.
    std::string PickReadable(const FileList& list, const char* folder,
                             const std::function<void(const std::filesystem::path&)>& use);
    // PickReadable over a list of the shared folder's content, which gives way to the PC's own
    // folder when none of its pictures can be read; false when there is nothing to draw then.
    bool PickFromContent(FileList& list, const char* folder,
                         const std::function<void(const std::filesystem::path&)>& use);
    // Points the list at the content's folder of that name when the shared folder has one and it
    // can be listed, else at the PC's own.
    void ApplyAssetList(FileList& list, std::string_view folder);
    // The file a picked picture is drawn from: the PC's own, or a local copy of the shared
    // folder's (PictureError when it could not be read there).
    std::filesystem::path PicturePath(std::string_view folder, const std::string& name);
    // A layer's picture, its decoded pixels kept in data/cache for the next run.
    platform::Picture LayerPicture(const std::filesystem::path& file) const;
    // What the list's pictures are called in the report: "desk" or "内容/desk".
    std::string ShownFolder(std::string_view folder) const;
    // A notice's text from the content; nothing when the content has none or it could not be read.
    std::optional<std::string> ContentNotice(std::string_view name);
    // The weather picture of that name from the content's weatherpic/ when it has one: the local
    // copy, or an empty path for a picture it lacks; nothing when the PC's own is to be used.
    std::optional<std::filesystem::path> ContentWeatherPicture(std::string_view name);
    std::optional<std::filesystem::path> StagedFromContent(std::string_view folder,
                                                           std::string_view name);
    std::filesystem::path StagingFolder() const;
    void NoteContentSources();
    // The settings' 共享目录; a preview reads it leaving the file as it is.
    std::filesystem::path SharedFolder() const;
    // The logo as the content's mivo/ has it; false when the PC's own mivo/ is to be used.
    bool DrawContentLogo();
    void CheckContentWritable();
    // The problems of 分区.ini, said in the run log once for each version of the file.
    void NoteZoneProblems();
    // A preview's copy, in its staging folder, of the shared folder's forecast of the city when
    // the fetcher would take it; nothing otherwise.
    std::optional<std::filesystem::path> SharedForecastCopy();
    // After a background picture failed: no decoded picture, no entries being stored, no
    // wallpaper file written ahead, the monitors white again.
    void ForgetBackground();
    void DrawNoticeText(const std::string& text, platform::Rect rect);
    // The picture filling rect with its proportions kept, centred, what overflows cut off.
    void DrawBackgroundCropped(const std::filesystem::path& picture, platform::Rect rect);
    // The picture stretched onto rect, from its prepared background when there is a current one;
    // or cropped, with "填充方式=裁剪".
    void DrawBackground(const std::filesystem::path& picture, platform::Rect rect);
    // Notes the picture's rectangle; a named one takes part in the overlap note.
    void NoteLayer(CanvasPoint place, const platform::Picture& picture, std::string name = {});
    // Whether this run already stores the entry file.
    bool StoringEntry(const std::filesystem::path& entryFile) const;
    // The canvas as the wallpaper file holds it; its geometry alone, before the canvas is made.
    PixelRows WallpaperPixels() const;
    PixelRows WallpaperGeometry() const;
    // Before the canvas is made: the one monitor's background picked and, when it has a prepared
    // background, the wallpaper file begun from that entry, so that the disk takes it while the
    // canvas is made. DrawBackground then takes that pick and that file.
    void SaveAheadBeforeTheCanvas();
    // Opens the wallpaper file for rows written as they are drawn; false when there is none (a
    // preview, a file that cannot be made).
    bool StartStreamedSave();
    // Has the wallpaper file take the rows of the prepared background that is loaded into rect,
    // from its entry; false when it does not (a rectangle narrower than the canvas, no file).
    bool SaveAheadFromEntry(const std::filesystem::path& cache, const PreparedKey& key,
                            platform::Rect rect);
    // Writes the wallpaper so far, or the rows drawn since it was last written, and has the disk
    // take them while the run goes on (the other layers are drawn, the forecast is awaited);
    // FinishSaveAhead then writes the rows drawn since and puts the file in place, false when it
    // could not.
    void SaveAhead();
    // The same once a layer is drawn, when the file is begun already.
    void SaveLayerAhead();
    bool FinishSaveAhead(const PixelRows& pixels);
    bool FinishSaveAhead(const PixelRows& pixels,
                         const std::vector<platform::Canvas::RowSpan>& changed);
    // The rows the last run's layers drew on (data/cache), read once; this run's are kept for the
    // next when they differ.
    const std::vector<platform::Canvas::RowSpan>& LastLayerRows();
    void NoteLayerRows(const std::vector<platform::Canvas::RowSpan>& changed);
    void KeepLayerRows();
    // Saves and applies the wallpaper as it stands, while the fetcher is still under way.
    void ApplyWithoutTheForecast();
    // Makes the saved file the wallpaper, showing the desktop when asked and the system wants it;
    // the system's refusal leaves as MivoError.
    void ApplyWallpaperFile(bool showDesktop);
    void NoteABackgroundThatReplacesTheWallpaper();
    // Saves the wallpaper file whole; should the save fail while prepared backgrounds of this run
    // wait to be put in place, they are dropped and the save is tried once more.
    void SaveWallpaperFile(const PixelRows& pixels);

    // Ends the fetcher PrepareRun started when it still runs, and notes it in the report: the run
    // has failed before the forecast was drawn.
    void EndWeatherFetch();

    DesktopLayout layout_;
    // Looks at the shell from the start of the run, so that the time spent drawing the background
    // counts toward the wait for a shell that is still starting.
    platform::DesktopIconWatch desktopIcons_;
    std::optional<platform::StartedProgram> weatherFetch_;  // set while the fetcher may run
    // Backgrounds drawn from their picture, being stored as prepared backgrounds.
    std::vector<std::unique_ptr<PreparedBackgroundWriter>> backgroundWriters_;
    std::optional<BmpSaveAhead> savedAhead_;  // the wallpaper file, written but not yet in place
    std::optional<std::string> earlyBackground_;  // the desk/ picture picked before the canvas
    std::optional<PreparedKey> savedAheadFrom_;   // the entry it was begun from then
    std::optional<std::vector<platform::Canvas::RowSpan>> lastLayerRows_;
    std::vector<platform::Canvas::RowSpan> layerRows_;  // drawn on by this run's layers
    // The last run's wallpaper, kept aside by its save, freed while this run draws. Not awaited
    // before this run's save keeps its own aside (on a busy disk the freeing takes longer than the
    // run's drawing): should it remove that one too, its blocks are only freed sooner.
    std::optional<platform::ReplacedFileRemoval> replacedWallpaperRemoval_;
    int noticePanelHeight_ = 0;
    bool warnings_ = false;  // "天气预警"
    // The pictures drawn on the primary monitor above the background and the icon backdrops:
    // what the warnings' band keeps clear of.
    std::vector<platform::Rect> layersDrawn_;
    // The layers the operator places by their pictures' sizes, by name: overlaps are noted.
    std::vector<NamedRect> namedLayers_;
    platform::Rect weatherPanel_;  // where the weather panel was drawn; empty when it was not
    bool bannerDrawn_ = false;
    bool appliedWithoutTheForecast_ = false;
    bool cropBackground_ = false;  // "填充方式=裁剪"
    double textScale_ = 1.0;       // "文字大小"
    bool terminationRequested_ = false;
    RunReport report_;
    std::optional<PreviewRequest> preview_;
    std::string computerName_;  // the banner's, and the zone's
    bool contentRead_ = false;
    ContentLimits contentLimits_;
    bool logoWanted_ = true;  // the content's mivo/ has no nooem.png
    std::unique_ptr<ContentReader> contentReader_;
    std::optional<CafeContent> content_;
    // The shared folder's listings the run draws from, by folder name ("desk").
    std::map<std::string, std::vector<platform::FolderEntry>, std::less<>> contentListings_;
    std::vector<std::filesystem::path> staged_;  // the local copies this run used
};

}  // namespace mivo::composer
