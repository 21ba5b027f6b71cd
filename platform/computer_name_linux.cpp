#include "platform/computer_name.hpp"

#include <climits>

#include <unistd.h>

namespace mivo::platform {

std::optional<std::string> ComputerName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so the name is terminated even if it was cut.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
    return std::string(buffer);
}

}  // namespace mivo::platform
