#pragma once
// Where the desktop's icons are, read from the shell.

#include <vector>

namespace mivo::platform {

struct IconPosition {
    int x = 0;
    int y = 0;
    bool operator==(const IconPosition&) const = default;
};

// Windows: the position of every item of the shell's desktop list view, in index order, read out
// of the shell's process; items whose position can't be read are left out. The list view covers
// every monitor and counts from the top-left corner of their bounding rectangle, so with several
// monitors a position left of or above the primary monitor is still positive. Empty when there is
// no desktop list view or its process can't be opened, and when the shell does not answer within
// a few seconds for the whole read (a hung Explorer must not hold the logon).
// Linux: desktops have no common way to tell icon positions; always empty.
std::vector<IconPosition> ReadDesktopIconPositions();

}  // namespace mivo::platform
