#include "composer/main.hpp"

#include <system_error>

#include "common/text.hpp"
#include "composer/bitmap_file.hpp"
#include "composer/builtin_logo.hpp"
#include "composer/icon_backdrops.hpp"
#include "composer/machine_number.hpp"
#include "composer/notice_text.hpp"
#include "composer/random_pick.hpp"
#include "composer/settings.hpp"
#include "composer/weather_panel.hpp"

namespace mivo::composer {
namespace {

constexpr platform::Color kWhite{255, 255, 255};

bool FileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

TFrmMain::TFrmMain(std::filesystem::path programFolder, std::span<const platform::Monitor> monitors)
    : ExePath(std::move(programFolder)), img1(BuiltInLogo()), layout_(LayOutDesktop(monitors)) {}

TFrmMain::TFrmMain(std::filesystem::path programFolder, platform::ScreenSize screen)
    : ExePath(std::move(programFolder)), img1(BuiltInLogo()), layout_(SingleScreenLayout(screen)) {}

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
    pngD.emplace(layout_.width, layout_.height);
    PicD.reset();
    fllst1.ApplyFilePath(ExePath / "desk");
    fllst3.ApplyFilePath(ExePath / "info");
    fllst4.ApplyFilePath(ExePath / "bj");
    fllst5.ApplyFilePath(ExePath / "gg");

    const Settings settings = ReadAndStampSettings(SettingsFile());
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

std::filesystem::path TFrmMain::PickFrom(const FileList& list, const char* folder) const {
    return ExePath / folder / PathFromUtf8(list.Items()[PickIndex(list.Count())]);
}

void TFrmMain::DrawBackgroundAndIconBackdrops() {
    if (fllst1.Count() == 0) return;  // no backdrops either: they belong to a background
    PicD = platform::Picture::Load(PickFrom(fllst1, "desk"));
    // The same picture on every monitor; what lies between monitors is seen by no one.
    for (const platform::Rect& monitor : layout_.monitors) pngD->DrawStretched(*PicD, monitor);
    if (fllst2.Count() == 0) return;
    DrawIconBackdrops(*pngD, PickFrom(fllst2, bBig ? "icobig" : "ico"));
}

void TFrmMain::DrawInfoPicture() {
    if (fllst3.Count() == 0) return;
    const auto picture = platform::Picture::Load(PickFrom(fllst3, "info"));
    const CanvasPoint place = InfoPicturePlace(layout_.primary, picture.Width(), picture.Height());
    pngD->Draw(picture, place.x, place.y);
}

void TFrmMain::DrawBanner() {
    if (fllst4.Count() == 0) return;
    const auto picture = platform::Picture::Load(PickFrom(fllst4, "bj"));
    const auto [x, y] = BannerPlace(layout_.primary, picture.Width());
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
    const NoticePanelPlace place = PlaceNoticePanel(layout_.primary, panel.Width(), panel.Height());
    noticePanelHeight_ = panel.Height();

    pngD->Draw(panel, place.picture.x, place.picture.y);
    pngD->CurrentFont().bold = false;
    DrawNoticeText(ExePath / "data" / "gg.txt", place.text);

    const auto secondText = ExePath / "data" / "sf.txt";
    if (!FileExists(secondText)) return;
    pngD->Draw(panel, place.secondPicture.x, place.secondPicture.y);
    DrawNoticeText(secondText, place.secondText);
}

void TFrmMain::DrawOemLogo() {
    if (FileExists(ExePath / "mivo" / "nooem.png")) return;
    // The place comes from the built-in logo's size, also when a replacement of another size is
    // drawn there.
    const CanvasPoint place = LogoPlace(layout_.primary, img1.Width(), img1.Height());
    const auto replacement = ExePath / "mivo" / "oem.png";
    if (FileExists(replacement)) img1 = platform::Picture::Load(replacement);
    pngD->Draw(img1, place.x, place.y);
}

void TFrmMain::DrawWeatherPanel() {
    DrawWeatherLayer({*pngD, layout_.primary, ExePath, noticePanelHeight_, mmo1}, sCity);
}

void TFrmMain::SaveAndApply() {
    const bool spanned = layout_.monitors.size() > 1;
    PixelRows pixels{pngD->Rows(), pngD->Stride(), pngD->Width(), pngD->Height()};
    if (spanned && platform::SpannedWallpaperIsTiled()) {
        pixels.firstColumn = layout_.tileOrigin.x;
        pixels.firstRow = layout_.tileOrigin.y;
    }
    SaveFileAtomically(WallpaperFile(),
                       [&pixels](const platform::ByteSink& sink) { WriteBmp(pixels, sink); });
    const auto fit = spanned ? platform::WallpaperFit::Spanned : platform::WallpaperFit::Centred;
    platform::SetDesktopWallpaper(WallpaperFile(), 0, false, fit);
    terminateRequested_ = true;
}

}  // namespace mivo::composer
