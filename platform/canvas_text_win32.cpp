// Text on the Windows canvas: GDI fonts at the screen's logical resolution and DrawTextExW.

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

FontHandle CreateCanvasFont(const Font& font) {
    LOGFONTW description{};
    const ScreenDc screen;
    // A negative height asks for the character height without internal leading: 12 points at 96
    // dpi give -16.
    description.lfHeight = -MulDiv(font.pointSize, GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
    description.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = DEFAULT_QUALITY;
    const std::wstring wanted = Widen(font.face);
    // Choosing the fallback here keeps GDI's font mapper from substituting a face of its own for a
    // missing one.
    const std::wstring face = FaceInstalled(wanted) ? wanted : DefaultGuiFace();
    face.copy(description.lfFaceName, LF_FACESIZE - 1);
    return FontHandle(CreateFontIndirectW(&description));
}

}  // namespace

void DrawTextOn(HDC dc, std::string_view text, Rect rect, TextLayout layout, const Font& font) {
    const FontHandle handle = CreateCanvasFont(font);
    // Declared after the handle, so it is destroyed first: a font must not be deleted while a DC
    // has it selected.
    const Selection selection(dc, handle.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(font.color.red, font.color.green, font.color.blue));
    std::wstring wide = Widen(text);
    RECT area{rect.left, rect.top, rect.right, rect.bottom};
    // The layout's value is passed directly as DrawTextExW's DT_ format flags, so the enumerators
    // must keep those values.
    DrawTextExW(dc, wide.data(), static_cast<int>(wide.size()), &area, static_cast<UINT>(layout),
                nullptr);
}

}  // namespace mivo::platform
