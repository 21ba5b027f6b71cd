/*
 * Walks a folder once, adding up the files that count and collecting those that may go, then
 * deletes from the oldest on until the sum fits the budget.
 */
#include "platform/cache_budget.hpp"

#include <algorithm>
#include <system_error>

namespace mivo::platform {
namespace {

struct CachedFile {
    std::filesystem::path path;
    std::filesystem::file_time_type written;
    std::uintmax_t bytes = 0;
};

}  // namespace

void TrimCacheToBudget(const std::filesystem::path& folder, std::uintmax_t budget,
                       CacheFolders folders, const CacheFileTest& counts,
                       const std::vector<std::filesystem::path>& keep) {
    std::vector<CachedFile> removable;
    std::uintmax_t total = 0;
    const auto look = [&](const std::filesystem::directory_entry& item) {
        std::error_code error;
        if (!item.is_regular_file(error) || !counts(item.path())) return;
        const CachedFile file{item.path(), item.last_write_time(error), item.file_size(error)};
        if (error) return;
        total += file.bytes;
        // The file is already in the total here, so kept files use up budget too. Paths are
        // compared as spelled, so keep must name files the way the folder's iterator does.
        if (std::find(keep.begin(), keep.end(), file.path) == keep.end()) removable.push_back(file);
    };
    std::error_code error;
    if (folders == CacheFolders::AndBelow) {
        for (std::filesystem::recursive_directory_iterator it(folder, error), end;
             !error && it != end; it.increment(error)) {
            look(*it);
        }
    } else {
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) look(item);
    }
    std::sort(removable.begin(), removable.end(),
              [](const CachedFile& a, const CachedFile& b) { return a.written < b.written; });
    for (const CachedFile& file : removable) {
        // With files of 40, 30 and 50 bytes, oldest first, and a budget of 90, the total of 120
        // falls to 80 after the first and the rest stay.
        if (total <= budget) break;
        if (std::filesystem::remove(file.path, error)) total -= file.bytes;
    }
}

}  // namespace mivo::platform
