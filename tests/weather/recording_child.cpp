// A stand-in child for the process tests. It writes "recorded.txt" into its current folder: the
// folder on the first line, then each argument it received on a line of its own.
//   slow ...  waits half a second before it writes, so a caller that does not wait misses it
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/text.hpp"
#include "platform/entry.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const auto folder = std::filesystem::current_path();
    std::ofstream record(folder / "recorded.txt", std::ios::binary);
    record << mivo::PathToUtf8(folder) << '\n';
    for (const auto& argument : arguments) record << argument << '\n';
    return record ? 0 : 1;
}
