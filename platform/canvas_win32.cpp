// The canvas on Windows: a 32-bit top-down DIB section, pictures decoded by WIC, GDI drawing
// (AlphaBlend on premultiplied pixels) and DrawTextExW.

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

// <windows.h> maps DrawText to DrawTextW, which would rename the canvas method below.
#undef DrawText

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/app.hpp"
#include "common/text.hpp"
#include "platform/canvas.hpp"
#include "platform/shown_text.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

using Microsoft::WRL::ComPtr;

// --- Handles
// --------------------------------------------------------------------------------------

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// The screen's device context, for its logical resolution and its fonts.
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

// COM for the calling thread, for as long as a WIC object lives. A thread that already runs COM
// in another apartment keeps it, and then is not uninitialised here either.
class ComApartment {
  public:
    ComApartment()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool initialised_;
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

// --- Errors
// ---------------------------------------------------------------------------------------

// WIC's own codes have no text in the system's message table.
const char* WicErrorText(HRESULT result) {
    switch (result) {
        case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
            return "not a picture of this format";
        case WINCODEC_ERR_COMPONENTNOTFOUND:
            return "no decoder for this content";
        case WINCODEC_ERR_BADIMAGE:
            return "the picture is damaged";
        case WINCODEC_ERR_BADHEADER:
            return "the picture's header is damaged";
        case WINCODEC_ERR_FRAMEMISSING:
            return "the file holds no picture";
        case WINCODEC_ERR_BADSTREAMDATA:
            return "the picture's data is damaged";
        case WINCODEC_ERR_STREAMREAD:
            return "the file could not be read";
        case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
            return "the picture's pixel format is not supported";
        case WINCODEC_ERR_UNSUPPORTEDOPERATION:
            return "the picture's format is not supported";
        case WINCODEC_ERR_IMAGESIZEOUTOFRANGE:
            return "the picture is too large";
        default:
            return nullptr;
    }
}

std::string DescribeResult(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    if (const char* text = WicErrorText(result)) return std::string(text) + " (" + code + ")";
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) return std::string("error ") + code;
    return Narrow(text) + " (" + code + ")";
}

[[noreturn]] void ThrowUnreadable(const std::string& name, HRESULT result) {
    throw MivoError("Cannot read the picture \"" + name + "\": " + DescribeResult(result));
}

[[noreturn]] void ThrowUndecodable(const std::string& name, const char* format, HRESULT result) {
    throw MivoError("Cannot read the picture \"" + name + "\": the " + format +
                    " decoder reports: " + DescribeResult(result));
}

// --- WIC
// ------------------------------------------------------------------------------------------

struct Container {
    const GUID* format;
    const char* name;
};

const Container* ContainerForExtension(const std::string& lowerExtension) {
    static const Container jpeg{&GUID_ContainerFormatJpeg, "JPEG"};
    static const Container png{&GUID_ContainerFormatPng, "PNG"};
    static const Container bmp{&GUID_ContainerFormatBmp, "BMP"};
    if (lowerExtension == ".jpg") return &jpeg;
    if (lowerExtension == ".png") return &png;
    if (lowerExtension == ".bmp") return &bmp;
    return nullptr;
}

// Copies a WIC source, converted to premultiplied BGRA, into a new DIB of the source's size.
std::unique_ptr<Dib> CopyToDib(IWICImagingFactory* factory, IWICBitmapSource* source,
                               const std::string& name) {
    UINT width = 0;
    UINT height = 0;
    HRESULT result = source->GetSize(&width, &height);
    ComPtr<IWICFormatConverter> converter;
    if (SUCCEEDED(result)) result = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(result)) {
        result =
            converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                  nullptr, 0.0, WICBitmapPaletteTypeCustom);
    }
    if (FAILED(result)) ThrowUnreadable(name, result);
    auto dib = std::make_unique<Dib>(static_cast<int>(width), static_cast<int>(height));
    result = converter->CopyPixels(nullptr, static_cast<UINT>(dib->Stride()),
                                   static_cast<UINT>(dib->Size()), dib->Bits());
    if (FAILED(result)) ThrowUnreadable(name, result);
    return dib;
}

// Draws a premultiplied DIB at (x, y) at its own size, blending its alpha; GDI clips at the
// canvas edges.
void BlendOnto(HDC target, const Dib& picture, int x, int y) {
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(target, x, y, picture.Width(), picture.Height(), picture.Dc(), 0, 0, picture.Width(),
               picture.Height(), blend);
}

// --- Fonts
// ----------------------------------------------------------------------------------------

int CALLBACK NoteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

