// Draws the wallpaper's kinds of text onto a canvas and writes what it drew, for the display-scale
// test: "<logical dpi the system reports>\n" and then the canvas rows.
//
//   mivo_text_render_child <output file>
#include <windows.h>
// <windows.h> maps DrawText to DrawTextW, which would rename the canvas method.
#undef DrawText

#include <fstream>
#include <string>

#include "platform/canvas.hpp"

namespace {

using mivo::platform::Canvas;
using mivo::platform::Font;
using mivo::platform::TextLayout;

// What a DPI-aware program (mivodesk declares itself so) gets from the screen.
int SystemLogicalDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

void DrawTexts(Canvas& canvas) {
    canvas.CurrentFont() = Font{{}, 14, true, {0, 0, 0}};
    canvas.DrawText("星光网吧12号机", {0, 0, 300, 40}, TextLayout::SingleLineCentered);
    canvas.CurrentFont() = Font{{}, 9, false, {0, 0, 0}};
    canvas.DrawText("网吧公告：今日上网八折 Notice text that wraps", {10, 40, 150, 120},
                    TextLayout::WrappedCentered);
    canvas.DrawText("             今天 福州\r\n           风力:微风", {150, 40, 300, 200},
                    TextLayout::WrappedLeft);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    SetProcessDPIAware();
    Canvas canvas(300, 200);
    DrawTexts(canvas);
    std::ofstream out(argv[1], std::ios::binary);
    out << SystemLogicalDpi() << '\n';
    out.write(reinterpret_cast<const char*>(canvas.Rows()),
              static_cast<std::streamsize>(canvas.Stride() * canvas.Height()));
    return out ? 0 : 1;
}
