// The Windows command-line splitter on any line. Words are made of the line's own bytes, in their
// order; a quoted program path comes back whole, as the composer starts the fetcher.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace {

// Whether word's bytes appear in line, in order, from `from` on; moves `from` past them.
bool TakenInOrder(std::string_view line, std::string_view word, std::size_t& from) {
    for (const char c : word) {
        if (c == '"') continue;  // a quote may stand for an escaped one
        const std::size_t at = line.find(c, from);
        if (at == std::string_view::npos) return false;
        from = at + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = mivo::platform::SplitCommandLine(line);
    if (line.empty() != words.empty()) __builtin_trap();
    std::size_t from = 0;
    for (const std::string& word : words) {
        if (!TakenInOrder(line, word, from)) __builtin_trap();
    }
    // The composer's own form: a quoted program path, a blank, the city.
    const std::size_t split = line.find('\0');
    if (split == std::string_view::npos) return 0;
    const std::string_view program = line.substr(0, split);
    if (program.find('"') != std::string_view::npos) return 0;
    const std::string command =
        "\"" + std::string(program) + "\" " + std::string(line.substr(split + 1));
    const std::vector<std::string> started = mivo::platform::SplitCommandLine(command);
    if (started.empty() || started.front() != program) __builtin_trap();
    return 0;
}
