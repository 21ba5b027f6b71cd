#include <gtest/gtest.h>

#include "composer/condition_name.hpp"

namespace mivo {
namespace {

TEST(IsPlainFileName, AcceptsConditionTextsAndRejectsAnythingThatLeavesTheFolder) {
    const struct {
        std::string_view text;
        bool plain;
    } cases[] = {
        {"晴", true},
        {"雷阵雨伴有冰雹", true},
        {"暴雨到大暴雨", true},
        {"", true},  // names ".png" inside the folder
        {"无图", true},
        {"a.b", true},
        {"CONSOLE", true},
        {"COM10", true},
        {"LPT", true},
        {"COM⁴", true},  // superscript four is no device digit
        {"COM¹1", true},
        {"CONIN", true},
        {"CONOUT$x", true},
        // Separators, parents and drives.
        {"../bk", false},
        {"..", false},
        {"a..b", false},
        {"sub/晴", false},
        {"sub\\晴", false},
        {"/etc/passwd", false},
        {"\\\\server\\share\\x", false},
        {"C:晴", false},
        {"C:\\Windows\\x", false},
        // Characters Windows does not allow in a file name.
        {"晴<", false},
        {"晴>", false},
        {"晴\"", false},
        {"晴|", false},
        {"晴?", false},
        {"晴*", false},
        {"晴\t", false},
        {"晴\r", false},
        {std::string_view("\0", 1), false},
        // Device names, any case, with or without an extension.
        {"CON", false},
        {"con", false},
        {"Nul.txt", false},
        {"aux", false},
        {"PRN", false},
        {"COM1", false},
        {"com9.晴", false},
        {"LPT1", false},
        {"lpt9", false},
        {"CON ", false},
        {"COM0", false},
        {"LPT0.png", false},
        // Windows counts the superscripts ¹ ² ³ as digits in COM and LPT names.
        {"COM¹", false},
        {"lpt²", false},
        {"com³.x", false},
        {"LPT¹ .txt", false},
        // The console's own names.
        {"CONIN$", false},
        {"conout$", false},
        {"CoNoUt$.晴", false},
        // Not UTF-8 at all.
        {"\xE6\x99", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainFileName(c.text), c.plain) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace mivo
