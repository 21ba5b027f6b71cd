#pragma once
// Reading and replacing a whole file: the one reader and the one writer the platform's backends
// and the programs use.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace mivo::platform {

// Where a file that is opened by name lies. The data folder is writable by customers, who may put
// a link to somebody else's file in a file's place: there a symbolic link (Windows: a reparse
// point) is refused, never followed.
enum class FilePlace { Anywhere, DataFolder };

// Why a file was not opened although the system would have opened it.
enum class FileRefusal { NotARegularFile = 1, LinkInDataFolder, LargerThanItMayBe };
std::error_code make_error_code(FileRefusal refusal);

// No limit on the size of a file read.
inline constexpr std::size_t kAnySize = static_cast<std::size_t>(-1);

// Reads the whole file into bytes (emptied first). Only a regular file is read: a FIFO, a device
// or a folder in its place is an error at once, never a read that waits. A file of more than
// maxBytes is not read (FileRefusal::LargerThanItMayBe, bytes empty), also one that grows while it
// is read. The system's error when the file can't be opened or read; SystemErrorText
// (platform/folder_listing.hpp) gives its text.
std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes,
                              FilePlace place = FilePlace::Anywhere,
                              std::size_t maxBytes = kAnySize);

// Appends the bytes to the file in the data folder, creating it when missing, in one write that
// other appenders do not split; the file must be a regular file, as ReadWholeFile's in the data
// folder. Linux: a write that ends short (a full disk) is taken back, so the file never ends in a
// cut piece.
std::error_code AppendToDataFile(const std::filesystem::path& path, std::string_view bytes);

// Creates the file with the bytes, only when nothing stands under its name: of several processes
// that try at once, exactly one succeeds (std::errc::file_exists for the others). A lock file
// between computers on a network folder. A file that is made but can't be written whole (a full
// disk) is removed again. Linux: a link in its place is not followed.
std::error_code CreateNewFile(const std::filesystem::path& path, std::string_view bytes);

// Who may read the file a replacement puts in place. Linux: AsBefore keeps the replaced file's
// permission bits (the usual ones for a new file); OwnerOnly makes it readable by its owner
// alone. Windows: the folder's rights apply either way.
enum class FileReaders { AsBefore, OwnerOnly };

// What becomes of the file a replacement is renamed over. Freed by the rename itself; or, for a
// large file replaced at every run, kept aside under a second name (ReplacedFileAside) until
// ReplacedFileRemoval removes it, so that the rename has no blocks to free while somebody waits
// for it (on ext4 with online discard that was most of the rename's time). Linux only: Windows
// frees it with the rename either way.
enum class ReplacedFile { FreedAtOnce, KeptAside };

// The name a replaced file is kept under: "<target>.old" beside it.
std::filesystem::path ReplacedFileAside(const std::filesystem::path& target);

// Removes what stands under target's aside name (a link never followed, a folder left alone) on a
// thread of its own, so that freeing a large file costs its owner nothing: start it early. A
// replacement that keeps a file aside while the removal is still under way may see that file
// removed too, which only frees it sooner. Without a thread to be had, the removal is left for the
// next time; its end waits for the thread. Windows: nothing is kept aside, nothing to remove.
class ReplacedFileRemoval {
  public:
    explicit ReplacedFileRemoval(const std::filesystem::path& target);
    ~ReplacedFileRemoval();
    ReplacedFileRemoval(const ReplacedFileRemoval&) = delete;
    ReplacedFileRemoval& operator=(const ReplacedFileRemoval&) = delete;

  private:
    std::jthread thread_;
};

// Receives a file's bytes piece by piece.
using ByteSink = std::function<void(std::string_view bytes)>;

// ReplaceWholeFile(target, bytes) for a file another program may save meanwhile (an operator's
// editor): the bytes are put in place only while target still holds `expected`, looked at once
// they are ready to be renamed over it. std::errc::resource_unavailable_try_again, target as the
// other program left it, when it changed: read it again and start over.
std::error_code ReplaceWholeFileIfUnchanged(const std::filesystem::path& target,
                                            std::string_view expected, std::string_view bytes);

// Replaces target with what produce hands to its sink, piece by piece (a large file need not be
// held whole in memory), in one step: the bytes go to "<target>.tmp" beside it, which is then
// renamed over target, so a write that fails or is killed half-way leaves target as it was.
// The temporary name is fixed, so at most one can exist; it is always created anew, never opened:
// whatever stands there (a killed run's leftover, a file or a link somebody planted) is removed
// first and never written through. One writer at a time: while another process writes that file,
// this fails. Linux:
// the new file gets target's permission bits. On failure target is unchanged and the temporary
// file is gone; the first error wins and later pieces are dropped.
std::error_code ReplaceWholeFile(const std::filesystem::path& target,
                                 const std::function<void(const ByteSink&)>& produce,
                                 FileReaders readers = FileReaders::AsBefore);

// The same with all bytes at hand.
std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes);

// ReplaceWholeFile in steps, for a file that is written while the program waits for something
// else and then touched up: Write puts the whole content in "<target>.tmp" (and starts moving it
// to the disk), Rewrite changes bytes of it in place, FlushAhead flushes what is written so far on
// a thread of its own while the program goes on (asked again while that flush is under way, it
// has the thread flush once more; it never waits), Commit flushes it and renames it over target.
// After a flush ahead, Commit's own flush has only the bytes rewritten since to write. A flush
// ahead made durable (AheadFlush::Durable) suits a file the program goes on with for a while; one
// only handed to the disk (AheadFlush::Handed) a file committed soon after, which Commit then
// makes durable at once (Linux: the data is written back without the journal's commit and the
// disk's cache flush of a durable flush, which the next flush would wait for; Windows: durable
// either way). Rewrite
// and FlushAhead may be called from another thread than the other steps, one thread at a time. The
// temporary file follows ReplaceWholeFile's rules; it is removed when a step fails or the
// replacement goes without Commit. After a failed step the later ones fail with that error (a
// flush ahead's failure is Commit's). With ReplacedFile::KeptAside, Commit gives the file it
// replaces the aside name first; a name that can't be given costs only the rename's speed.
enum class AheadFlush { Durable, Handed };

class FileReplacement {
  public:
    explicit FileReplacement(std::filesystem::path target,
                             FileReaders readers = FileReaders::AsBefore,
                             ReplacedFile replaced = ReplacedFile::FreedAtOnce);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    std::error_code Write(const std::function<void(const ByteSink&)>& produce);
    std::error_code Rewrite(std::uint64_t offset, std::string_view bytes);
    void FlushAhead(AheadFlush how = AheadFlush::Durable);
    std::error_code Commit();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mivo::platform

template <>
struct std::is_error_code_enum<mivo::platform::FileRefusal> : std::true_type {};
