#pragma once
// A cache folder kept to a size budget: the files written longest ago go first. Portable; the
// composer's prepared backgrounds and staged pictures, and the Linux canvas's kept pictures, use
// it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace mivo::platform {

// Which files of the folder the budget is for (a file's path).
using CacheFileTest = std::function<bool(const std::filesystem::path& file)>;

// Removes the regular files of the folder (and of the folders below it, when asked) that
// counts says belong, those written longest ago first, until the ones left take at most budget
// bytes; the files in keep stay whatever their age, and count. A file that cannot be removed
// still counts; a folder that cannot be read is left as it is.
enum class CacheFolders { ThisOne, AndBelow };
void TrimCacheToBudget(const std::filesystem::path& folder, std::uintmax_t budget,
                       CacheFolders folders, const CacheFileTest& counts,
                       const std::vector<std::filesystem::path>& keep);

}  // namespace mivo::platform
