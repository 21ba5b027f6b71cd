// A save that never ends, for the tests of what a killed save leaves behind:
//   mivo_killed_save_child <target>
// starts saving the target, hands over a megabyte and then waits to be killed.
#include <chrono>
#include <string>
#include <thread>

#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/bitmap_file.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    return mivo::platform::RunAndReportErrors([&] {
        if (arguments.size() != 1) throw mivo::MivoError("usage: mivo_killed_save_child <target>");
        mivo::composer::SaveFileAtomically(mivo::PathFromUtf8(arguments[0]),
                                           [](const mivo::platform::ByteSink& sink) {
                                               sink(std::string(1 << 20, 'x'));
                                               std::this_thread::sleep_for(std::chrono::minutes(2));
                                           });
    });
}
