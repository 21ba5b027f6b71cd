/*
 * Finds the program through the /proc/self/exe link and writes its messages to the standard
 * streams, errors to stderr and reports to stdout.
 */
#include "platform/program.hpp"

#include <cstdio>
#include <string>

namespace mivo::platform {

std::filesystem::path ProgramFile() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::filesystem::path ProgramFolder() { return ProgramFile().parent_path(); }

std::filesystem::path ProgramFileName(std::string_view name) { return std::string(name); }

// One line per line of the text, each after the title, as a terminal shows errors.
void ShowErrorBox(std::string_view title, std::string_view text) {
    // The <= lets an empty text still print one line, and "a\n" print "a" and then a bare title.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                     static_cast<int>(line.size()), line.data());
        start = end + 1;
    }
}

void TellTheConsole(std::string_view text) {
    // Flushed at once, because stdout into a pipe or file is block-buffered and would hold the
    // text back.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void ShowInformation(std::string_view, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace mivo::platform
