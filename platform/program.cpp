// The one place where an error that ends a run is reported: portable, on top of ShowErrorBox.

#include "platform/program.hpp"

#include <exception>

#include "common/app.hpp"
#include "common/operator_advice.hpp"
#include "common/text.hpp"

namespace mivo::platform {

int RunAndReportErrors(const std::function<void()>& job, bool showErrors,
                       const ErrorLogger& logError) {
    std::string message;
    std::string detail;
    try {
        job();
        return 0;
    } catch (const MivoError& error) {
        message = error.what();
        detail = error.Detail();
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    // The operator reads the Chinese advice first; the error's own text follows word for word.
    const std::string advice =
        OperatorAdvice(PathToUtf8(ProgramFile().stem()), message, kSystemPathSeparator, detail);
    if (logError) {
        logError(advice + " " + ErrorBoxText(message) +
                 (detail.empty() ? "" : " (" + detail + ")"));
    }
    if (showErrors) {
        const std::string title = ApplicationTitle(PathToUtf8(ProgramFile().filename()));
        ShowErrorBox(title, advice + "\n" + ErrorBoxText(message));
    }
    return 1;
}

}  // namespace mivo::platform
