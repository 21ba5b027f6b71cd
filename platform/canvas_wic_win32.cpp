// Pictures on Windows: WIC decodes JPEG, PNG and BMP files (and the built-in PNG) into
// premultiplied DIB sections, scaling right after the decoder when a picture is stretched; WIC's
// PNG encoder writes the canvas as a PNG file.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include <wincodec.h>
#include <wrl/client.h>

#include "common/text.hpp"
#include "platform/canvas_picture_budget.hpp"
#include "platform/canvas_picture_error.hpp"
#include "platform/canvas_win32.hpp"
#include "platform/win32_com.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_text.hpp"

// mingw-w64's wincodec.h does not declare IWICBitmapSourceTransform, which Windows' WIC has had
// since Windows 7: the interface as the Windows SDK declares it.
#ifndef __IWICBitmapSourceTransform_INTERFACE_DEFINED__
#define __IWICBitmapSourceTransform_INTERFACE_DEFINED__
struct IWICBitmapSourceTransform : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format,
                                                 WICBitmapTransformOptions transform, UINT stride,
                                                 UINT bufferSize, BYTE* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                           BOOL* supported) = 0;
};
__CRT_UUID_DECL(IWICBitmapSourceTransform, 0x3b16811b, 0x6a43, 0x4ec9, 0xb7, 0x13, 0x3d, 0x5a, 0x0c,
                0x13, 0xb9, 0x40)
#endif

namespace mivo::platform {
namespace {

using Microsoft::WRL::ComPtr;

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
    ThrowUnreadablePicture(name, DescribeResult(result));
}

[[noreturn]] void ThrowUndecodable(const std::string& name, const char* format, HRESULT result) {
    ThrowUnreadablePicture(
        name, std::string("the ") + format + " decoder reports: " + DescribeResult(result));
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
        // The system's decoders hold the whole picture once they decode it, also for a scaler.
        if (!FitsPictureBudget(frameWidth, frameHeight)) {
            ThrowPictureTooLarge(name, frameWidth, frameHeight);
        }
        width = static_cast<int>(frameWidth);
        height = static_cast<int>(frameHeight);
    }

    const Dib& Natural() {
        if (!natural) natural = CopyToDib(factory.Get(), frame.Get(), name);
        return *natural;
    }

    std::unique_ptr<Dib> Scaled(int targetWidth, int targetHeight) {
        const ComPtr<IWICBitmapSource> source = ReducedSource(targetWidth, targetHeight);
        ComPtr<IWICBitmapScaler> scaler;
        HRESULT result = factory->CreateBitmapScaler(&scaler);
        if (SUCCEEDED(result)) {
            result =
                scaler->Initialize(source.Get(), static_cast<UINT>(targetWidth),
                                   static_cast<UINT>(targetHeight), WICBitmapInterpolationModeFant);
        }
        if (FAILED(result)) ThrowUnreadable(name, result);
        return CopyToDib(factory.Get(), scaler.Get(), name);
    }

    // The frame decoded at the smallest size its decoder offers that still covers the target:
    // Windows' JPEG decoder scales by 1/2, 1/4 or 1/8 while it decodes (in the DCT domain), so
    // the scaler is left less than a halving. The frame itself where the decoder offers no
    // smaller size (Wine's may not) or the reduced decode fails.
    ComPtr<IWICBitmapSource> ReducedSource(int targetWidth, int targetHeight) {
        ComPtr<IWICBitmapSourceTransform> transform;
        if (FAILED(frame.As(&transform))) return frame;
        UINT reducedWidth = 0;
        UINT reducedHeight = 0;
        for (const UINT divisor : {8u, 4u, 2u}) {
            UINT w = (static_cast<UINT>(width) + divisor - 1) / divisor;
            UINT h = (static_cast<UINT>(height) + divisor - 1) / divisor;
            if (w < static_cast<UINT>(targetWidth) || h < static_cast<UINT>(targetHeight)) continue;
            if (FAILED(transform->GetClosestSize(&w, &h))) return frame;
            if (w >= static_cast<UINT>(targetWidth) && h >= static_cast<UINT>(targetHeight) &&
                (w < static_cast<UINT>(width) || h < static_cast<UINT>(height))) {
                reducedWidth = w;
                reducedHeight = h;
                break;
            }
        }
        if (reducedWidth == 0) return frame;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        ComPtr<IWICBitmap> reduced;
        HRESULT result = transform->GetClosestPixelFormat(&format);
        if (SUCCEEDED(result)) {
            result = factory->CreateBitmap(reducedWidth, reducedHeight, format,
                                           WICBitmapCacheOnLoad, &reduced);
        }
        if (FAILED(result)) return frame;
        {
            const WICRect whole{0, 0, static_cast<INT>(reducedWidth),
                                static_cast<INT>(reducedHeight)};
            ComPtr<IWICBitmapLock> lock;
            UINT stride = 0;
            UINT size = 0;
            BYTE* pixels = nullptr;
            result = reduced->Lock(&whole, WICBitmapLockWrite, &lock);
            if (SUCCEEDED(result)) result = lock->GetStride(&stride);
            if (SUCCEEDED(result)) result = lock->GetDataPointer(&size, &pixels);
            if (SUCCEEDED(result)) {
                result = transform->CopyPixels(nullptr, reducedWidth, reducedHeight, &format,
                                               WICBitmapTransformRotate0, stride, size, pixels);
            }
        }
        if (FAILED(result)) return frame;
        return reduced;
    }
};

