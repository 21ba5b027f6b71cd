#pragma once
// What both programs show around their job: the title of their error box and the text it shows.
// The report itself is the platform's (platform::RunAndReportErrors in platform/program.hpp).

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace mivo {

// The application's title: the program file's name up to its first ".", every letter after the
// first in lower case ("MIVODESK.EXE" gives "Mivodesk").
std::string ApplicationTitle(std::string_view programFileName);

// The error box's text: the message, with "." appended when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);

}  // namespace mivo
