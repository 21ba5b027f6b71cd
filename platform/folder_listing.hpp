#pragma once
// The folder listing, with the file attributes the asset lists care about, and the system's own
// text for a file error (of the listing or of whole_file.hpp).

#include <cstdint>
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
    // A symbolic link (Windows: a reparse point) in the entry's place, whatever it points at.
    bool isLink = false;
    // The entry's own size and modification time (of the link itself for a link), in the file
    // system's ticks: enough to tell that a file on a file server was changed.
    std::uintmax_t bytes = 0;
    std::int64_t modified = 0;
};

// The entries that stand directly in the folder (not "." and ".."), in no particular order.
// An error when the folder can't be read.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error);

// The entry that stands at path itself (a link as a link, never what it points at), as
// ListFolder would list it: one look at the name, without reading the folder it lies in.
FolderEntry LookAtEntry(const std::filesystem::path& path, std::error_code& error);

// The system's own text for an error from the functions above and those of whole_file.hpp, without
// a closing line break or full stop ("Access is denied" on Windows, "Permission denied" on Linux).
std::string SystemErrorText(const std::error_code& error);

}  // namespace mivo::platform
