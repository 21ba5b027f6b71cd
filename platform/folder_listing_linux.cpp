#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/folder_listing.hpp"
#include "platform/linux_fd.hpp"

namespace mivo::platform {
namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool IsFolder(const std::filesystem::path& folder, const dirent& entry) {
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
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(
            {std::string(name), IsFolder(folder, *entry), name.starts_with('.'), false});
        errno = 0;
    }
    if (errno != 0) error = LastError();
    return entries;
}

std::string SystemErrorText(const std::error_code& error) { return error.message(); }

}  // namespace mivo::platform
