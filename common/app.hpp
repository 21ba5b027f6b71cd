#pragma once
// What both programs do around their job: the title of their error box, the text it shows,
// and the one place where an error that ends a run is reported.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mivo {

// An error that ends the run; its message is the text the user sees. The detail, when there is
// one, is what the message can't say (the folder that is missing) and goes to the run log only.
class MivoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    MivoError(const std::string& message, std::string detail)
        : std::runtime_error(message), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

  private:
    std::string detail_;
};

// The application's title: the program file's name up to its first ".", every letter after the
// first in lower case ("MIVODESK.EXE" gives "Mivodesk").
std::string ApplicationTitle(std::string_view programFileName);

// The error box's text: the message, with "." appended when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);

// Receives the text of a run's error for the run log: the error box's text, with the detail the
// box leaves out in brackets.
using ErrorLogger = std::function<void(const std::string& logText)>;

// Runs the job; an exception that leaves it goes to logError first (before any box, which may stay
// open until the program is ended), then is reported the platform's way (error box on Windows,
// standard error on Linux) under the program's title unless showErrors is false; either way the
// run then ends as after the box. Returns 0 after success, 1 after an error.
int RunAndReportErrors(const std::function<void()>& job, bool showErrors = true,
                       const ErrorLogger& logError = {});

}  // namespace mivo
