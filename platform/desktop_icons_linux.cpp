#include "platform/desktop_icons.hpp"

namespace mivo::platform {

// Linux desktops (GNOME, Plasma, Xfce, ...) each keep icon positions their own way, if they show
// desktop icons at all; there is nothing common to read.
std::vector<IconPosition> ReadDesktopIconPositions() { return {}; }

}  // namespace mivo::platform
