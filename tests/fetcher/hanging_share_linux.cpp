// A file server that stops answering, for the shared folder's tests: a FUSE file system mounted
// on a folder, as a network share whose server hangs. A request it does not answer holds its
// caller inside the kernel, where no signal ends the wait once the request is taken. With --slow,
// a file server that answers every request late instead, as a share over a slow network: the
// folder given, each request answered after the delay, nothing cached by the kernel.
//
//   mivo_hanging_share <mount point>        every request below the root hangs (the root's
//                                           listing fails)
//   mivo_hanging_share <mount point> reads  only reading a file's bytes hangs: the root holds the
//                                           forecast file of 福州 (101230101.ini), every other
//                                           name is missing, and nothing can be created
//   mivo_hanging_share <mount point> reads-content
//                                           the same, and the root holds the café's content
//                                           folder with its settings (内容/mivo.ini) as well
//   mivo_hanging_share --slow <milliseconds> <folder> <mount point>
//
// The reads mode is what Wine's programs can be shown: Wine's server opens files and looks at them
// itself (a hang there would hold every Wine process), but a program's own thread reads the bytes.
// In both hanging modes, looking up the name ".stop" in the root unmounts the file system and ends
// the program, as does a lifetime of two minutes, so a test under Wine can end it without a Unix
// signal. Runs in the foreground until then (or until killed).
#define FUSE_USE_VERSION 31

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fuse.h>

#include "tests/support/fuse_program_linux.hpp"

using mivo::test::fuse_program::mountPoint;
using mivo::test::fuse_program::UnmountAndEnd;

