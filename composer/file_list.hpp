#pragma once
// An asset folder's picture files, the way a layer sees them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folder_listing.hpp"

namespace mivo::composer {

// The pictures that stand directly in one folder: names ending in ".jpg", ".bmp" or ".png" (any
// case), hidden and system files and sub-folders left out, sorted by name without regard to case.
// The folder is read when the list is pointed at it.
class FileList {
  public:
    // Points the list at the folder and reads it. Throws MivoError
    // "The specified file was not found" when the folder does not exist.
    void ApplyFilePath(const std::filesystem::path& folder);
    // Points the list at a folder already listed (on a file server, within a time limit); links
    // are left out as well.
    void ApplyEntries(const std::filesystem::path& folder,
                      const std::vector<platform::FolderEntry>& entries);

    const std::filesystem::path& Directory() const { return directory_; }
    std::size_t Count() const { return names_.size(); }
    // Bare file names in UTF-8, in the list's order.
    const std::vector<std::string>& Items() const { return names_; }

  private:
    std::filesystem::path directory_;
    std::vector<std::string> names_;
};

// True for the three picture patterns "*.jpg", "*.bmp", "*.png", matched without regard to case.
bool MatchesPicturePattern(const std::string& fileName);

// The list's order: names compared with ASCII letters folded to lower case, byte by byte after
// that (so other characters sort by code point); names that differ only in case keep a fixed order.
bool FileNameLess(const std::string& a, const std::string& b);

}  // namespace mivo::composer
