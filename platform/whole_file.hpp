#pragma once
// Reading a whole file: the one reader the platform's backends and the programs use.

#include <filesystem>
#include <string>
#include <system_error>

namespace mivo::platform {

// Reads the whole file into bytes (emptied first). The system's error when the file can't be
// opened or read; SystemErrorText (platform/files.hpp) gives its text.
std::error_code ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

}  // namespace mivo::platform
