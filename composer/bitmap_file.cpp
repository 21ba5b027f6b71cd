#include "composer/bitmap_file.hpp"

#include <chrono>
#include <cstring>
#include <random>
#include <system_error>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"

namespace mivo::composer {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void PutU16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A name no other run uses at the same moment: the same folder, so the final rename stays on
// one volume and is atomic.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
    std::mt19937_64 generator(static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    const auto tag = std::to_string(generator() % 1000000000ULL);
    auto name = target.filename();
    name += PathFromUtf8("." + tag + ".tmp");
    return target.parent_path() / name;
}

[[noreturn]] void ThrowCannotCreate(const std::filesystem::path& target,
                                    const std::error_code& error) {
    throw MivoError("Cannot create file \"" + PathToUtf8(target) + "\". " +
                    platform::SystemErrorText(error));
}

}  // namespace

void WriteBmp(const PixelRows& pixels, const platform::ByteSink& sink) {
    const auto width = static_cast<std::uint32_t>(pixels.width);
    const auto height = static_cast<std::uint32_t>(pixels.height);
    const std::uint32_t rowBytes = width * 4;  // 32-bit rows need no padding
    const std::uint32_t pixelBytes = rowBytes * height;
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;

    std::string out;
    out += "BM";
    PutU32(out, offset + pixelBytes);  // file size
    PutU32(out, 0);                    // two reserved words
    PutU32(out, offset);

    PutU32(out, kInfoHeaderSize);
    PutU32(out, width);
    PutU32(out, height);  // positive: bottom-up
    PutU16(out, 1);       // planes
    PutU16(out, 32);      // bits per pixel
    PutU32(out, 0);       // BI_RGB
    PutU32(out, pixelBytes);
    PutU32(out, 0);  // horizontal and vertical resolution: not stated
    PutU32(out, 0);
    PutU32(out, 0);  // no colour table
    PutU32(out, 0);

    sink(out);

    // A band of rows at a time, so the file is never held whole beside the canvas.
    constexpr std::size_t kBandBytes = 256 * 1024;
    std::string band;
    band.reserve(kBandBytes + rowBytes);
    for (std::uint32_t y = height; y-- > 0;) {
        const std::size_t start = band.size();
        band.append(reinterpret_cast<const char*>(pixels.rows + y * pixels.stride), rowBytes);
        for (std::size_t x = start + 3; x < band.size(); x += 4) band[x] = 0;
        if (band.size() >= kBandBytes) {
            sink(band);
            band.clear();
        }
    }
    if (!band.empty()) sink(band);
}

std::string EncodeBmp(const PixelRows& pixels) {
    std::string out;
    WriteBmp(pixels, [&out](std::string_view bytes) { out += bytes; });
    return out;
}

void SaveFileAtomically(const std::filesystem::path& target,
                        const std::function<void(const platform::ByteSink&)>& produce) {
    const auto temporary = TemporaryBeside(target);
    std::error_code error = platform::WriteNewFile(temporary, produce);
    if (!error) error = platform::MoveReplacing(temporary, target);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        ThrowCannotCreate(target, error);
    }
}

void SaveFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    SaveFileAtomically(target, [bytes](const platform::ByteSink& sink) { sink(bytes); });
}

}  // namespace mivo::composer
