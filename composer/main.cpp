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
#include "platform/file_names.hpp"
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
    fllst1.ApplyFilePath(Asset("desk"));
    fllst3.ApplyFilePath(Asset("info"));
    fllst4.ApplyFilePath(Asset("bj"));
    fllst5.ApplyFilePath(Asset("gg"));

    const Settings settings = ReadAndStampSettings(SettingsFile());
    sCity = settings.sCity;
    sBarName = settings.sBarName;
    bBig = settings.bBig;
    sFontName = settings.sFontName;
    // A face that is not installed falls back to the platform's user-interface font.
    pngD->CurrentFont().face = sFontName;

    fllst2.ApplyFilePath(Asset(bBig ? "icobig" : "ico"));
}

void TFrmMain::btn1Click() {
    weatherFetch_ = StartWeatherFetch(ExePath, sCity);
    DrawBackgroundAndIconBackdrops();
    DrawInfoPicture();
    DrawBanner();
    DrawNoticePanel();
    DrawOemLogo();
    DrawWeatherPanel();
    SaveAndApply();
    StorePreparedBackground();
}

std::filesystem::path TFrmMain::Asset(std::string_view relative) const {
    return platform::FindIgnoringCase(ExePath, PathFromUtf8(relative));
}

std::filesystem::path TFrmMain::WallpaperFile() const { return Asset("data/mivo.bmp"); }

std::filesystem::path TFrmMain::SettingsFile() const { return Asset("data/mivo.ini"); }

std::filesystem::path TFrmMain::PickFrom(const FileList& list, const char* folder) const {
    return Asset(folder) / PathFromUtf8(list.Items()[PickIndex(list.Count())]);
}

void TFrmMain::DrawBackgroundAndIconBackdrops() {
    if (fllst1.Count() == 0) return;  // no backdrops either: they belong to a background
    DrawBackground(PickFrom(fllst1, "desk"), {0, 0, pngD->Width(), pngD->Height()});
    if (fllst2.Count() == 0) return;
    DrawIconBackdrops(*pngD, PickFrom(fllst2, bBig ? "icobig" : "ico"));
}

void TFrmMain::DrawBackground(const std::filesystem::path& picture, platform::Rect rect) {
    const auto key = PreparedKeyFor(picture, rect.right - rect.left, rect.bottom - rect.top);
    const auto cache = PreparedCacheFolder(ExePath);
    const std::size_t offset = static_cast<std::size_t>(rect.top) * pngD->Stride() +
                               std::size_t{4} * static_cast<std::size_t>(rect.left);
    // The background is the first layer, so the rectangle is still white, as the canvas was
    // when the prepared background was drawn.
    if (key) {
        const PreparedLoad loaded = LoadPreparedBackground(
            cache, *key, {pngD->PixelsForWriting() + offset, pngD->Stride()});
        pngD->PixelsWritten();
        if (loaded == PreparedLoad::Loaded) return;
    }
    PicD = platform::Picture::Load(picture);
    pngD->DrawStretched(*PicD, rect);
    // Kept as drawn, and stored only once the wallpaper is applied.
    if (key)
        pendingBackground_ = CopyPreparedBackground(*key, pngD->Rows() + offset, pngD->Stride());
}

void TFrmMain::StorePreparedBackground() {
    if (!pendingBackground_) return;
    const auto& pending = *pendingBackground_;
    composer::StorePreparedBackground(PreparedCacheFolder(ExePath), pending.key,
                                      pending.pixels.data(), std::size_t{4} * pending.key.width);
    pendingBackground_.reset();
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
    DrawNoticeText(Asset("data/gg.txt"), {x + 10, 30, x + w - 20, h - 5});

    const auto secondText = Asset("data/sf.txt");
    if (!FileExists(secondText)) return;
    pngD->Draw(panel, x, h + 30);
    DrawNoticeText(secondText, {x + 10, h + 40, x + w - 20, 2 * h + 5});
}

void TFrmMain::DrawOemLogo() {
    if (FileExists(Asset("mivo/nooem.png"))) return;
    const auto replacement = Asset("mivo/oem.png");
    if (FileExists(replacement)) img1 = platform::Picture::Load(replacement);
    // Placed by its own size, so an operator's larger logo keeps the margins and is not cut off.
    pngD->Draw(img1, pngD->Width() - img1.Width() - 10, pngD->Height() - img1.Height() - 53);
}

void TFrmMain::DrawWeatherPanel() {
    if (!weatherFetch_) return;  // no city
    FinishWeatherLayer({*pngD, ExePath, noticePanelHeight_, mmo1}, *weatherFetch_);
    weatherFetch_.reset();
}

void TFrmMain::SaveAndApply() {
    const PixelRows pixels{pngD->Rows(), pngD->Stride(), pngD->Width(), pngD->Height()};
    SaveFileAtomically(WallpaperFile(),
                       [&pixels](const platform::ByteSink& sink) { WriteBmp(pixels, sink); });
    platform::SetDesktopWallpaper(WallpaperFile(), 0, false);
    terminateRequested_ = true;
}

}  // namespace mivo::composer
