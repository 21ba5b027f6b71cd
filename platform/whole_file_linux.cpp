#include "platform/whole_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ahead_flusher.hpp"
#include "platform/linux_fd.hpp"

namespace mivo::platform {

namespace {

// The least a read that finds the file longer than its size asks for.
constexpr std::size_t kStep = 65536;

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Opens the file by name under the place's rules: without waiting (a FIFO opens at once, and is
// then refused) and, in the data folder, without following a link.
std::error_code OpenByName(const std::filesystem::path& path, int flags, FilePlace place,
                           UniqueFd& file) {
    flags |= O_NONBLOCK | O_CLOEXEC;
    if (place == FilePlace::DataFolder) flags |= O_NOFOLLOW;
    UniqueFd opened(::open(path.c_str(), flags, 0666));
    if (!opened) {
        // O_NOFOLLOW's answer for a link; a link in a folder's place is an ordinary ENOTDIR.
        if (errno == ELOOP && place == FilePlace::DataFolder) return FileRefusal::LinkInDataFolder;
        return LastError();
    }
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0) return LastError();
    if (!S_ISREG(status.st_mode)) return FileRefusal::NotARegularFile;
    file = std::move(opened);
    return {};
}

}  // namespace

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes,
                              FilePlace place, std::size_t maxBytes) {
    bytes.clear();
    UniqueFd file;
    if (const std::error_code error = OpenByName(path, O_RDONLY, place, file)) return error;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return LastError();
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        return FileRefusal::LargerThanItMayBe;
    }
    // Read straight into the result in reads as large as the file: on a network share every read
    // is a round trip to the server. One byte more than the size, to see a file that grows.
    const std::size_t room = maxBytes < kAnySize ? maxBytes + 1 : kAnySize;
    bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(status.st_size), maxBytes) + 1);
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(std::min(room, std::max(bytes.size() * 2, kStep)));
        const ssize_t count = ::read(file.get(), bytes.data() + size, bytes.size() - size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            bytes.clear();
            return std::error_code(errno, std::generic_category());
        }
        if (count == 0) {
            bytes.resize(size);
            return {};
        }
        size += static_cast<std::size_t>(count);
        // A file that grows while it is read stops here as well.
        if (size > maxBytes) {
            bytes.clear();
            return FileRefusal::LargerThanItMayBe;
        }
    }
}

std::error_code AppendToDataFile(const std::filesystem::path& path, std::string_view bytes) {
    UniqueFd file;
    if (const std::error_code error =
            OpenByName(path, O_WRONLY | O_APPEND | O_CREAT, FilePlace::DataFolder, file)) {
        return error;
    }
    struct stat before {};
    if (::fstat(file.get(), &before) != 0) return LastError();
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) return {};
    const std::error_code error =
        written < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
    // A cut piece would run into the next one: the file goes back to where it ended. The error
    // above is what the caller hears of, whatever this does.
    if (written > 0) static_cast<void>(::ftruncate(file.get(), before.st_size) == 0);
    return error;
}

std::error_code CreateNewFile(const std::filesystem::path& path, std::string_view bytes) {
    const UniqueFd file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) return LastError();
    errno = 0;
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size())) {
        const std::error_code error =
            written < 0 ? LastError() : std::make_error_code(std::errc::no_space_on_device);
        // A file made but not written (a full disk) would stand for one that was: it goes.
        ::unlink(path.c_str());
        return error;
    }
    return {};
}

namespace {

std::filesystem::path TemporaryFor(const std::filesystem::path& target) {
    auto name = target.filename();
    name += ".tmp";
    return target.parent_path() / name;
}

// True when another process writes the file under that name now (it holds it locked, as
// OpenTemporary does). A link, a FIFO or a file this process may not read is no writer's file.
bool AnotherWriterHolds(const std::filesystem::path& path) {
    const UniqueFd there(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!there || ::fstat(there.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return ::flock(there.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Creates the temporary file for this process alone, never opening one that is there: whatever
// stands under the name (a killed run's leftover, a file or a link planted in a folder customers
// write) is removed first, so nothing is written through it and nothing of it carries over. A
// file another writer holds is left to it, and this write fails.
std::error_code OpenTemporary(const std::filesystem::path& path, UniqueFd& file) {
    const auto busy = std::make_error_code(std::errc::device_or_resource_busy);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd created(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (created) {
            if (::flock(created.get(), LOCK_EX | LOCK_NB) != 0) {
                return errno == EWOULDBLOCK ? busy
                                            : std::error_code(errno, std::generic_category());
            }
            file = std::move(created);
            return {};
        }
        if (errno != EEXIST) return std::error_code(errno, std::generic_category());
        // Taken again between the removal and the creation: another writer's now.
        if (attempt == 1 || AnotherWriterHolds(path)) return busy;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return std::error_code(errno, std::generic_category());
        }
    }
    return busy;
}

// Hands bytes written to the disk as they come, a piece of about this size at a time, so that a
// large file is on its way there while the rest is produced (a picture decoded, a canvas drawn)
// and the flush at the end has little left to wait for. Only a hint: no error.
constexpr off_t kWritebackPiece = 1 << 20;

void StartWriteback(int fd, off_t offset, off_t bytes) {
    ::sync_file_range(fd, offset, bytes, SYNC_FILE_RANGE_WRITE);
}

std::error_code WriteAll(int fd, const std::function<void(const ByteSink&)>& produce) {
    std::error_code error;
    off_t end = 0;
    off_t handedOver = 0;
    produce([&](std::string_view bytes) {
        while (!error && !bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno != EINTR) error = std::error_code(errno, std::generic_category());
                continue;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
            end += written;
        }
        if (!error && end - handedOver >= kWritebackPiece) {
            StartWriteback(fd, handedOver, end - handedOver);
            handedOver = end;
        }
    });
    return error;
}

// The replaced file's permission bits carry over, so a settings file kept private stays so. Only
// a regular file's: a link in its place says nothing of the file, and is replaced too.
std::error_code SetPermissions(int fd, const std::filesystem::path& target, FileReaders readers) {
    mode_t mode = 0;
    struct stat status {};
    if (readers == FileReaders::OwnerOnly) {
        mode = S_IRUSR | S_IWUSR;
    } else if (::lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        mode = status.st_mode & 07777;
    } else {
        return {};  // a new file: the usual bits
    }
    if (::fchmod(fd, mode) != 0) return std::error_code(errno, std::generic_category());
    return {};
}

// Gives the regular file under target a second name, so that renaming over target drops only one
// of its names: whatever stood under that name is removed first (a link goes itself, never what
// it leads to) and nothing is ever opened. Fails quietly: the rename then frees the file itself.
void KeepAside(const std::filesystem::path& target) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    const auto aside = ReplacedFileAside(target);
    if (::unlink(aside.c_str()) != 0 && errno != ENOENT) return;
    // Without AT_SYMLINK_FOLLOW: a link put in target's place meanwhile is linked as a link.
    static_cast<void>(::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), 0));
}

}  // namespace

