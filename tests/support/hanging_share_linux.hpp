#pragma once
// A file server that stops answering (tests/fetcher/hanging_share_linux.cpp) mounted on a folder
// of the test's own for as long as the object lives. Hang::Everything: every request below the
// folder is taken and never answered; Hang::Reads: the folder holds 101230101.ini and only reading
// its bytes hangs; Hang::ContentReads: the same with 内容/mivo.ini as well. The caller waits inside
// the kernel. When the object goes, the file system is killed and unmounted, and every caller still
// waiting is answered with an error.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.hpp"

extern char** environ;

namespace mivo::test {

class HangingShare {
  public:
    enum class Hang { Everything, Reads, ContentReads };

    explicit HangingShare(Hang hang = Hang::Everything) {
        const std::string program = TestProgram("mivo_hanging_share").string();
        const std::string mountPoint = folder_.Path().string();
        std::string reads = hang == Hang::ContentReads ? "reads-content" : "reads";
        char* arguments[] = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(mountPoint.c_str()),
                             hang == Hang::Everything ? nullptr : reads.data(), nullptr};
        if (::posix_spawn(&daemon_, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
            daemon_ = 0;
            return;
        }
        for (int look = 0; look < 100 && !mounted_; ++look) {
            mounted_ = IsMounted(mountPoint);
            if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~HangingShare() {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGKILL);
            int status = 0;
            ::waitpid(daemon_, &status, 0);
        }
        const std::string unmount =
            "fusermount3 -u -z '" + folder_.Path().string() + "' 2>/dev/null";
        if (std::system(unmount.c_str()) != 0) {
            // Not mounted (any more): nothing to undo.
        }
    }
    HangingShare(const HangingShare&) = delete;
    HangingShare& operator=(const HangingShare&) = delete;

    // False where FUSE file systems can't be mounted (no /dev/fuse, no right to mount).
    bool Mounted() const { return mounted_; }
    const std::filesystem::path& Path() const { return folder_.Path(); }

  private:
    static bool IsMounted(const std::string& mountPoint) {
        std::ifstream mounts("/proc/self/mountinfo");
        for (std::string line; std::getline(mounts, line);) {
            if (line.find(" " + mountPoint + " ") != std::string::npos) return true;
        }
        return false;
    }

    TempDir folder_;
    pid_t daemon_ = 0;
    bool mounted_ = false;
};

}  // namespace mivo::test
