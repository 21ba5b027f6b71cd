#pragma once
// The composer's main object: its state for one run and the handlers that do the run.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "composer/file_list.hpp"
#include "composer/line_store.hpp"
#include "platform/canvas.hpp"
#include "platform/screen.hpp"

namespace mivo::composer {

// Half-way values go to the even neighbour: 1065 / 2 gives 532, 1067 / 2 gives 534, -5 / 2 gives
// -2.
int HalfToEven(int numerator, int denominator);

// Makes the bitmap the wallpaper, centred for Style 0, and shows the desktop unless NoMinimize.
// True when the system accepted it.
bool SetDesktopWallpaper(const std::filesystem::path& FileName, int Style, bool NoMinimize);

// What a run did, for the run log.
struct RunReport {
    std::vector<std::string> pictures;  // the picked pictures, "desk/dawn.jpg", in layer order
    std::string weather = "no city";    // what became of the forecast
};

// One run of the composer. The program makes one with its own folder and the screen's size; tests
// make one over a folder of their own and a size of their choosing.
class TFrmMain {
  public:
    TFrmMain(std::filesystem::path programFolder, platform::ScreenSize screen);
    ~TFrmMain();
    TFrmMain(const TFrmMain&) = delete;
    TFrmMain& operator=(const TFrmMain&) = delete;

    // The whole job: PrepareRun, then the composition. Errors leave as MivoError.
    void FormCreate();
    // Releases the background picture, then the canvas.
    void FormDestroy();

    // FormCreate's steps before the composition: the canvas, the folder, the asset lists and the
    // settings, in the order that decides which error is reported first.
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
    // Saves "data/mivo.bmp" and makes it the wallpaper; the run is over after it.
    void SaveAndApply();

    std::filesystem::path WallpaperFile() const;
    std::filesystem::path SettingsFile() const;
    // Height of the notice picture, 0 when no notice panel was drawn; the weather panel sits below.
    int NoticePanelHeight() const { return noticePanelHeight_; }
    bool TerminateRequested() const { return terminateRequested_; }
    const RunReport& Report() const { return report_; }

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
    LineStore mmo1;          // the text a layer is about to draw
    platform::Picture img1;  // the logo: built in, or mivo/oem.png once loaded

  private:
    // The full path of a randomly picked file of the list, which lists ExePath/folder.
    std::filesystem::path PickFrom(const FileList& list, const char* folder);
    void DrawNoticeText(const std::filesystem::path& textFile, platform::Rect rect);

    platform::ScreenSize screen_;
    int noticePanelHeight_ = 0;
    bool terminateRequested_ = false;
    RunReport report_;
};

}  // namespace mivo::composer
