#pragma once
// The banner's text: what the banner layer writes over its picture (bj/).

#include <string>
#include <string_view>

namespace mivo::composer {

// The café's name ("网吧名称"), the machine number (the digits and dots of the computer's name,
// KeepDigitsAndDots) and "号机": "星光" on "WB-012" gives "星光012号机".
std::string BannerText(std::string_view cafeName, std::string_view computerName);

}  // namespace mivo::composer
