// Texts on the wallpaper are laid out in pixels, like its pictures: a scaled display (150 %,
// 144 dpi) must not make them larger. Runs a child program before and after the system's
// logical resolution is set to 144 dpi; the setting is put back at the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::test {
namespace {

// Sets the "LogPixels" value of one registry key for as long as the object lives.
class ScopedLogPixels {
  public:
    ScopedLogPixels(HKEY root, const wchar_t* keyName, DWORD dpi) {
        if (RegCreateKeyExW(root, keyName, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &key_, nullptr) != ERROR_SUCCESS) {
            throw std::runtime_error("cannot open the display settings' registry key");
        }
        DWORD previous = 0;
        DWORD size = sizeof previous;
        if (RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&previous), &size) == ERROR_SUCCESS) {
            previous_ = previous;
        }
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    ~ScopedLogPixels() {
        if (previous_) {
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&*previous_), sizeof *previous_);
        } else {
            RegDeleteValueW(key_, L"LogPixels");
        }
        RegCloseKey(key_);
    }
    ScopedLogPixels(const ScopedLogPixels&) = delete;
    ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;

  private:
    HKEY key_ = nullptr;
    std::optional<DWORD> previous_;
};

struct Rendering {
    int dpi = 0;
    std::string pixels;
};

Rendering RenderTexts() {
    const TempDir dir;
    const auto output = dir / "texts.bin";
    const ProgramRun run = RunProgram(TestProgram("mivo_text_render_child"), {PathToUtf8(output)});
    EXPECT_EQ(run.exitCode, 0);
    const std::string bytes = ReadBytes(output);
    const auto lineEnd = bytes.find('\n');
    if (lineEnd == std::string::npos) return {};
    return {std::stoi(bytes.substr(0, lineEnd)), bytes.substr(lineEnd + 1)};
}

TEST(DisplayScale, TextsAreDrawnAsAtNinetySixDpi) {
    const Rendering unscaled = RenderTexts();
    ASSERT_EQ(unscaled.dpi, 96);
    Rendering scaled;
    {
        const ScopedLogPixels desktop(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 144);
        const ScopedLogPixels fonts(HKEY_CURRENT_CONFIG, L"Software\\Fonts", 144);
        scaled = RenderTexts();
    }
    ASSERT_EQ(scaled.dpi, 144) << "the system did not take the 150 % scale";
    ASSERT_FALSE(unscaled.pixels.empty());
    EXPECT_TRUE(scaled.pixels == unscaled.pixels);
}

}  // namespace
}  // namespace mivo::test
