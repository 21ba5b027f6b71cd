#include "platform/file_names.hpp"

#include <string>

#include "common/error.hpp"
#include "common/text.hpp"

namespace mivo::platform {

std::filesystem::path FindIgnoringCase(const std::filesystem::path& base,
                                       const std::filesystem::path& relative) {
    auto native = relative;
    return base / native.make_preferred();  // "data/gg.txt" as "data\gg.txt"
}

namespace {

// MAX_PATH less its terminating zero: the profile functions and every path without the
// long-path form end there.
constexpr std::size_t kLongestPath = 259;

}  // namespace

void RequireShortEnoughDataFolder(const std::filesystem::path& dataFolder) {
    const std::size_t length = std::filesystem::absolute(dataFolder).native().size();
    if (length + 1 + kLongestDataFileName <= kLongestPath) return;
    throw MivoError("Folder path too long: " + PathToUtf8(std::filesystem::absolute(dataFolder)) +
                    " (" + std::to_string(length) + " characters; the data folder may have " +
                    std::to_string(kLongestPath - 1 - kLongestDataFileName) +
                    "). Move the programs to a folder with a shorter path");
}

}  // namespace mivo::platform
