// The one place where an error that ends a run is reported: portable, on top of ShowErrorBox.

#include <exception>

#include "common/app.hpp"
#include "common/text.hpp"
#include "platform/program.hpp"

namespace mivo::platform {

int RunAndReportErrors(const std::function<void()>& job) {
    std::string message;
    try {
        job();
        return 0;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    const std::string title = ApplicationTitle(PathToUtf8(ProgramFile().filename()));
    ShowErrorBox(title, ErrorBoxText(message));
    return 1;
}

}  // namespace mivo::platform
