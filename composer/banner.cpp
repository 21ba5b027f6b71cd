/*
 * Joins the café name as given, the filtered computer name and a fixed suffix, without separators.
 */
#include "composer/banner.hpp"

#include "composer/machine_number.hpp"

namespace mivo::composer {

std::string BannerText(std::string_view cafeName, std::string_view computerName) {
    return std::string(cafeName) + KeepDigitsAndDots(computerName) + "号机";
}

}  // namespace mivo::composer
