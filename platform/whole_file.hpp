#pragma once
// Reading and replacing a whole file: the one reader and the one writer the platform's backends
// and the programs use.

#include <filesystem>
#include <functional>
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

}  // namespace mivo::platform
