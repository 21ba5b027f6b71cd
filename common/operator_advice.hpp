#pragma once
// The Chinese sentence a café operator reads first when a run fails: what is wrong and what to
// do. It goes before the error's own text, which stays word for word (other tools and the
// operator's notes may match it).

#include <string>
#include <string_view>

namespace mivo {

// The advice for an error of the program ("mivodesk" or "wmivo", any case), read from the
// error's text; one sentence that ends with "。".
std::string OperatorAdvice(std::string_view program, std::string_view message);

}  // namespace mivo
