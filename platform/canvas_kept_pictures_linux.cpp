// Decoded pictures kept between runs: a layer's PNG or BMP is decoded at one logon and read back,
// pixels as decoded, at the next (libpng takes most of a millisecond for a notice panel).

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "common/text.hpp"
#include "platform/cache_budget.hpp"
#include "platform/canvas_linux.hpp"
#include "platform/canvas_picture_budget.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {
namespace {

// The reader compares these eight bytes as part of the whole header, so a file that starts with
// anything else is treated as not kept.
constexpr std::array<char, 8> kMagic = {'M', 'I', 'V', 'O', 'P', 'I', 'X', 'L'};
constexpr std::string_view kExtension = ".pixels";
// The kept pictures take at most this much of the folder; the oldest go first.
constexpr std::uintmax_t kKeptPicturesBudget = 32 * 1024 * 1024;

// Written and read back as raw memory, in the machine's own byte order. In a kept file it is
// followed by the path's bytes, without a terminating null, and then by the pixel rows.
struct KeptHeader {
    std::array<char, 8> magic = kMagic;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pictureBytes = 0;
    std::int64_t pictureModified = 0;
    std::uint32_t pathBytes = 0;  // the picture's path follows the header
    // Rounds the size up to a multiple of 8: 8 + 4 + 4 + 8 + 8 + 4 + 4 = 40, so no padding bytes
    // of unknown value reach the file.
    std::uint32_t reserved = 0;
    bool operator==(const KeptHeader&) const = default;
};
static_assert(sizeof(KeptHeader) == 40);

// What the picture file is now: its path, size and modification time.
struct PictureIdentity {
    std::string path;
    std::uint64_t bytes = 0;
    // Raw ticks of the file clock, only ever compared for equality.
    std::int64_t modified = 0;
};

std::optional<PictureIdentity> IdentityOf(const std::filesystem::path& picture) {
    std::error_code error;
    PictureIdentity identity;
    identity.path = PathToUtf8(std::filesystem::absolute(picture, error));
    // Each call that succeeds clears the error, so it must be looked at before the next call.
    if (error) return std::nullopt;
    identity.bytes = std::filesystem::file_size(picture, error);
    if (error) return std::nullopt;
    identity.modified = std::filesystem::last_write_time(picture, error).time_since_epoch().count();
    if (error) return std::nullopt;
    return identity;
}

// "<name>@<hash of the whole path>.pixels": pictures of one name in two folders keep apart.
std::filesystem::path KeptFile(const std::filesystem::path& folder,
                               const std::filesystem::path& picture, const std::string& path) {
    // Only the path is hashed, not size or time, so a changed picture maps to the same kept file
    // and replaces it.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Sixteen hex digits and the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    // The picture's own extension stays: "panel.png" becomes "panel.png@", the digits, then
    // ".pixels", the extension by which trimming picks files.
    auto name = picture.filename();
    name += PathFromUtf8("@" + std::string(hex) + std::string(kExtension));
    return folder / name;
}

KeptHeader HeaderFor(const PictureIdentity& identity, int width, int height) {
    KeptHeader header;
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.pictureBytes = identity.bytes;
    header.pictureModified = identity.modified;
    header.pathBytes = static_cast<std::uint32_t>(identity.path.size());
    return header;
}

}  // namespace

std::optional<PixelBuffer> ReadKeptPixels(const std::filesystem::path& picture,
                                          const std::filesystem::path& folder) {
    const auto identity = IdentityOf(picture);
    if (!identity) return std::nullopt;
    std::string bytes;
    const std::size_t largest = sizeof(KeptHeader) + identity->path.size() + kPictureMemoryBudget;
    // An error code converts to true on failure, so a picture not kept yet ends here too and the
    // caller decodes it.
    if (ReadWholeFile(KeptFile(folder, picture, identity->path), bytes, FilePlace::DataFolder,
                      largest)) {
        return std::nullopt;
    }
    KeptHeader header;
    if (bytes.size() < sizeof header) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Width and height come from the file itself, as the identity does not know them. The
    // comparison therefore tests the other fields, and the dimensions need their own checks below.
    const KeptHeader expected =
        HeaderFor(*identity, static_cast<int>(header.width), static_cast<int>(header.height));
    // Four bytes per pixel: 300 x 200 gives 240000. The product is not used until the budget check
    // has passed.
    const std::size_t pixelBytes =
        std::size_t{4} * std::size_t{header.width} * std::size_t{header.height};
    // The exact size is tested before the path and pixels are touched, so neither the comparison
    // nor the copy below can run past the end.
    if (!(header == expected) || header.width == 0 || header.height == 0 ||
        !FitsPictureBudget(header.width, header.height) ||
        bytes.size() != sizeof header + identity->path.size() + pixelBytes ||
        bytes.compare(sizeof header, identity->path.size(), identity->path) != 0) {
        return std::nullopt;
    }
    PixelBuffer pixels(static_cast<int>(header.width), static_cast<int>(header.height));
    std::memcpy(pixels.Row(0), bytes.data() + sizeof header + identity->path.size(), pixelBytes);
    return pixels;
}

void KeepPixels(const std::filesystem::path& picture, const std::filesystem::path& folder,
                const PixelBuffer& pixels) {
    // Keeping is optional: on any failure this returns silently, and the picture is simply decoded
    // again next time.
    const auto identity = IdentityOf(picture);
    if (!identity) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return;
    const KeptHeader header = HeaderFor(*identity, pixels.Width(), pixels.Height());
    const auto file = KeptFile(folder, picture, identity->path);
    const std::error_code failed = ReplaceWholeFile(file, [&](const ByteSink& sink) {
        // Header, path, pixels: the order that ReadKeptPixels expects.
        sink({reinterpret_cast<const char*>(&header), sizeof header});
        sink(identity->path);
        // This length must equal 4 * width * height, or the reader refuses the file.
        sink({reinterpret_cast<const char*>(pixels.Row(0)),
              pixels.Stride() * static_cast<std::size_t>(pixels.Height())});
    });
    if (failed) return;
    // The one just kept stays, whatever the others take.
    TrimCacheToBudget(
        folder, kKeptPicturesBudget, CacheFolders::ThisOne,
        [](const std::filesystem::path& kept) { return kept.extension() == kExtension; }, {file});
}

}  // namespace mivo::platform
