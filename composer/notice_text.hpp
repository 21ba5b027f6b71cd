#pragma once
// The notice panels' texts, "data\gg.txt" and "data\sf.txt", as the café's own editors save them.

#include <filesystem>
#include <string>
#include <string_view>

namespace mivo::composer {

// The file's bytes as UTF-8 text. A UTF-8, UTF-16LE or UTF-16BE byte-order mark chooses the
// encoding and is dropped. Without one: UTF-16LE when its zero bytes show it; UTF-8 when the bytes
// are valid UTF-8 (as today's Notepad saves); else the system's ANSI code page (on Linux
// GB18030). Line breaks are not touched here.
std::string DecodeNoticeText(std::string_view bytes);

// Reads the whole file and decodes it. Throws MivoError
// "Cannot open file \"<path>\". <system text>" when it can't be read.
std::string ReadNoticeText(const std::filesystem::path& path);

}  // namespace mivo::composer
