#include "platform/run_lock.hpp"

#include <windows.h>

#include "platform/win32_handle.hpp"

namespace mivo::platform {

// The lock file open without sharing: nobody else can open it until the handle is closed, which
// the system does when the process ends, and then deletes the file, so none is left behind.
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
    UniqueHandle file(CreateFileW(
        lockFile.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A file still there but refused: open elsewhere, or deleted by the holder that just let
        // go of it. Refused where there is no file: the run may not make one.
        heldElsewhere = error == ERROR_SHARING_VIOLATION ||
                        (error == ERROR_ACCESS_DENIED &&
                         GetFileAttributesW(lockFile.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (heldElsewhere) return std::nullopt;
        return RunLock(nullptr);
    }
    return RunLock(std::make_unique<Impl>(Impl{std::move(file)}));
}

}  // namespace mivo::platform
