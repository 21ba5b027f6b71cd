// JPEG fixtures through WIC's encoder.

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <wincodec.h>
#include <wrl/client.h>

#include "platform/win32_com.hpp"
#include "tests/support/picture_fixtures.hpp"

namespace mivo::test {
namespace {

// Turns a failed HRESULT into an exception that names the step, so WriteJpeg can make its COM
// calls in a row and stop at the first failure. Success codes other than S_OK pass too.
void Check(HRESULT result, const char* step) {
    if (FAILED(result)) {
        char text[96];
        std::snprintf(text, sizeof text, "cannot write JPEG fixture: %s failed, 0x%08lX", step,
                      static_cast<unsigned long>(result));
        throw std::runtime_error(text);
    }
}

}  // namespace

void WriteJpeg(const std::filesystem::path& path, int width, int height,
               const PixelSource& pixels) {
    using Microsoft::WRL::ComPtr;
    const platform::ComApartment com;  // for the encoder's lifetime
    {
        // The ComPtrs in this block are released at its end, before com is destroyed.
        std::vector<BYTE> bgr(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba p = pixels(x, y);
                // Rows are packed without padding: at width 4, pixel (1, 2) starts at byte (2 * 4
                // + 1) * 3 = 27. The 24bppBGR format wants blue first.
                BYTE* out = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
                out[0] = p.blue;
                out[1] = p.green;
                out[2] = p.red;
            }
        }
        ComPtr<IWICImagingFactory> factory;
        Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(&factory)),
              "factory");
        ComPtr<IWICStream> stream;
        Check(factory->CreateStream(&stream), "stream");
        Check(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE), "file");
        ComPtr<IWICBitmapEncoder> encoder;
        Check(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder), "encoder");
        Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "encoder init");
        ComPtr<IWICBitmapFrameEncode> frame;
        ComPtr<IPropertyBag2> options;
        Check(encoder->CreateNewFrame(&frame, &options), "frame");
        PROPBAG2 quality{};
        quality.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value{};
        value.vt = VT_R4;
        // The top of the encoder's quality range of 0 to 1.
        value.fltVal = 1.0f;
        // Has to come before the frame's Initialize, which takes the options.
        options->Write(1, &quality, &value);
        Check(frame->Initialize(options.Get()), "frame init");
        Check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "size");
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        Check(frame->SetPixelFormat(&format), "format");
        // The stride is exactly width * 3, as the buffer was packed above: width 4 and height 2
        // pass 12 and 24 bytes.
        Check(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 3,
                                 static_cast<UINT>(bgr.size()), bgr.data()),
              "pixels");
        // The frame is committed before the encoder, whose own commit finishes the file.
        Check(frame->Commit(), "frame commit");
        Check(encoder->Commit(), "commit");
    }
}

}  // namespace mivo::test
