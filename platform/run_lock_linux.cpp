#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/linux_fd.hpp"
#include "platform/run_lock.hpp"

namespace mivo::platform {

// An advisory lock on the open file (flock): the system lets go of it when the process ends.
struct RunLock::Impl {
    UniqueFd file;
};

RunLock::RunLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RunLock::RunLock(RunLock&&) noexcept = default;
RunLock& RunLock::operator=(RunLock&&) noexcept = default;
RunLock::~RunLock() = default;

bool RunLock::Held() const { return impl_ != nullptr; }

std::optional<RunLock> RunLock::TryOnce(const std::filesystem::path& lockFile,
                                        bool& heldElsewhere) {
    // Read access is enough for flock, so a lock file that another user's run made serves every
    // user; a link or a FIFO planted in its place is neither followed nor waited on.
    UniqueFd file(
        ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return RunLock(nullptr);
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        if (heldElsewhere) return std::nullopt;
        return RunLock(nullptr);
    }
    return RunLock(std::make_unique<Impl>(Impl{std::move(file)}));
}

}  // namespace mivo::platform
