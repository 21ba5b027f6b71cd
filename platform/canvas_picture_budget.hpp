#pragma once
// How much memory a picture may take. A café PC may have 4 GB and starts the composer at logon,
// so whatever size a picture's header claims, its pixels stay within a fixed budget beyond the
// canvas: a picture that cannot be drawn within it is refused before any pixel buffer is made.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivo::platform {

inline constexpr std::uint64_t kPictureMemoryBudget = 256ull * 1024 * 1024;

// Whether width x height pixels of 4 bytes fit the budget.
bool FitsPictureBudget(std::int64_t width, std::int64_t height);

// The width and height a picture's header claims, read from the start of its file (the first
// 256 KiB hold any real header) by the extension: ".png", ".bmp" or ".jpg". Nothing when the
// header is damaged or not there: the decoder then says why.
struct ClaimedSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
inline constexpr std::size_t kPictureHeaderBytes = 256 * 1024;
std::optional<ClaimedSize> ClaimedPictureSize(std::span<const std::uint8_t> head,
                                              std::string_view extension);

// Whether a BMP's headers can be handed to a decoder: the pixels start within the file, the info
// header has one of the known sizes and the palette it announces fits in the file. Some decoders
// take memory for what these fields say before they check them, up to 4 GiB for a few damaged
// bytes. True for a head too short to tell: the decoder then says what is wrong.
bool BmpHeaderIsSane(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Throws PictureError "The picture "<name>" is too large: <width> x <height>"; the name is the
// file's path.
[[noreturn]] void ThrowPictureTooLarge(const std::string& name, std::int64_t width,
                                       std::int64_t height);

// The gate every picture file passes before a decoder sees it, called once by each backend's
// picture loading: the size its header claims (ClaimedPictureSize) within the budget, and for a
// ".bmp" a sane header (BmpHeaderIsSane; skipped when the file's size is not known). head is the
// file's start (at least kPictureHeaderBytes of it, or all of it); name is the file's path as the
// user reads it. Throws ThrowPictureTooLarge's error, or "Cannot read the picture "<name>": the
// BMP header is damaged".
void CheckPictureBeforeDecoding(std::span<const std::uint8_t> head,
                                std::optional<std::uint64_t> fileSize, std::string_view extension,
                                const std::string& name);

}  // namespace mivo::platform
