#pragma once
// The logo drawn near the lower right corner unless the café brings its own (mivo/oem.png).

#include <cstdint>
#include <span>

#include "platform/canvas.hpp"

namespace mivo::composer {

inline constexpr int kBuiltInLogoWidth = 51;
inline constexpr int kBuiltInLogoHeight = 26;

// The logo as a 51 x 26 PNG with 8-bit RGBA pixels. The bytes are made at build time by
// demo/make_logo.py (a rounded translucent plate with "mivo" on it).
std::span<const std::uint8_t> BuiltInLogoPng();

platform::Picture BuiltInLogo();

}  // namespace mivo::composer
