/*
 * Resolves a path written without regard to case on a file system that minds it, and refuses a
 * data folder whose path is too long. FindIgnoringCase walks the path part by part: an exact name
 * wins, otherwise the folder found so far is scanned for a name that matches after upper-casing.
 * Each part is looked up inside the result of the one before, so the order of the walk matters.
 */
#include "platform/file_names.hpp"

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include "common/error.hpp"
#include "common/text.hpp"

namespace mivo::platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Upper case for every script that has one, whatever the user's locale is.
locale_t UnicodeCaseLocale() {
    // Created once, on first use, and kept for the life of the process. It is null where the
    // system lacks this locale; Upper then changes only a to z.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

char32_t Upper(char32_t c) {
    if (const locale_t locale = UnicodeCaseLocale()) {
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
    }
    return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
}

// Names are compared code point by code point after upper-casing; bytes that are not UTF-8 must
// match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) return a == b;
    const std::u16string wideA = Utf8ToUtf16(a);
    const std::u16string wideB = Utf8ToUtf16(b);
    // Upper-casing here maps one unit to one unit, so names of different length can't match:
    // "straße" (6) never equals "STRASSE" (7).
    if (wideA.size() != wideB.size()) return false;
    for (std::size_t i = 0; i < wideA.size(); ++i) {
        if (Upper(wideA[i]) != Upper(wideB[i])) return false;
    }
    return true;
}

bool Exists(const std::filesystem::path& path) {
    struct stat status {};
    // lstat looks at the name itself, so a link that points nowhere still counts as existing.
    return ::lstat(path.c_str(), &status) == 0;
}

std::optional<std::string> FindInFolder(const std::filesystem::path& folder,
                                        std::string_view name) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    // A folder that can't be opened gives the same answer as one without a match.
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (SameIgnoringCase(entry->d_name, name)) return std::string(entry->d_name);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path FindIgnoringCase(const std::filesystem::path& base,
                                       const std::filesystem::path& relative) {
    std::filesystem::path found = base;
    auto part = relative.begin();
    for (; part != relative.end(); ++part) {
        // With both "Data" and "DATA" in a folder, the one spelled as asked is taken without a
        // scan.
        if (Exists(found / *part)) {
            found /= *part;
            continue;
        }
        const std::optional<std::string> match = FindInFolder(found, part->native());
        // The iterator still stands on the unmatched part, so the loop below appends it and
        // everything after it as written.
        if (!match) break;
        found /= *match;
    }
    for (; part != relative.end(); ++part) found /= *part;
    return found;
}

void RequireShortEnoughDataFolder(const std::filesystem::path& dataFolder) {
    // Measured as an absolute path, so a relative folder counts with the current folder in front.
    const std::size_t length = std::filesystem::absolute(dataFolder).native().size();
    // PATH_MAX holds the terminating zero.
    if (length + 1 + kLongestDataFileName < PATH_MAX) return;
    throw MivoError("Folder path too long: " + PathToUtf8(std::filesystem::absolute(dataFolder)) +
                    " (" + std::to_string(length) + " bytes; the data folder may have " +
                    std::to_string(PATH_MAX - 2 - kLongestDataFileName) +
                    "). Move the programs to a folder with a shorter path");
}

}  // namespace mivo::platform
