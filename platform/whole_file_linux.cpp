#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux_fd.hpp"
#include "platform/whole_file.hpp"

namespace mivo::platform {

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::error_code(errno, std::generic_category());
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::error_code(errno, std::generic_category());
        if (count == 0) return {};
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

namespace {

std::filesystem::path TemporaryFor(const std::filesystem::path& target) {
    auto name = target.filename();
    name += ".tmp";
    return target.parent_path() / name;
}

// Opens the temporary file for this process alone: created, or a killed run's leftover reused.
// What stands under the name and can't be taken as a plain file of ours (a link, another user's
// file) is removed first, so nothing planted there is written through.
std::error_code OpenTemporary(const std::filesystem::path& path, UniqueFd& file) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd opened(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        struct stat status {};
        const bool plain = opened.get() >= 0 && ::fstat(opened.get(), &status) == 0 &&
                           S_ISREG(status.st_mode) && status.st_nlink == 1;
        if (!plain) {
            const std::error_code error = opened.get() < 0
                                              ? std::error_code(errno, std::generic_category())
                                              : std::make_error_code(std::errc::file_exists);
            if (attempt == 0 && ::unlink(path.c_str()) == 0) continue;
            return error;
        }
        if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy)
                                        : std::error_code(errno, std::generic_category());
        }
        if (::ftruncate(opened.get(), 0) != 0)
            return std::error_code(errno, std::generic_category());
        file = std::move(opened);
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code WriteAll(int fd, const std::function<void(const ByteSink&)>& produce) {
    std::error_code error;
    produce([&](std::string_view bytes) {
        while (!error && !bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno != EINTR) error = std::error_code(errno, std::generic_category());
                continue;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    });
    return error;
}

// The replaced file's permission bits carry over, so a settings file kept private stays so.
std::error_code KeepPermissions(int fd, const std::filesystem::path& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) return {};  // a new file: the usual bits
    if (::fchmod(fd, status.st_mode & 07777) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

}  // namespace

std::error_code ReplaceWholeFile(const std::filesystem::path& target,
                                 const std::function<void(const ByteSink&)>& produce) {
    const auto temporary = TemporaryFor(target);
    UniqueFd file;
    std::error_code error = OpenTemporary(temporary, file);
    if (error) return error;
    error = WriteAll(file.get(), produce);
    if (!error) error = KeepPermissions(file.get(), target);
    if (!error && ::fsync(file.get()) != 0) error = std::error_code(errno, std::generic_category());
    // Renamed while still locked, so no other writer can take the name in between.
    if (!error && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = std::error_code(errno, std::generic_category());
    if (error) ::unlink(temporary.c_str());
    return error;
}

std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes) {
    return ReplaceWholeFile(target, [bytes](const ByteSink& sink) { sink(bytes); });
}

}  // namespace mivo::platform
