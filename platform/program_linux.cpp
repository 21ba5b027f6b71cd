#include <cstdio>
#include <string>

#include "platform/program.hpp"

namespace mivo::platform {

std::filesystem::path ProgramFile() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::filesystem::path ProgramFolder() { return ProgramFile().parent_path(); }

std::filesystem::path ProgramFileName(std::string_view name) { return std::string(name); }

void ShowErrorBox(std::string_view title, std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
}

}  // namespace mivo::platform
