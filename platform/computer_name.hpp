#pragma once
// The name of this computer, from which the banner takes the machine number.

#include <optional>
#include <string>

namespace mivo::platform {

// Windows: GetComputerNameW (the NetBIOS name). Linux: the host name.
// Nothing when the system can't tell.
std::optional<std::string> ComputerName();

}  // namespace mivo::platform
