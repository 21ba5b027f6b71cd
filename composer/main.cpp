#include "composer/main.hpp"

#include <system_error>

#include "common/text.hpp"
#include "composer/bitmap_file.hpp"
#include "composer/builtin_logo.hpp"
#include "composer/help_page.hpp"
#include "composer/icon_backdrops.hpp"
#include "composer/machine_number.hpp"
#include "composer/notice_text.hpp"
#include "composer/random_pick.hpp"
#include "composer/settings.hpp"
#include "composer/weather_panel.hpp"
#include "platform/wallpaper.hpp"

namespace mivo::composer {
namespace {

constexpr platform::Color kWhite{255, 255, 255};

bool FileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int HalfToEven(int numerator, int denominator) {
    // Floor division, then the remainder decides; an exact half goes to the even quotient.
    int quotient = numerator / denominator;
    int remainder = numerator % denominator;
    if (remainder != 0 && ((remainder < 0) != (denominator < 0))) {
        --quotient;
        remainder += denominator;
    }
    const int twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && quotient % 2 != 0)) ++quotient;
    return quotient;
}

bool SetDesktopWallpaper(const std::filesystem::path& FileName, int Style, bool NoMinimize) {
    return platform::SetDesktopWallpaper(FileName, Style, NoMinimize);
}

TFrmMain::TFrmMain(std::filesystem::path programFolder, platform::ScreenSize screen)
    : ExePath(std::move(programFolder)), img1(BuiltInLogo()), screen_(screen) {}

TFrmMain::~TFrmMain() { FormDestroy(); }

void TFrmMain::FormCreate() {
    PrepareRun();
    btn1Click();
}

void TFrmMain::FormDestroy() {
    PicD.reset();
    pngD.reset();
}

void TFrmMain::PrepareRun() {
    pngD.emplace(screen_.width, screen_.height);
    PicD.reset();
    fllst1.ApplyFilePath(ExePath / "desk");
    fllst3.ApplyFilePath(ExePath / "info");
    fllst4.ApplyFilePath(ExePath / "bj");
    fllst5.ApplyFilePath(ExePath / "gg");

    const Settings settings = ReadAndStampSettings(SettingsFile(), HelpPageURL(ExePath));
    sCity = settings.sCity;
    sBarName = settings.sBarName;
    bBig = settings.bBig;
    sFontName = settings.sFontName;
    // A face that is not installed falls back to the platform's user-interface font.
    pngD->CurrentFont().face = sFontName;

    fllst2.ApplyFilePath(ExePath / (bBig ? "icobig" : "ico"));
}

void TFrmMain::btn1Click() {
    DrawBackgroundAndIconBackdrops();
    DrawInfoPicture();
    DrawBanner();
    DrawNoticePanel();
    DrawOemLogo();
    if (!sCity.empty()) DrawWeatherPanel();
    SaveAndApply();
}

std::filesystem::path TFrmMain::WallpaperFile() const { return ExePath / "data" / "mivo.bmp"; }

std::filesystem::path TFrmMain::SettingsFile() const { return ExePath / "data" / "mivo.ini"; }

std::filesystem::path TFrmMain::PickFrom(const FileList& list, const char* folder) {
    const std::string& name = list.Items()[PickIndex(list.Count())];
    report_.pictures.push_back(std::string(folder) + "/" + name);
    return ExePath / folder / PathFromUtf8(name);
}

void TFrmMain::DrawBackgroundAndIconBackdrops() {
    if (fllst1.Count() == 0) return;  // no backdrops either: they belong to a background
    PicD = platform::Picture::Load(PickFrom(fllst1, "desk"));
    pngD->DrawStretched(*PicD, {0, 0, pngD->Width(), pngD->Height()});
    if (fllst2.Count() == 0) return;
    DrawIconBackdrops(*pngD, PickFrom(fllst2, bBig ? "icobig" : "ico"));
}

void TFrmMain::DrawInfoPicture() {
    if (fllst3.Count() == 0) return;
    const auto picture = platform::Picture::Load(PickFrom(fllst3, "info"));
    pngD->Draw(picture, pngD->Width() - picture.Width() - 20,
               pngD->Height() - picture.Height() - 40);
}

void TFrmMain::DrawBanner() {
    if (fllst4.Count() == 0) return;
    const auto picture = platform::Picture::Load(PickFrom(fllst4, "bj"));
    const int x = HalfToEven(pngD->Width() - picture.Width(), 2);
    constexpr int y = 5;
    pngD->Draw(picture, x, y);
    auto& font = pngD->CurrentFont();
    font.pointSize = 14;
    font.bold = true;
    font.color = kWhite;
    pngD->DrawText(BannerText(sBarName, GetComputerNameText()),
                   {x, y, x + picture.Width(), y + picture.Height()},
                   platform::TextLayout::SingleLineCentered);
}

void TFrmMain::DrawNoticeText(const std::filesystem::path& textFile, platform::Rect rect) {
    auto& font = pngD->CurrentFont();
    font.pointSize = 9;
    font.color = kWhite;
    mmo1.SetText(ReadNoticeText(textFile));
    pngD->DrawText(mmo1.Text(), rect, platform::TextLayout::WrappedCentered);
}

void TFrmMain::DrawNoticePanel() {
    if (fllst5.Count() == 0) return;
    const auto panel = platform::Picture::Load(PickFrom(fllst5, "gg"));
    const int w = panel.Width();
    const int h = panel.Height();
    const int x = pngD->Width() - w - 10;
    noticePanelHeight_ = h;

    pngD->Draw(panel, x, 20);
    pngD->CurrentFont().bold = false;
    DrawNoticeText(ExePath / "data" / "gg.txt", {x + 10, 30, x + w - 20, h - 5});

    const auto secondText = ExePath / "data" / "sf.txt";
    if (!FileExists(secondText)) return;
    pngD->Draw(panel, x, h + 30);
    DrawNoticeText(secondText, {x + 10, h + 40, x + w - 20, 2 * h + 5});
}

void TFrmMain::DrawOemLogo() {
    if (FileExists(ExePath / "mivo" / "nooem.png")) return;
    // The place comes from the built-in logo's size, also when a replacement of another size is
    // drawn there.
    const int x = pngD->Width() - img1.Width() - 10;
    const int y = pngD->Height() - img1.Height() - 53;
    const auto replacement = ExePath / "mivo" / "oem.png";
    if (FileExists(replacement)) img1 = platform::Picture::Load(replacement);
    pngD->Draw(img1, x, y);
}

void TFrmMain::DrawWeatherPanel() {
    report_.weather = DrawWeatherLayer(
        {*pngD, ExePath, noticePanelHeight_, mmo1, [this] { OpenHelpPage(ExePath); }}, sCity);
}

void TFrmMain::SaveAndApply() {
    const PixelRows pixels{pngD->Rows(), pngD->Stride(), pngD->Width(), pngD->Height()};
    SaveFileAtomically(WallpaperFile(),
                       [&pixels](const platform::ByteSink& sink) { WriteBmp(pixels, sink); });
    SetDesktopWallpaper(WallpaperFile(), 0, false);
    terminateRequested_ = true;
}

}  // namespace mivo::composer
