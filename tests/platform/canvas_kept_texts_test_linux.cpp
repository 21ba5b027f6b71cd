// The Linux canvas draws a kept text from its coverage without laying it out, and only while the
// fonts it was laid out in are installed as they were; a kept picture is read, not decoded, only
// while its file is as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.hpp"
#include "platform/canvas_font_setup_linux.hpp"
#include "platform/kept_texts.hpp"
#include "tests/support/picture_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

using test::TempDir;

const Rect kPlace{20, 10, 120, 40};
const Font kFont{{}, 14, false, {0, 0, 0}};

// Sets a variable for the scope, and puts back what it was.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

Color DrawnAt(const std::filesystem::path& file, int x, int y) {
    Canvas canvas(160, 60);
    canvas.KeepTextsIn(file);
    canvas.CurrentFont() = kFont;
    canvas.DrawText("Ag", kPlace, TextLayout::SingleLineCentered);
    canvas.StoreKeptTexts();
    return canvas.PixelAt(x, y);
}

// Replaces the kept coverage of the text with a solid block over its whole place and a pixel
// beyond each side, under fonts.
void KeepABlockFor(const std::filesystem::path& file, const std::string& fonts) {
    KeptTexts texts;
    const int width = kPlace.right - kPlace.left + 2;
    const int height = kPlace.bottom - kPlace.top + 2;
    texts.Add(KeptTextKey("Ag", kPlace, TextLayout::SingleLineCentered, kFont),
              {kPlace.left - 1, kPlace.top - 1, width, height,
               std::string(static_cast<std::size_t>(width * height), '\xFF')});
    ASSERT_FALSE(texts.Store(file, fonts));
}

TEST(CanvasKeptTextsLinux, AKeptTextIsDrawnFromItsCoverageWhileTheFontsHold) {
    const TempDir dir;
    const auto file = dir / "texts.kept";
    const Color white{255, 255, 255};
    const Color black{0, 0, 0};
    // The corner of the place is blank in the text as laid out.
    EXPECT_EQ(DrawnAt(file, kPlace.left, kPlace.top), white);
    std::string fonts;
    ASSERT_TRUE(KeptTexts::Read(file, [&fonts](std::string_view described) {
                    fonts = described;
                    return true;
                }).Held());

    KeepABlockFor(file, fonts);
    EXPECT_EQ(DrawnAt(file, kPlace.left, kPlace.top), black) << "drawn from the kept coverage";
    EXPECT_EQ(DrawnAt(file, kPlace.left - 1, kPlace.top), white) << "and within its rectangle";
    EXPECT_EQ(DrawnAt(file, kPlace.left, kPlace.top), black) << "and kept again as it was";

    // A font folder that was not there when the texts were laid out.
    KeepABlockFor(file, fonts + (dir / "fonts").string() + "\tnone\n");
    EXPECT_EQ(DrawnAt(file, kPlace.left, kPlace.top), black);
    KeepABlockFor(file, fonts + (dir / "fonts").string() + "\tnone\n");
    std::filesystem::create_directory(dir / "fonts");
    EXPECT_EQ(DrawnAt(file, kPlace.left, kPlace.top), white)
        << "fonts that no longer hold: laid out again";
}

TEST(InstalledFonts, TheDescriptionHoldsUntilAFontPlaceOrAVariableChanges) {
    const TempDir home;
    const ScopedVariable homeVariable("HOME", home.Path().string());
    const std::string described = DescribeInstalledFonts();
    EXPECT_TRUE(InstalledFontsAre(described));
    EXPECT_NE(described.find(home.Path().string() + "/.fonts\tnone\n"), std::string::npos)
        << described;

    // A font folder of the user's own, made after the description.
    std::filesystem::create_directory(home / ".fonts");
    EXPECT_FALSE(InstalledFontsAre(described));
    const std::string withFolder = DescribeInstalledFonts();
    EXPECT_TRUE(InstalledFontsAre(withFolder));
    {
        const ScopedVariable path("FONTCONFIG_PATH", home.Path().string());
        EXPECT_FALSE(InstalledFontsAre(withFolder)) << "fontconfig pointed elsewhere";
    }
    EXPECT_TRUE(InstalledFontsAre(withFolder));
    EXPECT_FALSE(InstalledFontsAre(withFolder + "no tab\n"));
    EXPECT_FALSE(InstalledFontsAre(""));
}

Color FirstPixelOf(const Picture& picture) {
    Canvas canvas(4, 4);
    canvas.Draw(picture, 0, 0);
    return canvas.PixelAt(0, 0);
}

std::filesystem::path OnlyKeptPicture(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".pixels") kept.push_back(entry.path());
    }
    return kept.size() == 1 ? kept.front() : std::filesystem::path();
}

TEST(KeptPicturesLinux, WhatIsKeptIsDrawnWhileThePictureIsAsItWas) {
    const TempDir dir;
    const auto folder = dir / "cache";
    const auto picture = dir / "info.png";
    test::WriteBytes(picture, test::PngBytes(8, 8, test::Solid({10, 20, 30, 255})));
    const Color decoded = FirstPixelOf(Picture::LoadKept(picture, folder));
    EXPECT_EQ(decoded, (Color{10, 20, 30}));
    const auto kept = OnlyKeptPicture(folder);
    ASSERT_FALSE(kept.empty());

    // Its pixels painted another colour (premultiplied B, G, R, A after the header and path):
    // drawn as kept, not decoded.
    const std::string bytes = test::ReadBytes(kept);
    std::string painted = bytes;
    for (std::size_t at = painted.size() - 8 * 8 * 4; at < painted.size(); at += 4)
        painted.replace(at, 4, std::string("\x05\x06\x07\xFF", 4));
    test::WriteBytes(kept, painted);
    EXPECT_EQ(FirstPixelOf(Picture::LoadKept(picture, folder)), (Color{7, 6, 5}));

    // Not where it does not hold: a kept copy cut short, or a picture touched since.
    test::WriteBytes(kept, painted.substr(0, painted.size() - 1));
    EXPECT_EQ(FirstPixelOf(Picture::LoadKept(picture, folder)), decoded);
    test::WriteBytes(kept, painted);
    std::filesystem::last_write_time(
        picture, std::filesystem::last_write_time(picture) - std::chrono::hours(1));
    EXPECT_EQ(FirstPixelOf(Picture::LoadKept(picture, folder)), decoded);
    EXPECT_EQ(FirstPixelOf(Picture::LoadKept(picture, folder)), decoded) << "kept anew";
}

TEST(KeptPicturesLinux, TheOldestGoOnceTheyPassTheirBudget) {
    const TempDir dir;
    const auto folder = dir / "cache";
    std::filesystem::create_directories(folder);
    // Two large kept pictures of earlier runs (sparse files), the older first.
    const auto older = folder / "old.png@0000000000000001.pixels";
    const auto newer = folder / "new.png@0000000000000002.pixels";
    const auto other = folder / "texts.kept";
    for (const auto& file : {older, newer, other}) {
        test::WriteBytes(file, "x");
        std::filesystem::resize_file(file, 20 * 1024 * 1024);
    }
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(older, now - std::chrono::hours(2));
    std::filesystem::last_write_time(newer, now - std::chrono::hours(1));
    const auto picture = dir / "gg.png";
    test::WriteBytes(picture, test::PngBytes(8, 8, test::Solid({1, 2, 3, 255})));
    Picture::LoadKept(picture, folder);
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_TRUE(std::filesystem::exists(newer));
    EXPECT_TRUE(std::filesystem::exists(other)) << "only kept pictures count";
}

}  // namespace
}  // namespace mivo::platform
