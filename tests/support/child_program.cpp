// A stand-in child for the program runner's own tests.
//   fail ARGS...  report an error whose message is all arguments joined by "|", exit non-zero
//   sleep         sleep for a minute
#include <chrono>
#include <thread>

#include "common/error.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    return mivo::platform::RunAndReportErrors([&] {
        if (!arguments.empty() && arguments[0] == "sleep") {
            std::this_thread::sleep_for(std::chrono::minutes(1));
            return;
        }
        std::string joined;
        for (const auto& argument : arguments) joined += (joined.empty() ? "" : "|") + argument;
        if (!joined.empty()) throw mivo::MivoError(joined);
    });
}
