#include "common/app.hpp"

#include <exception>

#include "common/text.hpp"
#include "platform/program.hpp"

namespace mivo {

std::string ApplicationTitle(std::string_view programFileName) {
    const std::string_view stem = programFileName.substr(0, programFileName.find('.'));
    if (stem.empty()) return {};
    return std::string(stem.substr(0, 1)) + AsciiLower(stem.substr(1));
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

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
    if (logError) logError(ErrorBoxText(message) + (detail.empty() ? "" : " (" + detail + ")"));
    if (showErrors) {
        const std::string title = ApplicationTitle(PathToUtf8(platform::ProgramFile().filename()));
        platform::ShowErrorBox(title, ErrorBoxText(message));
    }
    return 1;
}

}  // namespace mivo
