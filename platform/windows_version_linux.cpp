/*
 * Both version queries return an empty optional, so callers must test before dereferencing.
 */
#include "platform/windows_version.hpp"

namespace mivo::platform {

std::optional<WindowsVersion> RunningWindowsVersion() { return std::nullopt; }

std::optional<WindowsBuild> RunningWindowsBuild() { return std::nullopt; }

}  // namespace mivo::platform
