// Text on the Windows canvas: GDI fonts sized at 96 dpi and DrawTextExW.

#include "platform/canvas_shown_text.hpp"
#include "platform/canvas_win32.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

// GDI calls this during EnumFontFamiliesExW, so the bool in FaceInstalled that found points at is
// still alive.
int CALLBACK NoteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool FaceInstalled(const std::wstring& face) {
    // An empty name would make GDI enumerate every family and so count as installed. LF_FACESIZE
    // is 32 with the terminator, so 31 characters is the longest name that fits.
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    // copy writes no terminator; the zeroed structure supplies it.
    face.copy(query.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    const ScreenDc screen;
    EnumFontFamiliesExW(screen.get(), &query, NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

std::wstring DefaultGuiFace() {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font.lfFaceName;
}

// Everything on the wallpaper is laid out in pixels, its pictures included, so point sizes are
// taken at 96 dpi whatever the display's scale: at 150 % the system's 144 dpi would make every
// text too large for the panel it belongs to.
constexpr int kLayoutDpi = 96;

FontHandle CreateCanvasFont(const Font& font) {
    LOGFONTW description{};
    description.lfHeight = -MulDiv(font.pointSize, kLayoutDpi, 72);
    description.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = DEFAULT_QUALITY;
    const std::wstring wanted = Widen(font.face);
    const std::wstring face = FaceInstalled(wanted) ? wanted : DefaultGuiFace();
    face.copy(description.lfFaceName, LF_FACESIZE - 1);
    return FontHandle(CreateFontIndirectW(&description));
}

// DT_VCENTER centres single lines only; wrapped text starts at the top whatever it says.
UINT DrawTextFormat(TextLayout layout) {
    switch (layout) {
        case TextLayout::SingleLineCentered:
            return DT_SINGLELINE | DT_VCENTER | DT_CENTER;
        case TextLayout::WrappedCentered:
            return DT_WORDBREAK | DT_VCENTER | DT_CENTER;
        case TextLayout::WrappedLeft:
            return DT_WORDBREAK | DT_VCENTER;
    }
    return DT_WORDBREAK;
}

// The part of the text that DrawTextExW needs to lay out: a wrapped text only as far as it shows
// in the rectangle. Every line of one font is one text-metric height apart.
std::string_view LaidOutText(HDC dc, std::string_view text, Rect rect, TextLayout layout) {
    const int height = rect.bottom - rect.top;
    TEXTMETRICW metrics{};
    if (layout == TextLayout::SingleLineCentered || height <= 0 || !GetTextMetricsW(dc, &metrics) ||
        metrics.tmHeight <= 0) {
        return text;
    }
    const int firstLineBelow = (height + metrics.tmHeight - 1) / metrics.tmHeight;
    return ShownTextPrefix(text, [&](std::string_view prefix) {
        std::wstring wide = Widen(prefix);
        RECT measured{rect.left, rect.top, rect.right, rect.top};
        DrawTextExW(dc, wide.data(), static_cast<int>(wide.size()), &measured,
                    DrawTextFormat(layout) | DT_NOPREFIX | DT_CALCRECT, nullptr);
        return (measured.bottom - measured.top) / metrics.tmHeight >= firstLineBelow + 3;
    });
}

}  // namespace

void DrawTextOn(HDC dc, std::string_view text, Rect rect, TextLayout layout, const Font& font) {
    const FontHandle handle = CreateCanvasFont(font);
    const Selection selection(dc, handle.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(font.color.red, font.color.green, font.color.blue));
    std::wstring wide = Widen(LaidOutText(dc, text, rect, layout));
    RECT area{rect.left, rect.top, rect.right, rect.bottom};
    // DT_NOPREFIX: "&" is text here, not the mark of a menu's keyboard shortcut.
    DrawTextExW(dc, wide.data(), static_cast<int>(wide.size()), &area,
                DrawTextFormat(layout) | DT_NOPREFIX, nullptr);
}

}  // namespace mivo::platform
