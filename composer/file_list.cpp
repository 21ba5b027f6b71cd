#include "composer/file_list.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/folder_listing.hpp"

namespace mivo::composer {

bool MatchesPicturePattern(const std::string& fileName) {
    static constexpr std::array<std::string_view, 3> kExtensions = {".jpg", ".bmp", ".png"};
    const std::string lower = AsciiLower(fileName);
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view extension) {
        // The name must be longer than the extension, so a file called just ".jpg" doesn't match.
        return lower.size() > extension.size() && lower.ends_with(extension);
    });
}

bool FileNameLess(const std::string& a, const std::string& b) {
    const std::string lowerA = AsciiLower(a);
    const std::string lowerB = AsciiLower(b);
    // Without the second comparison "A.png" and "a.png" would count as equal, and std::sort may
    // leave equal names in either order.
    if (lowerA != lowerB) return lowerA < lowerB;
    return a < b;
}

void FileList::ApplyFilePath(const std::filesystem::path& folder) {
    std::error_code error;
    // A failed query also returns false and ends in this error.
    if (!std::filesystem::is_directory(folder, error)) {
        throw MivoError("The specified file was not found",
                        "missing folder: " + PathToUtf8(folder));
    }
    auto entries = platform::ListFolder(folder, error);
    if (error) {
        throw MivoError(platform::SystemErrorText(error),
                        "folder that could not be read: " + PathToUtf8(folder));
    }

    std::vector<std::string> names;
    for (auto& entry : entries) {
        if (entry.isFolder || entry.hidden || entry.system) continue;
        if (MatchesPicturePattern(entry.name)) names.push_back(std::move(entry.name));
    }
    std::sort(names.begin(), names.end(), FileNameLess);
    // Assigned only after reading and sorting, so a folder that can't be read leaves the previous
    // list in place.
    directory_ = folder;
    names_ = std::move(names);
}

}  // namespace mivo::composer
