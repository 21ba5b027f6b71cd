#include "platform/whole_file.hpp"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/ahead_flusher.hpp"
#include "platform/win32_error.hpp"
#include "platform/win32_handle.hpp"

namespace mivo::platform {

namespace {

// Opens the file by name under the place's rules: only a file on a disk (no pipe or device) and,
// in the data folder, not a reparse point (a symbolic link or junction) in its place.
std::error_code OpenByName(const std::filesystem::path& path, DWORD access, DWORD disposition,
                           FilePlace place, UniqueHandle& file) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (place == FilePlace::DataFolder) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    UniqueHandle opened(CreateFileW(path.c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    disposition, flags, nullptr));
    if (opened.get() == INVALID_HANDLE_VALUE) return LastSystemError();
    if (GetFileType(opened.get()) != FILE_TYPE_DISK) return FileRefusal::NotARegularFile;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(opened.get(), &information)) return LastSystemError();
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return FileRefusal::LinkInDataFolder;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return FileRefusal::NotARegularFile;
    }
    file = std::move(opened);
    return {};
}

}  // namespace

std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes,
                              FilePlace place, std::size_t maxBytes) {
    bytes.clear();
    UniqueHandle file;
    if (const std::error_code error = OpenByName(path, GENERIC_READ, OPEN_EXISTING, place, file)) {
        return error;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return LastSystemError();
    if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        return FileRefusal::LargerThanItMayBe;
    }
    // Read straight into the result in reads as large as the file: on a network share every read
    // is a round trip to the server. One byte more than the size, to see a file that grows.
    constexpr std::size_t kStep = 65536;
    constexpr std::size_t kLargestRead = std::size_t{1} << 24;
    const std::size_t room = maxBytes < kAnySize ? maxBytes + 1 : kAnySize;
    bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(size.QuadPart), maxBytes) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(std::min(room, std::max(bytes.size() * 2, kStep)));
        DWORD count = 0;
        const auto wanted = static_cast<DWORD>(std::min(bytes.size() - got, kLargestRead));
        if (!ReadFile(file.get(), bytes.data() + got, wanted, &count, nullptr)) {
            const std::error_code error = LastSystemError();
            bytes.clear();
            return error;
        }
        if (count == 0) {
            bytes.resize(got);
            return {};
        }
        got += count;
        // A file that grows while it is read stops here as well.
        if (got > maxBytes) {
            bytes.clear();
            return FileRefusal::LargerThanItMayBe;
        }
    }
}

namespace {

std::error_code WriteAll(HANDLE file, std::string_view bytes, OVERLAPPED* at) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, at)) return LastSystemError();
        bytes.remove_prefix(written);
        if (at) {
            ULARGE_INTEGER offset{{at->Offset, at->OffsetHigh}};
            offset.QuadPart += written;
            at->Offset = offset.LowPart;
            at->OffsetHigh = offset.HighPart;
        }
    }
    return {};
}

}  // namespace

namespace {

// The whole file locked against other appenders for one write: append access alone lets the
// system put each write at the end, but Wine does that in two steps that another process's
// write can come between. A lock that is not had within a few seconds (someone holds the file
// for good) does not stop the write.
class AppendLock {
  public:
    explicit AppendLock(HANDLE file) : file_(file) {
        for (int attempt = 0; attempt < 100 && !locked_; ++attempt) {
            OVERLAPPED whole{};
            locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                 MAXDWORD, MAXDWORD, &whole) != FALSE;
            if (!locked_) Sleep(20);
        }
    }
    ~AppendLock() {
        OVERLAPPED whole{};
        if (locked_) UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &whole);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

  private:
    HANDLE file_;
    bool locked_ = false;
};

}  // namespace

std::error_code CreateNewFile(const std::filesystem::path& path, std::string_view bytes) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return std::make_error_code(std::errc::file_exists);
        }
        return LastSystemError();
    }
    const std::error_code error = WriteAll(file.get(), bytes, nullptr);
    if (error) {
        // A file made but not written (a full disk) would stand for one that was: it goes.
        file.reset();
        DeleteFileW(path.c_str());
    }
    return error;
}

std::error_code AppendToDataFile(const std::filesystem::path& path, std::string_view bytes) {
    UniqueHandle file;
    // Read access only for the lock; the writes go to the end, whoever else appends meanwhile.
    if (const std::error_code error = OpenByName(path, GENERIC_READ | FILE_APPEND_DATA, OPEN_ALWAYS,
                                                 FilePlace::DataFolder, file)) {
        return error;
    }
    const AppendLock lock(file.get());
    return WriteAll(file.get(), bytes, nullptr);
}

