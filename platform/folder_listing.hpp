#pragma once
// The folder listing, with the file attributes the asset lists care about, and the system's own
// text for a file error (of the listing or of whole_file.hpp).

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

// The system's own text for an error from ListFolder and the functions of whole_file.hpp, without a
// closing line break or full stop ("Access is denied" on Windows, "Permission denied" on Linux).
std::string SystemErrorText(const std::error_code& error);

}  // namespace mivo::platform
