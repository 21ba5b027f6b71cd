// The wait for a lock that another run holds; each backend tries it once.

#include "platform/run_lock.hpp"

#include <thread>

namespace mivo::platform {

std::optional<RunLock> RunLock::Take(const std::filesystem::path& lockFile,
                                     std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        bool heldElsewhere = false;
        std::optional<RunLock> lock = TryOnce(lockFile, heldElsewhere);
        if (!heldElsewhere || std::chrono::steady_clock::now() >= deadline) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace mivo::platform
