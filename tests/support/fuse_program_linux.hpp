#pragma once
// What the tests' FUSE file systems share: the folder they are mounted on, and their end, on a
// lookup of "/.stop" (which a test under Wine can make without a Unix signal) or at the end of
// their lifetime, so that a test that fails never leaves one behind for long.

#include <chrono>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mivo::test::fuse_program {

inline std::string mountPoint;

// Unmounted lazily (callers still waiting get an error once the program is gone), then ended.
[[noreturn]] inline void UnmountAndEnd() {
    std::string program = "fusermount3";
    std::string unmount = "-uz";
    char* arguments[] = {program.data(), unmount.data(), mountPoint.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::_exit(0);
}

// Unmounts and ends the program once lifetime has passed, whatever its callers are doing.
inline void EndAfter(std::chrono::seconds lifetime) {
    std::thread([lifetime] {
        std::this_thread::sleep_for(lifetime);
        UnmountAndEnd();
    }).detach();
}

}  // namespace mivo::test::fuse_program