namespace {

constexpr const char* kForecastFile = "/101230101.ini";
constexpr const char* kContentFolder = "/内容";
constexpr const char* kContentSettings = "/内容/mivo.ini";
constexpr off_t kFileSize = 4096;
constexpr std::chrono::seconds kLifetime{120};

bool readsOnly = false;
bool withContent = false;

[[noreturn]] void Hang() {
    for (;;) pause();
}

int GetAttributes(const char* path, struct stat* status, struct fuse_file_info*) {
    if (std::strcmp(path, "/.stop") == 0) UnmountAndEnd();
    const bool root = std::strcmp(path, "/") == 0;
    if (!root && !readsOnly) Hang();
    std::memset(status, 0, sizeof *status);
    const bool content =
        withContent && std::strncmp(path, kContentFolder, std::strlen(kContentFolder)) == 0;
    if (root || (content && std::strcmp(path, kContentFolder) == 0)) {
        status->st_mode = S_IFDIR | 0777;
        status->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kForecastFile) != 0 &&
        !(content && std::strcmp(path, kContentSettings) == 0)) {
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
    if (!root && !(withContent && std::strcmp(path, kContentFolder) == 0)) return -ENOENT;
    const auto none = static_cast<fuse_fill_dir_flags>(0);
    fill(buffer, ".", nullptr, 0, none);
    fill(buffer, "..", nullptr, 0, none);
    if (root) {
        fill(buffer, kForecastFile + 1, nullptr, 0, none);
        if (withContent) fill(buffer, kContentFolder + 1, nullptr, 0, none);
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

fuse_operations HangingOperations() {
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.mkdir = MakeFolder;
    operations.open = Open;
    operations.read = Read;
    operations.readdir = ReadFolder;
    operations.create = Create;
    return operations;
}

// The slow share: every request waits, then is made on the folder below.
std::string backing;
useconds_t delay = 0;

std::string Below(const char* path) {
    usleep(delay);
    return backing + path;
}

int Result(int result) { return result < 0 ? -errno : 0; }

int SlowGetAttributes(const char* path, struct stat* status, struct fuse_file_info*) {
    return Result(lstat(Below(path).c_str(), status));
}

int SlowReadLink(const char* path, char* buffer, size_t size) {
    const ssize_t length = readlink(Below(path).c_str(), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int SlowReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
                   struct fuse_file_info*, enum fuse_readdir_flags) {
    DIR* folder = opendir(Below(path).c_str());
    if (folder == nullptr) return -errno;
    while (const dirent* entry = readdir(folder)) {
        struct stat status {};
        status.st_ino = entry->d_ino;
        status.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
            break;
        }
    }
    closedir(folder);
    return 0;
}

int SlowOpen(const char* path, struct fuse_file_info* file) {
    const int fd = open(Below(path).c_str(), file->flags);
    if (fd < 0) return -errno;
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int SlowCreate(const char* path, mode_t mode, struct fuse_file_info* file) {
    const int fd = open(Below(path).c_str(), file->flags | O_CREAT, mode);
    if (fd < 0) return -errno;
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int SlowRead(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
    usleep(delay);
    const ssize_t read = pread(static_cast<int>(file->fh), buffer, size, offset);
    return read < 0 ? -errno : static_cast<int>(read);
}

int SlowWrite(const char*, const char* buffer, size_t size, off_t offset,
              struct fuse_file_info* file) {
    usleep(delay);
    const ssize_t written = pwrite(static_cast<int>(file->fh), buffer, size, offset);
    return written < 0 ? -errno : static_cast<int>(written);
}

int SlowRelease(const char*, struct fuse_file_info* file) {
    close(static_cast<int>(file->fh));
    return 0;
}

int SlowSync(const char*, int, struct fuse_file_info* file) {
    usleep(delay);
    return Result(fsync(static_cast<int>(file->fh)));
}

int SlowRename(const char* from, const char* to, unsigned int flags) {
    const std::string target = Below(to);
    return Result(renameat2(AT_FDCWD, (backing + from).c_str(), AT_FDCWD, target.c_str(), flags));
}

int SlowRemove(const char* path) { return Result(unlink(Below(path).c_str())); }

int SlowMakeFolder(const char* path, mode_t mode) {
    return Result(mkdir(Below(path).c_str(), mode));
}

int SlowRemoveFolder(const char* path) { return Result(rmdir(Below(path).c_str())); }

int SlowTruncate(const char* path, off_t size, struct fuse_file_info* file) {
    if (file != nullptr) {
        usleep(delay);
        return Result(ftruncate(static_cast<int>(file->fh), size));
    }
    return Result(truncate(Below(path).c_str(), size));
}

int SlowSetTimes(const char* path, const struct timespec times[2], struct fuse_file_info*) {
    return Result(utimensat(AT_FDCWD, Below(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int SlowSetMode(const char* path, mode_t mode, struct fuse_file_info*) {
    return Result(chmod(Below(path).c_str(), mode));
}

void* SlowInit(struct fuse_conn_info*, struct fuse_config* config) {
    // Every look at a name reaches the server, as on a share whose client keeps no names; a
    // file's contents are read ahead in large requests, as a share's client reads them.
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

fuse_operations SlowOperations() {
    fuse_operations operations{};
    operations.init = SlowInit;
    operations.getattr = SlowGetAttributes;
    operations.readlink = SlowReadLink;
    operations.readdir = SlowReadFolder;
    operations.open = SlowOpen;
    operations.create = SlowCreate;
    operations.read = SlowRead;
    operations.write = SlowWrite;
    operations.release = SlowRelease;
    operations.fsync = SlowSync;
    operations.rename = SlowRename;
    operations.unlink = SlowRemove;
    operations.mkdir = SlowMakeFolder;
    operations.rmdir = SlowRemoveFolder;
    operations.truncate = SlowTruncate;
    operations.utimens = SlowSetTimes;
    operations.chmod = SlowSetMode;
    return operations;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool slow = argc == 5 && std::strcmp(argv[1], "--slow") == 0;
    const bool reads = argc == 3 && (std::strcmp(argv[2], "reads") == 0 ||
                                     std::strcmp(argv[2], "reads-content") == 0);
    if (argc != 2 && !slow && !reads) return 2;
    readsOnly = reads;
    withContent = reads && std::strcmp(argv[2], "reads-content") == 0;
    mountPoint = argv[slow ? 4 : 1];
    if (slow) {
        delay = static_cast<useconds_t>(std::atoi(argv[2])) * 1000;
        backing = argv[3];
    } else {
        mivo::test::fuse_program::EndAfter(kLifetime);
    }
    // In the foreground, with a thread for each request (each hanging one holds its own), open
    // to every user's requests.
    char foreground[] = "-f";
    char option[] = "-o";
    char allowOther[] = "allow_other";
    char* arguments[] = {argv[0], foreground, option, allowOther, mountPoint.data(), nullptr};
    const fuse_operations operations = slow ? SlowOperations() : HangingOperations();
    return fuse_main(5, arguments, &operations, nullptr);
}
