// A stand-in child for the process tests and for the composer's fetcher. It writes "recorded.txt"
// into its current folder: the folder on the first line, then each argument it received on a
// line of its own; and "started.txt": the moment it started, in milliseconds of the system clock.
//   slow ...  waits half a second before it writes "recorded.txt", so a caller that does not
//             wait misses it
//   hang ...  waits three seconds first, as a fetcher that does not end in time
//   linger ...  once its files are written, announces its result to its starter and then stays
//             six seconds before it writes "ended.txt" and ends, as a fetcher held by a thread
//             in a file server that stopped answering
// When its folder holds "forecast.ini", it then copies it to "data/mivoweather.ini", as the
// fetcher writes the weather file.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/text.hpp"
#include "platform/entry.hpp"
#include "platform/process.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    const auto folder = std::filesystem::current_path();
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::ofstream(folder / "started.txt", std::ios::binary)
            << std::chrono::duration_cast<std::chrono::milliseconds>(now).count() << '\n';
    }
    if (!arguments.empty() && arguments.front() == "slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!arguments.empty() && arguments.front() == "hang") {
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    std::ofstream record(folder / "recorded.txt", std::ios::binary);
    record << mivo::PathToUtf8(folder) << '\n';
    for (const auto& argument : arguments) record << argument << '\n';
    record.close();
    std::error_code error;
    if (std::filesystem::exists(folder / "forecast.ini", error)) {
        std::filesystem::copy_file(folder / "forecast.ini", folder / "data" / "mivoweather.ini",
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    if (!arguments.empty() && arguments.front() == "linger") {
        mivo::platform::AnnounceResultToStarter();
        std::this_thread::sleep_for(std::chrono::seconds(6));
        std::ofstream(folder / "ended.txt", std::ios::binary) << "ended\n";
    }
    return record && !error ? 0 : 1;
}
