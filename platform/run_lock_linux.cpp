#include "platform/run_lock.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/linux_fd.hpp"

namespace mivo::platform {

// An advisory lock (flock) on the lock file, which the system lets go of when the process ends.
// The holder removes the file when it lets go, so none is left behind; a run that locked the file
// just as it was removed finds it no longer under the name, and tries again.
struct RunLock::Impl {
    Impl(std::filesystem::path lockFile, UniqueFd locked)
        : path(std::move(lockFile)), file(std::move(locked)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (file) ::unlink(path.c_str());
    }

    std::filesystem::path path;
    UniqueFd file;
};

RunLock::RunLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RunLock::RunLock(RunLock&&) noexcept = default;
RunLock& RunLock::operator=(RunLock&&) noexcept = default;
RunLock::~RunLock() = default;

bool RunLock::Held() const { return impl_ != nullptr; }

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<RunLock> RunLock::TryOnce(const std::filesystem::path& lockFile,
                                        bool& heldElsewhere) {
    // Read access is enough for flock, so a lock file that another user's run made serves every
    // user; a link or a FIFO planted in its place is neither followed nor waited on.
    UniqueFd file(
        ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return RunLock(nullptr);
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        if (heldElsewhere) return std::nullopt;
        return RunLock(nullptr);
    }
    struct stat named {};
    if (::lstat(lockFile.c_str(), &named) != 0 || !SameFile(opened, named)) {
        heldElsewhere = true;  // removed by the holder that let go meanwhile: try again
        return std::nullopt;
    }
    return RunLock(std::make_unique<Impl>(lockFile, std::move(file)));
}

}  // namespace mivo::platform
