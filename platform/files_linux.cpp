/*
 * Lists folders and carries out both file steps of a save with POSIX calls, turning errno into
 * std::error_code. The caller writes the new file first and then renames it over the old one;
 * WriteNewFile reports success only after fsync and close, so the rename need not wait for bytes
 * still held in memory.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/files.hpp"
#include "platform/linux_fd.hpp"

namespace mivo::platform {
namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The type in the entry spares a stat call, except for a link, which counts as what it points to,
// and for file systems that report no type. A dangling link fails stat and counts as no folder.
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
        // Null from readdir means the end or an error, and only errno tells which. The stat in
        // IsFolder may have set it, so it is cleared before the next read.
        errno = 0;
    }
    if (errno != 0) error = LastError();
    return entries;
}

std::error_code WriteNewFile(const std::filesystem::path& path,
                             const std::function<void(const ByteSink&)>& produce) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file) return LastError();
    std::error_code error;
    produce([&](std::string_view bytes) {
        // A write may take fewer bytes than offered: 4 taken of 10 leave 6 for the next turn. Once
        // error is set, later pieces skip the loop while produce runs on to its end.
        while (!error && !bytes.empty()) {
            const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno != EINTR) error = LastError();
                continue;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    });
    if (error) return error;
    if (::fsync(file.get()) != 0) return LastError();
    if (file.Close() != 0) return LastError();
    return {};
}

std::error_code WriteNewFile(const std::filesystem::path& path, std::string_view bytes) {
    return WriteNewFile(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

std::error_code MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return {};
}

std::string SystemErrorText(const std::error_code& error) { return error.message(); }

}  // namespace mivo::platform
