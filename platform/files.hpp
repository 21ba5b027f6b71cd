#pragma once
// Folder listings with the file attributes the asset lists care about, and the two file steps of
// an atomic save, with the system's own texts for their errors.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/whole_file.hpp"

namespace mivo::platform {

struct FolderEntry {
    std::string name;  // UTF-8, no folder part
    bool isFolder = false;
    // Windows: the hidden attribute. Linux: the name starts with ".".
    bool hidden = false;
    // Windows: the system attribute. Linux: never.
    bool system = false;
};

// The entries that stand directly in the folder (not "." and ".."), in no particular order.
// An error when the folder can't be read.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error);

// Receives a file's bytes piece by piece.
using ByteSink = std::function<void(std::string_view bytes)>;

// Creates a file that must not exist yet and writes into it what produce hands to its sink,
// piece by piece, so a large file need not be held whole in memory. The first error wins; later
// pieces are dropped.
std::error_code WriteNewFile(const std::filesystem::path& path,
                             const std::function<void(const ByteSink&)>& produce);

// The same with all bytes at hand.
std::error_code WriteNewFile(const std::filesystem::path& path, std::string_view bytes);

// Puts the file from in place of the file to, replacing it when it exists, in one step.
std::error_code MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's own text for an error from the functions above and ReadWholeFile, without a
// closing line break or full stop ("Access is denied" on Windows, "Permission denied" on Linux).
std::string SystemErrorText(const std::error_code& error);

}  // namespace mivo::platform
