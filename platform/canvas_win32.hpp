#pragma once
// What the Windows canvas files share: owners for GDI objects and device contexts, and the 32-bit
// DIB section that holds both the canvas and decoded pictures. Only the Windows canvas files
// include this header.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/error.hpp"
#include "platform/canvas.hpp"

namespace mivo::platform {

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// The screen's device context, for the fonts installed.
class ScreenDc {
  public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

  private:
    HDC dc_;
};

// Selects an object into a device context and puts the previous one back at the end.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() { SelectObject(dc_, previous_); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A 32-bit top-down DIB section: B, G, R, A bytes, width * 4 bytes per row, in a memory DC.
class Dib {
  public:
    Dib(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap_ || !dc_) {
            throw MivoError("Out of memory for a " + std::to_string(width) + " x " +
                            std::to_string(height) + " picture");
        }
        bits_ = static_cast<std::uint8_t*>(bits);
        selection_.emplace(dc_.get(), bitmap_.get());
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    HDC Dc() const { return dc_.get(); }
    std::size_t Stride() const { return static_cast<std::size_t>(width_) * 4; }
    std::size_t Size() const { return Stride() * static_cast<std::size_t>(height_); }
    // GDI may still hold drawing back in a batch; flushed before the pixels are read.
    std::uint8_t* Bits() const {
        GdiFlush();
        return bits_;
    }

  private:
    int width_;
    int height_;
    MemoryDc dc_;
    BitmapHandle bitmap_;
    std::uint8_t* bits_ = nullptr;
    std::optional<Selection> selection_;  // released first: the bitmap leaves the DC
};

// --- Pictures: canvas_wic_win32.cpp
// ---------------------------------------------------------------

// The picture's pixels at its natural size, premultiplied, decoded on first use and kept.
const Dib& NaturalPixels(const Picture& picture);

// The picture's pixels scaled to width x height, right after the decoder.
std::unique_ptr<Dib> ScaledPixels(const Picture& picture, int width, int height);

// The pixels as an 8-bit RGB PNG file through WIC's PNG encoder, handed to the sink. Throws
// MivoError as Canvas::WritePng says.
void EncodePng(const Dib& pixels, const ByteSink& sink);

// --- Text: canvas_text_win32.cpp
// ------------------------------------------------------------------

// The text in the font, transparent background, as the canvas's DrawText describes.
void DrawTextOn(HDC dc, std::string_view text, Rect rect, TextLayout layout, const Font& font);

}  // namespace mivo::platform
