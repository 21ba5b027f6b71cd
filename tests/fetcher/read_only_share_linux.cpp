// A share the PC may only read, for the shared folder's tests: a FUSE file system that serves a
// real folder underneath and refuses every change to it, so that a test run as root (for whom
// permissions restrict nothing) still meets a folder it cannot write.
//
//   mivo_read_only_share <folder served> <mount point>   (in the foreground until ended)
//
// Every write, create, mkdir, unlink, rename, chmod and the rest is refused with EACCES, as the
// café's read-only setup refuses it: read-only rights on a Windows server (Read & execute on the
// folder, or a share with Read rights only) answer STATUS_ACCESS_DENIED, which a Windows client
// reports as ERROR_ACCESS_DENIED and the Linux CIFS client as EACCES; a Samba or NFS folder of
// mode 755 owned by another account gives EACCES from the server's own permission check. EROFS
// comes only from a file system this computer itself mounted read-only, which is not the café's
// case. Modes are reported without their write bits, as such a folder shows them.
//
// Looking up the name ".stop" in the root unmounts the file system and ends the program, as does
// a lifetime of five minutes, so that a test under Wine can end it without a Unix signal.
#define FUSE_USE_VERSION 31

#include <cerrno>
#include <chrono>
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

constexpr std::chrono::seconds kLifetime{300};

std::string served;

std::string Underneath(const char* path) { return served + path; }

int GetAttributes(const char* path, struct stat* status, struct fuse_file_info*) {
    if (std::strcmp(path, "/.stop") == 0) UnmountAndEnd();
    if (::lstat(Underneath(path).c_str(), status) != 0) return -errno;
    status->st_mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    return 0;
}

int ReadLink(const char* path, char* buffer, size_t size) {
    const ssize_t length = ::readlink(Underneath(path).c_str(), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int Open(const char* path, struct fuse_file_info* file) {
    if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC) != 0) return -EACCES;
    const int descriptor = ::open(Underneath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) return -errno;
    file->fh = static_cast<uint64_t>(descriptor);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
    const ssize_t read = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return read < 0 ? -errno : static_cast<int>(read);
}

int Release(const char*, struct fuse_file_info* file) {
    ::close(static_cast<int>(file->fh));
    return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags) {
    DIR* folder = ::opendir(Underneath(path).c_str());
    if (folder == nullptr) return -errno;
    while (const dirent* entry = ::readdir(folder)) {
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    ::closedir(folder);
    return 0;
}

int Access(const char* path, int mode) {
    if ((mode & W_OK) != 0) return -EACCES;
    return ::access(Underneath(path).c_str(), mode) == 0 ? 0 : -errno;
}

// Every change is refused.
int RefuseMode(const char*, mode_t) { return -EACCES; }
int RefuseNode(const char*, mode_t, dev_t) { return -EACCES; }
int RefusePath(const char*) { return -EACCES; }
int RefuseTwoPaths(const char*, const char*) { return -EACCES; }
int RefuseRename(const char*, const char*, unsigned int) { return -EACCES; }
int RefuseChmod(const char*, mode_t, struct fuse_file_info*) { return -EACCES; }
int RefuseChown(const char*, uid_t, gid_t, struct fuse_file_info*) { return -EACCES; }
int RefuseTruncate(const char*, off_t, struct fuse_file_info*) { return -EACCES; }
int RefuseCreate(const char*, mode_t, struct fuse_file_info*) { return -EACCES; }
int RefuseWrite(const char*, const char*, size_t, off_t, struct fuse_file_info*) { return -EACCES; }
int RefuseTimes(const char*, const struct timespec[2], struct fuse_file_info*) { return -EACCES; }
int RefuseSetAttribute(const char*, const char*, const char*, size_t, int) { return -EACCES; }
int RefuseRemoveAttribute(const char*, const char*) { return -EACCES; }
int RefuseAllocate(const char*, int, off_t, off_t, struct fuse_file_info*) { return -EACCES; }

fuse_operations Operations() {
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.readlink = ReadLink;
    operations.open = Open;
    operations.read = Read;
    operations.release = Release;
    operations.readdir = ReadFolder;
    operations.access = Access;
    operations.mknod = RefuseNode;
    operations.mkdir = RefuseMode;
    operations.unlink = RefusePath;
    operations.rmdir = RefusePath;
    operations.symlink = RefuseTwoPaths;
    operations.link = RefuseTwoPaths;
    operations.rename = RefuseRename;
    operations.chmod = RefuseChmod;
    operations.chown = RefuseChown;
    operations.truncate = RefuseTruncate;
    operations.create = RefuseCreate;
    operations.write = RefuseWrite;
    operations.utimens = RefuseTimes;
    operations.setxattr = RefuseSetAttribute;
    operations.removexattr = RefuseRemoveAttribute;
    operations.fallocate = RefuseAllocate;
    return operations;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    served = argv[1];
    mountPoint = argv[2];
    mivo::test::fuse_program::EndAfter(kLifetime);
    // In the foreground, open to every user's requests; attributes not cached, so that a change
    // the test makes underneath is seen at once.
    char foreground[] = "-f";
    char option[] = "-o";
    char options[] = "allow_other,attr_timeout=0,entry_timeout=0,negative_timeout=0";
    char* arguments[] = {argv[0], foreground, option, options, argv[2], nullptr};
    const fuse_operations operations = Operations();
    return fuse_main(5, arguments, &operations, nullptr);
}
