// Text on the Linux canvas: Pango lays it out in the canvas font, fontconfig tells whether a face
// is installed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "platform/canvas_linux.hpp"
#include "platform/canvas_shown_text.hpp"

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

// Whether the layout runs at least three lines past the first line that starts below height.
bool LayoutRunsPast(PangoLayout* layout, int height) {
    const int lines = pango_layout_get_line_count(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int firstBelow = lines;
    int index = 0;
    do {
        int top = 0;
        pango_layout_iter_get_line_yrange(iter, &top, nullptr);
        if (top >= height * PANGO_SCALE) {
            firstBelow = index;
            break;
        }
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines >= firstBelow + 3;
}

// One line means one line: the text's own breaks are not followed.
std::string WithoutLineBreaks(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c != '\r' && c != '\n') line += c;
    }
    return line;
}

struct AttrListDeleter {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
using AttrListPtr = std::unique_ptr<PangoAttrList, AttrListDeleter>;

// Scripts written without blanks between words (Chinese, Japanese, Korean): a line may break
// between any two of their characters.
bool BreaksBetweenCharacters(gunichar c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

// Lines break where Windows' word-break rule breaks them: at blanks and between Chinese
// characters, never inside a run of other characters. A URL or a long Latin word wider than the
// rectangle stays whole and is clipped at its edge, where Pango would split it (at "/" or "-").
AttrListPtr BreaksOnlyAsWindows(std::string_view text) {
    AttrListPtr attributes(pango_attr_list_new());
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* run = nullptr;  // start of the current run that must not break
    // A run of letters and digits alone has no break opportunity inside it anyway; leaving it
    // without a rule matters, as Pango's cost grows with rules times lines.
    bool runMayBreak = false;
    const auto closeRun = [&](const char* at) {
        if (run == nullptr) return;
        if (!runMayBreak) {
            run = nullptr;
            return;
        }
        PangoAttribute* noBreaks = pango_attr_allow_breaks_new(FALSE);
        noBreaks->start_index = static_cast<guint>(run - begin);
        noBreaks->end_index = static_cast<guint>(at - begin);
        pango_attr_list_insert(attributes.get(), noBreaks);
        run = nullptr;
    };
    for (const char* at = begin; at < end; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        const bool breakable = c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
                               g_unichar_isspace(c) || BreaksBetweenCharacters(c);
        if (breakable) {
            closeRun(at);
            continue;
        }
        if (run == nullptr) {
            run = at;
            runMayBreak = false;
        }
        runMayBreak = runMayBreak || !g_unichar_isalnum(c);
    }
    closeRun(end);
    return attributes;
}

// The text and its break rules, which cover only this text: rules for megabytes beyond what is
// laid out would cost more than the layout itself.
void SetWrappedText(PangoLayout* layout, std::string_view text) {
    const AttrListPtr breaks = BreaksOnlyAsWindows(text);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout, breaks.get());
}

// The mask's pixels that have ink, with their place on the canvas.
TextCoverage TrimmedCoverage(cairo_surface_t* mask, int left, int top) {
    const int width = cairo_image_surface_get_width(mask);
    const int height = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    int first = width, last = -1, firstRow = height, lastRow = -1;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            if (row[x] == 0) continue;
            first = std::min(first, x);
            last = std::max(last, x);
            firstRow = std::min(firstRow, y);
            lastRow = y;
        }
    }
    TextCoverage coverage;
    if (last < 0) return coverage;
    coverage.left = left + first;
    coverage.top = top + firstRow;
    coverage.width = last - first + 1;
    coverage.height = lastRow - firstRow + 1;
    coverage.bytes.reserve(static_cast<std::size_t>(coverage.width) *
                           static_cast<std::size_t>(coverage.height));
    for (int y = firstRow; y <= lastRow; ++y) {
        const auto* row =
            reinterpret_cast<const char*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        coverage.bytes.append(row + first, static_cast<std::size_t>(coverage.width));
    }
    return coverage;
}

}  // namespace

TextCoverage LayOutCoverage(std::string_view text, Rect rect, TextLayout layout, const Font& font,
                            Rect canvas) {
    TextCoverage coverage;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The part of the rectangle on the canvas: the text is clipped to it.
    const Rect shown{std::max(rect.left, canvas.left), std::max(rect.top, canvas.top),
                     std::min(rect.right, canvas.right), std::min(rect.bottom, canvas.bottom)};
    if (width <= 0 || height <= 0 || shown.left >= shown.right || shown.top >= shown.bottom)
        return coverage;
    const SurfacePtr mask =
        CreateSurface(CAIRO_FORMAT_A8, shown.right - shown.left, shown.bottom - shown.top);
    const ContextPtr context = CreateContext(mask.get());
    // Whole pixels only, so the glyphs land on the pixels they would on the canvas.
    cairo_translate(context.get(), -shown.left, -shown.top);
    cairo_set_source_rgba(context.get(), 0, 0, 0, 1);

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
        pango_layout_set_width(pango.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(pango.get(), PANGO_WRAP_WORD);
        pango_layout_set_alignment(pango.get(), layout == TextLayout::WrappedCentered
                                                    ? PANGO_ALIGN_CENTER
                                                    : PANGO_ALIGN_LEFT);
        // A long text is laid out only as far as it shows; the last try stays in the layout.
        const std::string_view shownText = ShownTextPrefix(text, [&](std::string_view prefix) {
            SetWrappedText(pango.get(), prefix);
            return LayoutRunsPast(pango.get(), height);
        });
        if (shownText.size() == text.size()) SetWrappedText(pango.get(), text);
        cairo_move_to(context.get(), rect.left, rect.top);
    }
    pango_cairo_show_layout(context.get(), pango.get());
    cairo_surface_flush(mask.get());
    return TrimmedCoverage(mask.get(), shown.left, shown.top);
}

void DrawCoverage(cairo_surface_t* surface, const TextCoverage& coverage, Color color, Rect clip) {
    if (coverage.width <= 0 || coverage.height <= 0) return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, coverage.width);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) *
                                   static_cast<std::size_t>(coverage.height));
    for (int y = 0; y < coverage.height; ++y) {
        std::memcpy(rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                    coverage.bytes.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(coverage.width),
                    static_cast<std::size_t>(coverage.width));
    }
    const SurfacePtr mask(cairo_image_surface_create_for_data(
        rows.data(), CAIRO_FORMAT_A8, coverage.width, coverage.height, stride));
    const ContextPtr context = CreateContext(surface);
    // A kept coverage too stays within its text's rectangle, whatever its file said.
    cairo_rectangle(context.get(), clip.left, clip.top, clip.right - clip.left,
                    clip.bottom - clip.top);
    cairo_clip(context.get());
    cairo_set_source_rgb(context.get(), color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    cairo_mask_surface(context.get(), mask.get(), coverage.left, coverage.top);
}

}  // namespace mivo::platform

// GCC says it builds with AddressSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIVO_WITH_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(MIVO_WITH_ADDRESS_SANITIZER)
// fontconfig's configuration, loaded once per process (by the canvas ahead of the first text, and
// by Pango's default font map), is kept until the process ends: memory that is never freed by
// design, which LeakSanitizer would report for every program that makes a canvas.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
