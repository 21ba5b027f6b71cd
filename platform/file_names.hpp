#pragma once
// Fixed file names as Windows finds them: without regard to case.

#include <filesystem>

namespace mivo::platform {

// The path of base / relative as the file system holds it. Windows: base / relative, since its
// file names ignore case anyway. Linux: each part of relative that does not exist under its exact
// name is looked up in its folder without regard to case (Unicode upper and lower case, as
// Windows compares names), the first match in the folder's own order winning; a part with no
// match stays as written, so an error names the file that was asked for. An asset folder copied
// from Windows thus works with names such as "weatherpic/晴.PNG" or "DATA/GG.TXT".
std::filesystem::path FindIgnoringCase(const std::filesystem::path& base,
                                       const std::filesystem::path& relative);

}  // namespace mivo::platform
