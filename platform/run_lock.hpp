#pragma once
// One run of a program at a time in an installation. A logon task and a Startup shortcut, a
// double-click, a second session: runs that overlap in one folder would write the same files at
// once. The lock is a file in the data folder, there while a run holds it and let go however the
// run ends, killed included.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace mivo::platform {

class RunLock {
  public:
    // Takes the lock file's lock, waiting up to patience while another run holds it: nothing when
    // it held it all that time. When the lock file can't be opened at all (a folder the run can't
    // write, something else in its place), the run goes on without a lock, as it would have.
    static std::optional<RunLock> Take(const std::filesystem::path& lockFile,
                                       std::chrono::milliseconds patience);

    RunLock(RunLock&&) noexcept;
    RunLock& operator=(RunLock&&) noexcept;
    ~RunLock();

    // Whether a lock is held (false: the run goes on without one).
    bool Held() const;

  private:
    struct Impl;  // the platform's own
    // One try, by the platform's backend: the lock, or a run without one when no lock file can be
    // had; nothing when another run holds it.
    static std::optional<RunLock> TryOnce(const std::filesystem::path& lockFile,
                                          bool& heldElsewhere);

    explicit RunLock(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;  // empty: no lock file could be had
};

}  // namespace mivo::platform
