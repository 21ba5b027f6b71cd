// Pictures on Windows: WIC decodes JPEG, PNG and BMP files (and the built-in PNG) into
// premultiplied DIB sections, scaling right after the decoder when a picture is stretched.

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "common/text.hpp"
#include "platform/canvas_win32.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_text.hpp"

namespace mivo::platform {
namespace {

using Microsoft::WRL::ComPtr;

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
// --- Errors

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
    const std::string text = SystemMessageText(static_cast<DWORD>(result));
    if (text.empty()) return std::string("error ") + code;
    return text + " (" + code + ")";
}

[[noreturn]] void ThrowUnreadable(const std::string& name, HRESULT result) {
    throw MivoError("Cannot read the picture \"" + name + "\": " + DescribeResult(result));
}

[[noreturn]] void ThrowUndecodable(const std::string& name, const char* format, HRESULT result) {
    throw MivoError("Cannot read the picture \"" + name + "\": the " + format +
                    " decoder reports: " + DescribeResult(result));
}

// --- WIC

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

}  // namespace

// --- Picture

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

const Dib& NaturalPixels(const Picture& picture) { return picture.impl().Natural(); }

std::unique_ptr<Dib> ScaledPixels(const Picture& picture, int width, int height) {
    return picture.impl().Scaled(width, height);
}

}  // namespace mivo::platform
