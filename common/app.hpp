#pragma once
// What both programs do around their job: the title of their error box, the text it shows,
// and the one place where an error that ends a run is reported.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mivo {

// An error that ends the run; its message is the text the user sees.
class MivoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The application's title: the program file's name up to its first ".", every letter after the
// first in lower case ("MIVODESK.EXE" gives "Mivodesk").
std::string ApplicationTitle(std::string_view programFileName);

// The error box's text: the message, with "." appended when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);

// Runs the job; an exception that leaves it is reported the platform's way (error box on Windows,
// standard error on Linux) under the program's title. Returns 0 after success, 1 after an error.
int RunAndReportErrors(const std::function<void()>& job);

}  // namespace mivo