namespace {

// Creates the temporary file, never opening one that is there: whatever stands under the name (a
// killed run's leftover, a file, a hard link or a symbolic link planted in a folder customers
// write) is removed first, so nothing is written through it. Not shared: a second writer at the
// same moment fails instead of mixing its bytes in, and its file can't be removed while it writes.
std::error_code CreateTemporary(const std::filesystem::path& path, UniqueHandle& file) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueHandle created(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr));
        if (created.get() != INVALID_HANDLE_VALUE) {
            file = std::move(created);
            return {};
        }
        const std::error_code error = LastSystemError();
        const DWORD code = static_cast<DWORD>(error.value());
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return error;
        // A link goes itself, never what it leads to. Taken again in between: another writer's.
        if (attempt == 1) return std::make_error_code(std::errc::device_or_resource_busy);
        if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return LastSystemError();
        }
    }
    return std::make_error_code(std::errc::device_or_resource_busy);
}

}  // namespace

// The rename frees the replaced file here: nothing is ever kept aside to remove.
ReplacedFileRemoval::ReplacedFileRemoval(const std::filesystem::path&) {}
ReplacedFileRemoval::~ReplacedFileRemoval() = default;

struct FileReplacement::Impl {
    std::filesystem::path target;
    std::filesystem::path temporary;
    UniqueHandle file;
    std::error_code error;  // the first step's that failed
    bool opened = false;
    // Flushes ahead; declared after the file, so that it has ended before the file closes.
    // Windows has no flush that only hands the data to the disk: every one is durable.
    AheadFlusher flusher{[this](bool) -> std::error_code {
        return FlushFileBuffers(file.get()) != 0 ? std::error_code{} : LastSystemError();
    }};

    // Waits for a flush ahead; its failure becomes the replacement's.
    std::error_code AwaitFlush() { return flusher.Await(); }

    std::error_code Fail(std::error_code failure) {
        AwaitFlush();
        error = failure;
        file.reset();
        if (opened) DeleteFileW(temporary.c_str());
        opened = false;
        return error;
    }
};

// The folder's rights decide who reads the file, whatever readers asks; the replaced file is
// freed by the rename.
FileReplacement::FileReplacement(std::filesystem::path target, FileReaders, ReplacedFile)
    : impl_(std::make_unique<Impl>()) {
    impl_->temporary = target;
    impl_->temporary += L".tmp";
    impl_->target = std::move(target);
}

FileReplacement::~FileReplacement() {
    impl_->AwaitFlush();
    impl_->file.reset();
    if (impl_->opened) DeleteFileW(impl_->temporary.c_str());
}

std::error_code FileReplacement::Write(const std::function<void(const ByteSink&)>& produce) {
    Impl& self = *impl_;
    if (self.error) return self.error;
    if (const std::error_code error = CreateTemporary(self.temporary, self.file)) {
        return self.Fail(error);
    }
    self.opened = true;
    std::error_code error;
    produce([&](std::string_view bytes) {
        if (!error) error = WriteAll(self.file.get(), bytes, nullptr);
    });
    return error ? self.Fail(error) : std::error_code{};
}

std::error_code FileReplacement::Rewrite(std::uint64_t offset, std::string_view bytes) {
    Impl& self = *impl_;
    if (self.error) return self.error;
    if (!self.opened) return self.Fail(std::make_error_code(std::errc::bad_file_descriptor));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const std::error_code error = WriteAll(self.file.get(), bytes, &at);
    return error ? self.Fail(error) : std::error_code{};
}

void FileReplacement::FlushAhead(AheadFlush) {
    Impl& self = *impl_;
    if (self.error || !self.opened) return;
    self.flusher.Request(true);
}

std::error_code FileReplacement::Commit() {
    Impl& self = *impl_;
    if (self.error) return self.error;
    if (!self.opened) return self.Fail(std::make_error_code(std::errc::bad_file_descriptor));
    if (const std::error_code error = self.AwaitFlush()) return self.Fail(error);
    if (!FlushFileBuffers(self.file.get())) return self.Fail(LastSystemError());
    // Closed first: a file open without sharing can't be renamed.
    self.file.reset();
    if (!MoveFileExW(self.temporary.c_str(), self.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return self.Fail(LastSystemError());
    }
    self.opened = false;
    return {};
}

}  // namespace mivo::platform
