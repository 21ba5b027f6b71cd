// Text on the Linux canvas: Pango lays it out in the canvas font, fontconfig tells whether a face
// is installed.

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "platform/canvas_linux.hpp"

namespace mivo::platform {
namespace {

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

constexpr const char* kDefaultFace = "Sans";

bool FontFamilyInstalled(const std::string& face) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, properties);
    const bool installed = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    return installed;
}

// Points at the screen's logical resolution, which is 96 dpi for the composer on Linux.
int PixelSizeOfPoints(int pointSize) {
    return static_cast<int>(std::lround(pointSize * 96.0 / 72.0));
}

FontDescriptionPtr DescribeFont(const Font& font) {
    FontDescriptionPtr description(pango_font_description_new());
    const bool useFace = !font.face.empty() && FontFamilyInstalled(font.face);
    pango_font_description_set_family(description.get(),
                                      useFace ? font.face.c_str() : kDefaultFace);
    pango_font_description_set_absolute_size(description.get(),
                                             PixelSizeOfPoints(font.pointSize) * PANGO_SCALE);
    pango_font_description_set_weight(description.get(),
                                      font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return description;
}

// One line means one line: the text's own breaks are not followed.
std::string WithoutLineBreaks(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c != '\r' && c != '\n') line += c;
    }
    return line;
}

}  // namespace

void DrawTextOn(cairo_surface_t* surface, std::string_view text, Rect rect, TextLayout layout,
                const Font& font) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    const ContextPtr context = CreateContext(surface);
    cairo_rectangle(context.get(), rect.left, rect.top, width, height);
    cairo_clip(context.get());
    cairo_set_source_rgb(context.get(), font.color.red / 255.0, font.color.green / 255.0,
                         font.color.blue / 255.0);

    const GObjectPtr<PangoLayout> pango(pango_cairo_create_layout(context.get()));
    const FontDescriptionPtr description = DescribeFont(font);
    pango_layout_set_font_description(pango.get(), description.get());

    if (layout == TextLayout::SingleLineCentered) {
        const std::string line = WithoutLineBreaks(text);
        pango_layout_set_text(pango.get(), line.data(), static_cast<int>(line.size()));
        int textWidth = 0;
        int textHeight = 0;
        pango_layout_get_pixel_size(pango.get(), &textWidth, &textHeight);
        cairo_move_to(context.get(), rect.left + (width - textWidth) / 2,
                      rect.top + (height - textHeight) / 2);
    } else {
        // Both wrapped layouts start at the top; vertical centring applies to one line only.
        pango_layout_set_text(pango.get(), text.data(), static_cast<int>(text.size()));
        pango_layout_set_width(pango.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(pango.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(pango.get(), layout == TextLayout::WrappedCentered
                                                    ? PANGO_ALIGN_CENTER
                                                    : PANGO_ALIGN_LEFT);
        cairo_move_to(context.get(), rect.left, rect.top);
    }
    pango_cairo_show_layout(context.get(), pango.get());
}

}  // namespace mivo::platform

#if defined(__SANITIZE_ADDRESS__)
// Pango keeps its default font map, and with it fontconfig's patterns, until the process ends:
// memory that is never freed by design, which LeakSanitizer would report for every program that
// draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
