// The Linux picture decoders on any file content, through the composer's own calls: load the
// file, draw it at its own size and stretched onto a small canvas and a tall one. Errors are fine;
// crashes, memory errors and undefined behaviour are findings. Built once per format
// (PICTURE_EXTENSION). The bytes go through a file in memory (/dev/shm), as the decoders read
// files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/error.hpp"
#include "platform/canvas.hpp"

namespace {

const std::filesystem::path& PictureFile() {
    static const std::filesystem::path file =
        "/dev/shm/mivo-fuzz-" + std::to_string(getpid()) + PICTURE_EXTENSION;
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo;
    {
        std::ofstream file(PictureFile(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const platform::Picture picture = platform::Picture::Load(PictureFile());
        platform::Canvas canvas(48, 32);
        canvas.Draw(picture, -3, 2);
        canvas.DrawStretched(picture, {1, 1, 47, 31});
        // Tall and narrow: a JPEG of 512 rows or more is decoded onto it in two parts at once,
        // the lower part's decoder skipping the rows above it.
        platform::Canvas tall(12, 1024);
        tall.DrawStretched(picture, {0, 0, 12, 1024});
    } catch (const MivoError&) {
    }
    return 0;
}
