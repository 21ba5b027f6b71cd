// A file server that stops answering, for the shared folder's tests: a FUSE file system whose
// root is an empty folder and whose every other request is taken and never answered, as a
// network share whose server hangs. The caller waits inside the kernel, where no signal ends the
// wait once the request is taken.
//
//   mivo_hanging_share <mount point>   (runs in the foreground until killed)
#define FUSE_USE_VERSION 31

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <fuse.h>

[[noreturn]] static void Hang() {
    for (;;) pause();
}

static int GetAttributes(const char* path, struct stat* status, struct fuse_file_info*) {
    if (std::strcmp(path, "/") != 0) Hang();
    std::memset(status, 0, sizeof *status);
    status->st_mode = S_IFDIR | 0777;
    status->st_nlink = 2;
    return 0;
}

static int Open(const char*, struct fuse_file_info*) { Hang(); }

static int Create(const char*, mode_t, struct fuse_file_info*) { Hang(); }

static int MakeFolder(const char*, mode_t) { Hang(); }

static fuse_operations Operations() {
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.mkdir = MakeFolder;
    operations.open = Open;
    operations.create = Create;
    return operations;
}

int main(int argc, char* argv[]) {
    if (argc != 2) return 2;
    // In the foreground, with a thread for each request (each hanging one holds its own), open
    // to every user's requests.
    char foreground[] = "-f";
    char option[] = "-o";
    char allowOther[] = "allow_other";
    char* arguments[] = {argv[0], foreground, option, allowOther, argv[1], nullptr};
    const fuse_operations operations = Operations();
    return fuse_main(5, arguments, &operations, nullptr);
}
