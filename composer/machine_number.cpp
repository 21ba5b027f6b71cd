/*
 * Reads the computer's name and filters text down to ASCII digits and dots.
 */
#include "composer/machine_number.hpp"

#include "platform/computer_name.hpp"

namespace mivo::composer {

std::string GetComputerNameText() { return platform::ComputerName().value_or("错误"); }

std::string KeepDigitsAndDots(std::string_view Text) {
    std::string kept;
    for (const char c : Text) {
        if ((c >= '0' && c <= '9') || c == '.') kept += c;
    }
    // Empty when nothing matches, as for "错误".
    return kept;
}

}  // namespace mivo::composer
