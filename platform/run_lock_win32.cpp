#include <windows.h>

#include "platform/run_lock.hpp"
#include "platform/win32_handle.hpp"

namespace mivo::platform {

// The lock file open without sharing: nobody else can open it until the handle is closed, which
// the system does when the process ends.
struct RunLock::Impl {
    UniqueHandle file;
};

RunLock::RunLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RunLock::RunLock(RunLock&&) noexcept = default;
RunLock& RunLock::operator=(RunLock&&) noexcept = default;
RunLock::~RunLock() = default;

bool RunLock::Held() const { return impl_ != nullptr; }

std::optional<RunLock> RunLock::TryOnce(const std::filesystem::path& lockFile,
                                        bool& heldElsewhere) {
    // A reparse point in its place is opened as itself, not followed.
    UniqueHandle file(CreateFileW(lockFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        heldElsewhere = GetLastError() == ERROR_SHARING_VIOLATION;
        if (heldElsewhere) return std::nullopt;
        return RunLock(nullptr);
    }
    return RunLock(std::make_unique<Impl>(Impl{std::move(file)}));
}

}  // namespace mivo::platform