bool FaceInstalled(const std::wstring& face) {
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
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
    description.lfHeight = -MulDiv(font.pointSize, GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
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

}  // namespace

// --- Picture
// --------------------------------------------------------------------------------------

// The decoder's frame stays open: a stretched draw scales right after the decoder, so a large
// photo reaches GDI only at the size it is drawn. The natural-size pixels are made on first use.
struct Picture::Impl {
    ComApartment apartment;  // first member: the last to go
    ComPtr<IWICImagingFactory> factory;
    std::vector<std::uint8_t> bytes;  // what a picture held in memory decodes from
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    std::string name;  // for error messages
    int width = 0;
    int height = 0;
    std::unique_ptr<Dib> natural;

    // Opens the stream with the decoder of the given container format, whatever the content is.
    void Open(const Container& container,
              const std::function<HRESULT(IWICStream*)>& initialiseStream) {
        HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_PPV_ARGS(&factory));
        if (SUCCEEDED(result)) result = factory->CreateStream(&stream);
        if (SUCCEEDED(result)) result = initialiseStream(stream.Get());
        if (FAILED(result)) ThrowUnreadable(name, result);
        result = factory->CreateDecoder(*container.format, nullptr, &decoder);
        if (SUCCEEDED(result)) {
            result = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
        }
        if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
        UINT frameWidth = 0;
        UINT frameHeight = 0;
        if (SUCCEEDED(result)) result = frame->GetSize(&frameWidth, &frameHeight);
        if (FAILED(result)) ThrowUndecodable(name, container.name, result);
        width = static_cast<int>(frameWidth);
        height = static_cast<int>(frameHeight);
    }

    const Dib& Natural() {
        if (!natural) natural = CopyToDib(factory.Get(), frame.Get(), name);
        return *natural;
    }

    std::unique_ptr<Dib> Scaled(int targetWidth, int targetHeight) {
        ComPtr<IWICBitmapScaler> scaler;
        HRESULT result = factory->CreateBitmapScaler(&scaler);
        if (SUCCEEDED(result)) {
            result =
                scaler->Initialize(frame.Get(), static_cast<UINT>(targetWidth),
                                   static_cast<UINT>(targetHeight), WICBitmapInterpolationModeFant);
        }
        if (FAILED(result)) ThrowUnreadable(name, result);
        return CopyToDib(factory.Get(), scaler.Get(), name);
    }
};

Picture::Picture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

int Picture::Width() const { return impl_->width; }
int Picture::Height() const { return impl_->height; }

Picture Picture::Load(const std::filesystem::path& path) {
    auto impl = std::make_unique<Impl>();
    impl->name = PathToUtf8(path);
    const std::string extension = FileExtensionLower(path);
    const Container* container = ContainerForExtension(extension);
    if (!container) {
        throw MivoError("Cannot read the picture \"" + impl->name +
                        "\": unknown picture format \"" + extension + "\"");
    }
    const std::wstring file = path.wstring();
    impl->Open(*container, [&file](IWICStream* stream) {
        return stream->InitializeFromFilename(file.c_str(), GENERIC_READ);
    });
    return Picture(std::move(impl));
}

Picture Picture::FromPngBytes(std::span<const std::uint8_t> bytes) {
    auto impl = std::make_unique<Impl>();
    impl->name = "built-in picture";
    impl->bytes.assign(bytes.begin(), bytes.end());
    Impl& held = *impl;
    impl->Open(*ContainerForExtension(".png"), [&held](IWICStream* stream) {
        return stream->InitializeFromMemory(held.bytes.data(),
                                            static_cast<DWORD>(held.bytes.size()));
    });
    return Picture(std::move(impl));
}

// --- Canvas
// ---------------------------------------------------------------------------------------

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
    BlendOnto(impl_->dib.Dc(), picture.impl().Natural(), x, y);
}

void Canvas::DrawStretched(const Picture& picture, Rect dest) {
    const int width = dest.right - dest.left;
    const int height = dest.bottom - dest.top;
    if (width <= 0 || height <= 0 || picture.Width() <= 0 || picture.Height() <= 0) return;
    const std::unique_ptr<Dib> scaled = picture.impl().Scaled(width, height);
    BlendOnto(impl_->dib.Dc(), *scaled, dest.left, dest.top);
}

namespace {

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
                    static_cast<UINT>(layout) | DT_CALCRECT, nullptr);
        return (measured.bottom - measured.top) / metrics.tmHeight >= firstLineBelow + 3;
    });
}

}  // namespace

void Canvas::DrawText(std::string_view text, Rect rect, TextLayout layout) {
    const HDC dc = impl_->dib.Dc();
    const FontHandle font = CreateCanvasFont(font_);
    const Selection selection(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(font_.color.red, font_.color.green, font_.color.blue));
    std::wstring wide = Widen(LaidOutText(dc, text, rect, layout));
    RECT area{rect.left, rect.top, rect.right, rect.bottom};
    DrawTextExW(dc, wide.data(), static_cast<int>(wide.size()), &area, static_cast<UINT>(layout),
                nullptr);
}

Color Canvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
        throw std::out_of_range("pixel outside the canvas");
    }
    const std::uint8_t* pixel = Rows() + static_cast<std::size_t>(y) * Stride() + 4 * x;
    return Color{pixel[2], pixel[1], pixel[0]};
}

const std::uint8_t* Canvas::Rows() const { return impl_->dib.Bits(); }

std::size_t Canvas::Stride() const { return impl_->dib.Stride(); }

}  // namespace mivo::platform