ReplacedFileRemoval::ReplacedFileRemoval(const std::filesystem::path& target) {
    try {
        // unlink(2) removes a link itself and refuses a folder.
        thread_ = std::jthread([aside = ReplacedFileAside(target)] { ::unlink(aside.c_str()); });
    } catch (const std::system_error&) {
        // No thread to be had: the file stays aside until the next run.
    }
}

ReplacedFileRemoval::~ReplacedFileRemoval() = default;

struct FileReplacement::Impl {
    std::filesystem::path target;
    std::filesystem::path temporary;
    FileReaders readers = FileReaders::AsBefore;
    ReplacedFile replaced = ReplacedFile::FreedAtOnce;
    UniqueFd file;
    std::error_code error;  // the first step's that failed
    bool opened = false;
    // Flushes ahead; declared after the file, so that it has ended before the file closes.
    AheadFlusher flusher{[this](bool durable) -> std::error_code {
        constexpr unsigned kWrittenBack =
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        const int result =
            durable ? ::fsync(file.get()) : ::sync_file_range(file.get(), 0, 0, kWrittenBack);
        if (result == 0) return {};
        return std::error_code(errno, std::generic_category());
    }};

    // Waits for a flush ahead; its failure becomes the replacement's.
    std::error_code AwaitFlush() { return flusher.Await(); }

    std::error_code Fail(std::error_code failure) {
        AwaitFlush();
        error = failure;
        file.Close();
        if (opened) ::unlink(temporary.c_str());
        opened = false;
        return error;
    }
};

FileReplacement::FileReplacement(std::filesystem::path target, FileReaders readers,
                                 ReplacedFile replaced)
    : impl_(std::make_unique<Impl>()) {
    impl_->readers = readers;
    impl_->replaced = replaced;
    impl_->temporary = TemporaryFor(target);
    impl_->target = std::move(target);
}

FileReplacement::~FileReplacement() {
    impl_->AwaitFlush();
    if (impl_->opened) ::unlink(impl_->temporary.c_str());
}

std::error_code FileReplacement::Write(const std::function<void(const ByteSink&)>& produce) {
    Impl& self = *impl_;
    if (self.error) return self.error;
    if (const std::error_code error = OpenTemporary(self.temporary, self.file))
        return self.Fail(error);
    self.opened = true;
    if (const std::error_code error = WriteAll(self.file.get(), produce)) return self.Fail(error);
    StartWriteback(self.file.get(), 0, 0);  // the rest, to the end
    return {};
}

std::error_code FileReplacement::Rewrite(std::uint64_t offset, std::string_view bytes) {
    Impl& self = *impl_;
    if (self.error) return self.error;
    if (!self.opened) return self.Fail(std::make_error_code(std::errc::bad_file_descriptor));
    const auto start = static_cast<off_t>(offset);
    const auto length = static_cast<off_t>(bytes.size());
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(self.file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return self.Fail(std::error_code(errno, std::generic_category()));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    StartWriteback(self.file.get(), start, length);
    return {};
}

void FileReplacement::FlushAhead(AheadFlush how) {
    Impl& self = *impl_;
    if (self.error || !self.opened) return;
    self.flusher.Request(how == AheadFlush::Durable);
}

std::error_code FileReplacement::Commit() {
    Impl& self = *impl_;
    if (self.error) return self.error;
    if (!self.opened) return self.Fail(std::make_error_code(std::errc::bad_file_descriptor));
    if (const std::error_code error = self.AwaitFlush()) return self.Fail(error);
    if (const std::error_code error = SetPermissions(self.file.get(), self.target, self.readers))
        return self.Fail(error);
    if (::fsync(self.file.get()) != 0)
        return self.Fail(std::error_code(errno, std::generic_category()));
    if (self.replaced == ReplacedFile::KeptAside) KeepAside(self.target);
    // Renamed while still locked, so no other writer can take the name in between.
    if (std::rename(self.temporary.c_str(), self.target.c_str()) != 0)
        return self.Fail(std::error_code(errno, std::generic_category()));
    self.opened = false;
    self.file.Close();
    return {};
}

}  // namespace mivo::platform
