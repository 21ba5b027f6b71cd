#pragma once
// The JPEG decoder's rows, and the speed device that paints them band by band onto the canvas
// while the decoder goes on: a stretched background is scaled on a second core as it is decoded,
// and the decoded picture is never held whole. Only the Linux canvas includes this header.

#include <limits>
#include <memory>
#include <optional>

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
    // Where decoded row y (counting from the picture's top, in order from the first row the sink
    // is given) is to be written: 4 bytes per pixel.
    virtual unsigned char* Row(int y) noexcept = 0;
    // Row y has been written.
    virtual void RowDone(int y) noexcept = 0;
};

// The rows a band painter is given and paints. Source rows firstSourceRow to sourceEnd - 1 of
// the decoded picture (or to its last row, when that comes first) come to it in order; it paints
// destination rows firstDestRow to destEnd - 1, counted from the rectangle's top.
struct BandPart {
    int firstSourceRow = 0;
    int sourceEnd = std::numeric_limits<int>::max();
    int firstDestRow = 0;
    int destEnd = 0;
};

// The whole picture, onto all destHeight rows.
inline BandPart WholePicture(int destHeight) { return {.destEnd = destHeight}; }

// A picture of decodedHeight rows painted onto destHeight rows, cut in two between two of the
// bands that one painter given the whole picture would paint: the upper part is those bands from
// the top, the lower part those from the first that starts at or after sourceRow. Each part's
// bands, and every pixel they paint, are then the same as the whole picture's painter's. Nothing
// when no band starts there: the picture is too short.
struct BandSplit {
    BandPart upper;
    BandPart lower;
};
std::optional<BandSplit> SplitBandsAt(int decodedHeight, int destHeight, int sourceRow);

// A sink that paints its part of the decoded picture scaled into dest on the canvas, a band of
// rows at a time: with StretchThreads::Two a painter thread paints each band while the decoder
// fills the next; every pixel is the same as one thread would paint.
std::unique_ptr<RowSink> MakeJpegBandPainter(cairo_surface_t* canvas, Rect dest,
                                             const Canvas::RowsDrawn& rowsDrawn,
                                             StretchThreads threads, BandPart part);

}  // namespace mivo::platform
