/*
 * Reads folder entries through readdir and completes each with a stat of the name itself.
 * ListFolder does this for a whole folder, LookAtEntry for a single path; both clear the caller's
 * error first and report failures through it instead of throwing. Times are nanoseconds since the
 * epoch in both, so their values can be compared.
 */
#include "platform/folder_listing.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux_fd.hpp"

namespace mivo::platform {
namespace {

// Reads errno, so it must run straight after the failed call, before another call can change it.
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool IsFolder(const std::filesystem::path& folder, const dirent& entry) {
    // The type from readdir saves a stat per entry. Only a link or an unreported type needs one;
    // it follows the link, so a link to a folder counts as a folder and a dangling link does not.
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return entry.d_type == DT_DIR;
    struct stat status {};
    return ::stat((folder / entry.d_name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    std::vector<FolderEntry> entries;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        error = LastError();
        return entries;
    }
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero before the call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry listed{std::string(name), IsFolder(folder, *entry), name.starts_with('.'),
                           false};
        // The entry itself, not what a link in its place points at.
        struct stat own {};
        // The name is resolved against the open folder, not by its path again.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
            listed.isLink = S_ISLNK(own.st_mode);
            listed.bytes = static_cast<std::uintmax_t>(own.st_size);
            listed.modified =
                static_cast<std::int64_t>(own.st_mtim.tv_sec) * 1000000000 + own.st_mtim.tv_nsec;
        } else {
            // The entry may have vanished since readdir returned it; it is still listed, with size
            // and time left at 0.
            listed.isLink = entry->d_type == DT_LNK;
        }
        entries.push_back(std::move(listed));
        // The stat calls above may have left an errno that would pass for a readdir failure.
        errno = 0;
    }
    // Entries read before the failure are returned along with the error.
    if (errno != 0) error = LastError();
    return entries;
}

FolderEntry LookAtEntry(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    FolderEntry entry;
    entry.name = path.filename().string();
    entry.hidden = entry.name.starts_with('.');
    struct stat own {};
    // On failure the entry still carries its name and the hidden flag, which come from the path
    // alone.
    if (::lstat(path.c_str(), &own) != 0) {
        error = LastError();
        return entry;
    }
    entry.isLink = S_ISLNK(own.st_mode);
    entry.isFolder = S_ISDIR(own.st_mode);
    entry.bytes = static_cast<std::uintmax_t>(own.st_size);
    entry.modified =
        static_cast<std::int64_t>(own.st_mtim.tv_sec) * 1000000000 + own.st_mtim.tv_nsec;
    return entry;
}

std::string SystemErrorText(const std::error_code& error) { return error.message(); }

}  // namespace mivo::platform
