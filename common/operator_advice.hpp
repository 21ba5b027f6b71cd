#pragma once
// The Chinese sentence a café operator reads first when a run fails: what is wrong and what to
// do. It goes before the error's own text, which stays word for word (other tools and the
// operator's notes may match it).

#include <filesystem>
#include <string>
#include <string_view>

namespace mivo {

// How this system writes the slash in a path the operator is told to open: "data\mivo.ini" on
// Windows, "data/mivo.ini" on Linux.
inline constexpr char kSystemPathSeparator =
    static_cast<char>(std::filesystem::path::preferred_separator);

// The advice for an error of the program ("mivodesk" or "wmivo", any case), read from the
// error's text; one sentence that ends with "。". Paths in it use the separator given. The
// error's detail, when it has one, names what the text does not: "missing folder: <path>" the
// folder to make, "address: <url>" the address the fetcher used, whose site the advice names.
std::string OperatorAdvice(std::string_view program, std::string_view message,
                           char separator = kSystemPathSeparator, std::string_view detail = {});

}  // namespace mivo
