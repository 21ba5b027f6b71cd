// The canvas on Windows: a 32-bit top-down DIB section, GDI drawing (AlphaBlend on premultiplied
// pixels). Pictures are decoded by canvas_wic_win32.cpp, text is drawn by canvas_text_win32.cpp.

#include <windows.h>

// <windows.h> maps DrawText to DrawTextW, which would rename the canvas method below.
#undef DrawText

#include <cstring>
#include <stdexcept>

#include "platform/canvas_win32.hpp"

namespace mivo::platform {
namespace {

// Draws a premultiplied DIB at (x, y) at its own size, blending its alpha; GDI clips at the
// canvas edges.
void BlendOnto(HDC target, const Dib& picture, int x, int y) {
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(target, x, y, picture.Width(), picture.Height(), picture.Dc(), 0, 0, picture.Width(),
               picture.Height(), blend);
}

}  // namespace

// --- Canvas

struct Canvas::Impl {
    explicit Impl(int width, int height) : dib(width, height) {}
    Dib dib;
};

Canvas::Canvas(int width, int height) : impl_(std::make_unique<Impl>(width, height)) {
    std::memset(impl_->dib.Bits(), 0xFF, impl_->dib.Size());
}

Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

int Canvas::Width() const { return impl_->dib.Width(); }
int Canvas::Height() const { return impl_->dib.Height(); }

void Canvas::Draw(const Picture& picture, int x, int y) {
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    NoteChangedRows(y, y + picture.Height());
    BlendOnto(impl_->dib.Dc(), NaturalPixels(picture), x, y);
}

void Canvas::DrawStretched(const Picture& picture, Rect dest, const RowsDrawn& rowsDrawn) {
    const int width = dest.right - dest.left;
    const int height = dest.bottom - dest.top;
    if (width <= 0 || height <= 0 || picture.Width() <= 0 || picture.Height() <= 0) return;
    NoteChangedRows(dest.top, dest.bottom);
    const std::unique_ptr<Dib> scaled = ScaledPixels(picture, width, height);
    BlendOnto(impl_->dib.Dc(), *scaled, dest.left, dest.top);
    if (!rowsDrawn) return;
    impl_->dib.Bits();  // GDI's batch is done before the rows are read
    rowsDrawn(0, height);
}

void Canvas::DrawText(std::string_view text, Rect rect, TextLayout layout) {
    NoteChangedRows(rect.top, rect.bottom);
    DrawTextOn(impl_->dib.Dc(), text, rect, layout, font_);
}

// Every text is laid out: GDI has no font configuration to read first, and its texts cost little.
void Canvas::KeepTextsIn(const std::filesystem::path&) {}
void Canvas::StoreKeptTexts() {}

// Written into the DIB's memory: Bits() has GDI finish its batch first.
void Canvas::FillRect(Rect rect, Color color) {
    rect = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, Width()),
            std::min(rect.bottom, Height())};
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    NoteChangedRows(rect.top, rect.bottom);
    std::uint8_t* bits = impl_->dib.Bits();
    const std::size_t stride = impl_->dib.Stride();
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::uint8_t* pixel =
            bits + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(rect.left) * 4;
        for (int x = rect.left; x < rect.right; ++x, pixel += 4) {
            pixel[0] = color.blue;
            pixel[1] = color.green;
            pixel[2] = color.red;
            pixel[3] = 0xFF;
        }
    }
}

void Canvas::WritePng(const ByteSink& sink) const { EncodePng(impl_->dib, sink); }

const std::uint8_t* Canvas::Rows() const { return impl_->dib.Bits(); }

std::size_t Canvas::Stride() const { return impl_->dib.Stride(); }

// Bits() flushes GDI's batch first; GDI reads the DIB's memory directly afterwards.
std::uint8_t* Canvas::PixelsForWriting() { return impl_->dib.Bits(); }

void Canvas::PixelsWritten() { NoteChangedRows(0, Height()); }

}  // namespace mivo::platform
