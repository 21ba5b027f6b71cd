#pragma once
// A speed device of the Linux canvas: its pixels in memory of their own, in pages of 2 MiB where
// the system has them; small pages are made present at once. A 3840 x 2160 canvas is 8100 small
// pages, and on virtual machines the first touch of each small page is slow: creating and
// whitening such a canvas took longer than decoding the background.

#include "platform/canvas_linux.hpp"

namespace mivo::platform {

// An RGB24 surface of width x height over such memory, which it owns and frees with itself; a
// plain cairo surface where the memory can't be had.
SurfacePtr CreateCanvasSurface(int width, int height);

}  // namespace mivo::platform
