#include "platform/desktop_icons.hpp"

namespace mivo::platform {

// Linux desktops (GNOME, Plasma, Xfce, ...) each keep icon positions their own way, if they show
// desktop icons at all; there is nothing common to read.
std::vector<IconPosition> ReadDesktopIconPositions() { return {}; }

// Nothing to read, so nothing to wait for.
DesktopIconWatch::DesktopIconWatch(std::chrono::milliseconds bound)
    : start_(Clock::now()), bound_(bound) {}

DesktopIconsFound DesktopIconWatch::ReadWhenSettled() { return {}; }

void DesktopIconWatch::Look(std::optional<long long> count) { count_ = count; }

}  // namespace mivo::platform
