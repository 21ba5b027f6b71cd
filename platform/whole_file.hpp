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

namespace mivo::platform {

// Reads the whole file into bytes (emptied first). The system's error when the file can't be
// opened or read; SystemErrorText (platform/files.hpp) gives its text.
std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

// Receives a file's bytes piece by piece.
using ByteSink = std::function<void(std::string_view bytes)>;

// Replaces target with what produce hands to its sink, piece by piece (a large file need not be
// held whole in memory), in one step: the bytes go to "<target>.tmp" beside it, which is then
// renamed over target, so a write that fails or is killed half-way leaves target as it was.
// The temporary name is fixed: a leftover of a killed run is reused by the next, so at most one
// can exist. One writer at a time: while another process writes that file, this fails. Linux:
// the new file gets target's permission bits. On failure target is unchanged and the temporary
// file is gone; the first error wins and later pieces are dropped.
std::error_code ReplaceWholeFile(const std::filesystem::path& target,
                                 const std::function<void(const ByteSink&)>& produce);

// The same with all bytes at hand.
std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes);

// ReplaceWholeFile in steps, for a file that is written while the program waits for something
// else and then touched up: Write puts the whole content in "<target>.tmp" (and starts moving it
// to the disk), Rewrite changes bytes of it in place, Commit flushes it and renames it over
// target. The temporary file follows ReplaceWholeFile's rules; it is removed when a step fails or
// the replacement goes without Commit. After a failed step the later ones fail with that error.
class FileReplacement {
  public:
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    std::error_code Write(const std::function<void(const ByteSink&)>& produce);
    std::error_code Rewrite(std::uint64_t offset, std::string_view bytes);
    std::error_code Commit();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mivo::platform
