#pragma once
// The JPEG decoder's rows, and the speed device that paints them band by band onto the canvas
// while the decoder goes on: a stretched background is scaled on a second core as it is decoded,
// and the decoded picture is never held whole. Only the Linux canvas includes this header.

#include <memory>

#include <cairo.h>

#include "platform/canvas_linux.hpp"

namespace mivo::platform {

// Where decoded rows go: into one whole picture, or band by band straight onto the canvas.
// Called between libjpeg calls, never across a jump; failures are returned, not thrown.
class RowSink {
  public:
    virtual ~RowSink() = default;
    // The decoded size is known; false when there is no memory for it.
    virtual bool Begin(int width, int height) noexcept = 0;
    // Where decoded row y (counting from 0, in order) is to be written: 4 bytes per pixel.
    virtual unsigned char* Row(int y) noexcept = 0;
    // Row y has been written.
    virtual void RowDone(int y) noexcept = 0;
};

// A sink that paints the decoded picture scaled into dest on the canvas, a band of rows at a
// time: with StretchThreads::Two a painter thread paints each band while the decoder fills the
// next; every pixel is the same as one thread would paint.
std::unique_ptr<RowSink> MakeJpegBandPainter(cairo_surface_t* canvas, Rect dest,
                                             const Canvas::RowsDrawn& rowsDrawn,
                                             StretchThreads threads);

}  // namespace mivo::platform
