#pragma once
// The machine number in the banner: the digits of this computer's name (the banner's text is
// banner.hpp's).

#include <string>
#include <string_view>

namespace mivo::composer {

// The computer's name as the system gives it, or "错误" when it can't be had.
std::string GetComputerNameText();

// The characters "0" to "9" and "." of the text, in their order ("WB-012" gives "012").
std::string KeepDigitsAndDots(std::string_view Text);

}  // namespace mivo::composer
