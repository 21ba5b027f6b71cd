#pragma once
// The error for a picture that cannot be read, worded once for both canvases. Only the canvas
// backends include this header.

#include <string_view>

namespace mivo::platform {

// Throws PictureError "Cannot read the picture "<name>": <reason>".
[[noreturn]] void ThrowUnreadablePicture(std::string_view name, std::string_view reason);

}  // namespace mivo::platform
