// A file server that stops answering, for the shared folder's tests: a FUSE file system whose
// root is an empty folder and whose every other request is taken and never answered, as a
// network share whose server hangs. The caller waits inside the kernel, where no signal ends the
// wait once the request is taken. With --slow, a file server that answers every request late
// instead, as a share over a slow network: the folder given, each request answered after the
// delay, nothing cached by the kernel.
//
//   mivo_hanging_share <mount point>                          (runs in the foreground until killed)
//   mivo_hanging_share --slow <milliseconds> <folder> <mount point>
#define FUSE_USE_VERSION 31

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fuse.h>

namespace {

[[noreturn]] void Hang() {
    for (;;) pause();
}

int GetAttributes(const char* path, struct stat* status, struct fuse_file_info*) {
    if (std::strcmp(path, "/") != 0) Hang();
    std::memset(status, 0, sizeof *status);
    status->st_mode = S_IFDIR | 0777;
    status->st_nlink = 2;
    return 0;
}

int Open(const char*, struct fuse_file_info*) { Hang(); }

int Create(const char*, mode_t, struct fuse_file_info*) { Hang(); }

int MakeFolder(const char*, mode_t) { Hang(); }

fuse_operations HangingOperations() {
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.mkdir = MakeFolder;
    operations.open = Open;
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
    if (argc != 2 && !slow) return 2;
    if (slow) {
        delay = static_cast<useconds_t>(std::atoi(argv[2])) * 1000;
        backing = argv[3];
    }
    // In the foreground, with a thread for each request (each hanging one holds its own), open
    // to every user's requests.
    char foreground[] = "-f";
    char option[] = "-o";
    char allowOther[] = "allow_other";
    char* arguments[] = {argv[0], foreground, option, allowOther, argv[argc - 1], nullptr};
    const fuse_operations operations = slow ? SlowOperations() : HangingOperations();
    return fuse_main(5, arguments, &operations, nullptr);
}