namespace {

// Some of the system's decoders take the memory a header claims before they look further, so the
// file's start goes through the gate first. A file that cannot be read is left to the decoder,
// which reports it.
void CheckBeforeDecoding(const std::filesystem::path& path, std::string_view extension,
                         const std::string& name) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> head(kPictureHeaderBytes);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    std::error_code unknownSize;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, unknownSize);
    CheckPictureBeforeDecoding(head, unknownSize ? std::nullopt : std::optional(fileSize),
                               extension, name);
}

}  // namespace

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
        ThrowUnreadablePicture(impl->name, "unknown picture format \"" + extension + "\"");
    }
    CheckBeforeDecoding(path, extension, impl->name);
    const std::wstring file = path.wstring();
    impl->Open(*container, [&file](IWICStream* stream) {
        return stream->InitializeFromFilename(file.c_str(), GENERIC_READ);
    });
    return Picture(std::move(impl));
}

// The prepared logon keeps within its target with every picture decoded: nothing is kept.
Picture Picture::LoadKept(const std::filesystem::path& path, const std::filesystem::path&) {
    return Load(path);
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

namespace {

[[noreturn]] void ThrowCannotEncode(HRESULT result) {
    throw MivoError("Cannot encode the picture as PNG: " + DescribeResult(result));
}

// The rows first to first + count - 1 of the DIB's B, G, R, X pixels as B, G, R, the encoder's
// pixel format: the fourth byte is no alpha and must not become one.
void CopyRowsAsBgr(const Dib& pixels, int first, int count, std::vector<BYTE>& out) {
    const std::size_t outStride = static_cast<std::size_t>(pixels.Width()) * 3;
    out.resize(outStride * static_cast<std::size_t>(count));
    const std::uint8_t* bits = pixels.Bits();
    for (int y = 0; y < count; ++y) {
        const std::uint8_t* in = bits + static_cast<std::size_t>(first + y) * pixels.Stride();
        BYTE* row = out.data() + static_cast<std::size_t>(y) * outStride;
        for (int x = 0; x < pixels.Width(); ++x, in += 4, row += 3) {
            row[0] = in[0];
            row[1] = in[1];
            row[2] = in[2];
        }
    }
}

// Hands what the stream holds to the sink, from its start.
HRESULT SinkStream(IStream* stream, const ByteSink& sink) {
    HRESULT result = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    std::vector<char> piece(1 << 16);
    while (SUCCEEDED(result)) {
        ULONG read = 0;
        result = stream->Read(piece.data(), static_cast<ULONG>(piece.size()), &read);
        if (FAILED(result) || read == 0) break;
        sink(std::string_view(piece.data(), read));
    }
    return result;
}

}  // namespace

void EncodePng(const Dib& pixels, const ByteSink& sink) {
    const ComApartment apartment;  // first: the COM objects below go before it
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&factory));
    // The encoder writes to memory, which grows as it needs; the sink gets the file afterwards.
    if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(result))
        result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(result)) result = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame, &options);
    if (SUCCEEDED(result)) result = frame->Initialize(options.Get());
    if (SUCCEEDED(result)) {
        result =
            frame->SetSize(static_cast<UINT>(pixels.Width()), static_cast<UINT>(pixels.Height()));
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
    if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    // A band of rows at a time: the canvas is not copied whole.
    constexpr int kBandRows = 64;
    std::vector<BYTE> band;
    for (int first = 0; SUCCEEDED(result) && first < pixels.Height(); first += kBandRows) {
        const int count = std::min(kBandRows, pixels.Height() - first);
        CopyRowsAsBgr(pixels, first, count, band);
        result = frame->WritePixels(static_cast<UINT>(count), static_cast<UINT>(pixels.Width()) * 3,
                                    static_cast<UINT>(band.size()), band.data());
    }
    if (SUCCEEDED(result)) result = frame->Commit();
    if (SUCCEEDED(result)) result = encoder->Commit();
    if (SUCCEEDED(result)) result = SinkStream(stream.Get(), sink);
    if (FAILED(result)) ThrowCannotEncode(result);
}

}  // namespace mivo::platform
