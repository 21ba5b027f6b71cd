#pragma once
// Where the desktop's icons are, read from the shell.

#include <chrono>
#include <optional>
#include <string>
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

// What DesktopIconWatch::ReadWhenSettled found.
struct DesktopIconsFound {
    std::vector<IconPosition> positions;
    // Why there are no positions when the shell was waited for in vain, for the run log ("the
    // desktop had no icon view after 15 s"); empty otherwise.
    std::string missing;
};

// The desktop's icons at logon, when the shell may still be starting. Made at the start of a run:
// it takes a first look at the shell's icon view then, so that the time the run spends drawing
// before it needs the positions counts toward the view's settling.
//
// Windows: the shell is waited for only where Explorer is the shell (the user's Winlogon "Shell"
// value, else the machine's, names explorer.exe or is not set); a café's own shell has no icon
// view to come, and its desktop is read once, as ReadDesktopIconPositions does. With Explorer, a
// view that was there at the watch's start, made by a shell thread that had run for 1.5 s by then,
// was filled before the run: ReadWhenSettled reads it at once, as long as it had items and its item
// count is still the one first seen. Otherwise ReadWhenSettled looks for the icon view every 150 ms
// until it is there, then until its item count has stayed the same for half a second, and reads the
// positions; all within `bound` from the watch's start. A view that never came gives no positions
// and `missing`; a view still filling at the bound is read as it is. Linux: there is nothing to
// wait for; no positions.
class DesktopIconWatch {
  public:
    explicit DesktopIconWatch(std::chrono::milliseconds bound);

    DesktopIconsFound ReadWhenSettled();

  private:
    using Clock = std::chrono::steady_clock;
    // Notes the view's item count as seen now; nothing when there is no view.
    void Look(std::optional<long long> count);

    // Unused where the backend has nothing to wait for (Linux).
    Clock::time_point start_;
    [[maybe_unused]] std::chrono::milliseconds bound_;
    [[maybe_unused]] bool waitForView_ = false;
    [[maybe_unused]] bool filledAtStart_ = false;  // the view was filled before the run
    std::optional<long long> count_;               // the item count last seen
    Clock::time_point countSince_;                 // when count_ was first seen
};

}  // namespace mivo::platform
