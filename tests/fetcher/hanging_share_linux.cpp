// A file server that stops answering, for the shared folder's tests: a FUSE file system mounted
// on a folder, as a network share whose server hangs. A request it does not answer holds its
// caller inside the kernel, where no signal ends the wait once the request is taken.
//
//   mivo_hanging_share <mount point>        every request below the root hangs (the root's
//                                           listing fails)
//   mivo_hanging_share <mount point> reads  only reading a file's bytes hangs: the root holds the
//                                           forecast file of 福州 (101230101.ini) and the café's
//                                           content folder with its settings (内容/mivo.ini),
//                                           every other name is missing, and nothing can be
//                                           created
//
// The second is what Wine's programs can be shown: Wine's server opens files and looks at them
// itself (a hang there would hold every Wine process), but a program's own thread reads the bytes.
// Looking up the name ".stop" in the root unmounts the file system and ends the program, as does
// a lifetime of two minutes, so a test under Wine can end it without a Unix signal. Runs in the
// foreground until then (or until killed).
#define FUSE_USE_VERSION 31

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fuse.h>

extern char** environ;

namespace {

constexpr const char* kForecastFile = "/101230101.ini";
constexpr const char* kContentFolder = "/内容";
constexpr const char* kContentSettings = "/内容/mivo.ini";
constexpr off_t kFileSize = 4096;
constexpr int kLifetimeSeconds = 120;

bool readsOnly = false;
std::string mountPoint;

[[noreturn]] void Hang() {
    for (;;) pause();
}

// Unmounted lazily (callers still waiting get an error once the program is gone), then ended.
[[noreturn]] void UnmountAndEnd() {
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

int GetAttributes(const char* path, struct stat* status, struct fuse_file_info*) {
    if (std::strcmp(path, "/.stop") == 0) UnmountAndEnd();
    const bool root = std::strcmp(path, "/") == 0;
    if (!root && !readsOnly) Hang();
    std::memset(status, 0, sizeof *status);
    if (root || std::strcmp(path, kContentFolder) == 0) {
        status->st_mode = S_IFDIR | 0777;
        status->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kForecastFile) != 0 && std::strcmp(path, kContentSettings) != 0) {
        return -ENOENT;
    }
    status->st_mode = S_IFREG | 0666;
    status->st_nlink = 1;
    status->st_size = kFileSize;
    return 0;
}

int Open(const char*, struct fuse_file_info* file) {
    if (!readsOnly) Hang();
    // Read past the page cache, as a network file system that caches nothing: a read that hangs
    // then holds no page lock, which the next open of the file (by Wine's server, for every
    // program of the prefix) would wait on.
    file->direct_io = 1;
    return 0;
}

int Read(const char*, char*, size_t, off_t, struct fuse_file_info*) { Hang(); }

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags) {
    if (!readsOnly) return -ENOSYS;  // the root's listing fails at once, as without this call
    const bool root = std::strcmp(path, "/") == 0;
    if (!root && std::strcmp(path, kContentFolder) != 0) return -ENOENT;
    const auto none = static_cast<fuse_fill_dir_flags>(0);
    fill(buffer, ".", nullptr, 0, none);
    fill(buffer, "..", nullptr, 0, none);
    if (root) {
        fill(buffer, kForecastFile + 1, nullptr, 0, none);
        fill(buffer, kContentFolder + 1, nullptr, 0, none);
    } else {
        fill(buffer, std::strrchr(kContentSettings, '/') + 1, nullptr, 0, none);
    }
    return 0;
}

int Create(const char*, mode_t, struct fuse_file_info*) {
    if (!readsOnly) Hang();
    return -EROFS;
}

int MakeFolder(const char*, mode_t) {
    if (!readsOnly) Hang();
    return -EROFS;
}

fuse_operations Operations() {
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.mkdir = MakeFolder;
    operations.open = Open;
    operations.read = Read;
    operations.readdir = ReadFolder;
    operations.create = Create;
    return operations;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "reads") == 0)) return 2;
    readsOnly = argc == 3;
    mountPoint = argv[1];
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kLifetimeSeconds));
        UnmountAndEnd();
    }).detach();
    // In the foreground, with a thread for each request (each hanging one holds its own), open
    // to every user's requests.
    char foreground[] = "-f";
    char option[] = "-o";
    char allowOther[] = "allow_other";
    char* arguments[] = {argv[0], foreground, option, allowOther, argv[1], nullptr};
    const fuse_operations operations = Operations();
    return fuse_main(5, arguments, &operations, nullptr);
}
