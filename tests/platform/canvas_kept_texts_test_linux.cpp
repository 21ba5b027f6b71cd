// The Linux canvas draws a kept text from its coverage without laying it out, and only while the
// fonts it was laid out in are installed as they were.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/canvas.hpp"
#include "platform/canvas_font_setup_linux.hpp"
#include "platform/kept_texts.hpp"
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

// Replaces the kept coverage of the text with a solid block over its whole place, under fonts.
void KeepABlockFor(const std::filesystem::path& file, const std::string& fonts) {
    KeptTexts texts;
    const int width = kPlace.right - kPlace.left;
    const int height = kPlace.bottom - kPlace.top;
    texts.Add(KeptTextKey("Ag", kPlace, TextLayout::SingleLineCentered, kFont),
              {kPlace.left, kPlace.top, width, height,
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

}  // namespace
}  // namespace mivo::platform
