#pragma once
// A share this PC may only read (tests/fetcher/read_only_share_linux.cpp, a FUSE file system over a
// real folder that refuses every change) mounted for as long as the object lives, so that a test
// run as root still meets a folder it cannot write. Both live in a folder of /tmp, which Wine's
// programs reach as Z:\tmp\...: Served() is the real folder the test fills and looks at, Path() the
// same folder as the PC sees it through the mount. Under Wine the file system is a Linux program
// that Wine starts as it starts any program, and ended by looking up ".stop" in its root.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/support/test_support.hpp"

#ifndef _WIN32
extern char** environ;
#endif

namespace mivo::test {

class ReadOnlyShare {
  public:
    ReadOnlyShare() {
        static int counter = 0;
        const std::string name =
            "mivo-read-only-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++);
        const std::string unixRoot = "/tmp/" + name;
#ifdef _WIN32
        root_ = std::filesystem::path(L"Z:\\tmp") / name;
#else
        root_ = unixRoot;
#endif
        std::error_code error;
        std::filesystem::remove_all(root_, error);
        std::filesystem::create_directories(Served(), error);
        std::filesystem::create_directories(root_ / "mount", error);
        if (error) return;
        if (!Start(unixRoot + "/served", unixRoot + "/mount")) return;
        // The served folder holds the share's own folder: seen through the mount, it is mounted.
        for (int look = 0; look < 100 && !mounted_; ++look) {
            mounted_ = std::filesystem::is_directory(Path(), error);
            if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ReadOnlyShare() {
        std::error_code error;
#ifdef _WIN32
        if (mounted_) {
            // Looking the name up ends the file system (see its program).
            GetFileAttributesW((root_ / "mount" / ".stop").c_str());
        }
        if (daemon_ != nullptr) CloseHandle(daemon_);
#else
        if (daemon_ > 0) {
            ::kill(daemon_, SIGKILL);
            int status = 0;
            ::waitpid(daemon_, &status, 0);
        }
        const std::string unmount =
            "fusermount3 -u -z '" + (root_ / "mount").string() + "' 2>/dev/null";
        if (std::system(unmount.c_str()) != 0) {
            // Not mounted (any more): nothing to undo.
        }
#endif
        for (int look = 0; look < 100 && std::filesystem::exists(Path(), error); ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::filesystem::remove_all(root_, error);
    }
    ReadOnlyShare(const ReadOnlyShare&) = delete;
    ReadOnlyShare& operator=(const ReadOnlyShare&) = delete;

    // False where FUSE file systems can't be mounted (no /dev/fuse, no right to mount).
    bool Mounted() const { return mounted_; }
    // The shared folder as the PC reaches it: readable, never writable.
    std::filesystem::path Path() const { return root_ / "mount" / "mivo"; }
    // The same folder underneath, where the test puts what the share holds.
    std::filesystem::path Served() const { return root_ / "served" / "mivo"; }

  private:
#ifdef _WIN32
    static unsigned long ProcessId() { return GetCurrentProcessId(); }
    bool Start(const std::string& served, const std::string& mountPoint) {
        std::wstring line = L"\"" + TestProgram("mivo_read_only_share").wstring() + L"\" " +
                            std::wstring(served.begin(), served.end()) + L" " +
                            std::wstring(mountPoint.begin(), mountPoint.end());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started)) {
            return false;
        }
        CloseHandle(started.hThread);
        daemon_ = started.hProcess;
        return true;
    }
    HANDLE daemon_ = nullptr;
#else
    static long ProcessId() { return static_cast<long>(::getpid()); }
    bool Start(const std::string& served, const std::string& mountPoint) {
        const std::string program = TestProgram("mivo_read_only_share").string();
        char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(served.c_str()),
                             const_cast<char*>(mountPoint.c_str()), nullptr};
        if (::posix_spawn(&daemon_, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
            daemon_ = 0;
            return false;
        }
        return true;
    }
    pid_t daemon_ = 0;
#endif
    std::filesystem::path root_;
    bool mounted_ = false;
};

}  // namespace mivo::test
