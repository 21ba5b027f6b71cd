#pragma once
// A PNG file of the canvas, for a preview the operator opens in a browser or an image viewer.

#include "composer/bitmap_file.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {

// The pixels as an 8-bit RGB PNG: the image data in stored (uncompressed) deflate blocks, each
// row behind filter byte 0, so any viewer reads it and no compression library is needed.
// Handed to the sink piece by piece. The first column and row of the pixels are ignored.
void WritePng(const PixelRows& pixels, const platform::ByteSink& sink);

}  // namespace mivo::composer
