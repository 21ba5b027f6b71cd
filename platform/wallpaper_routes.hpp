#pragma once
// Which helper programs make a picture the wallpaper on a Linux desktop, in the order to try
// them. Pure: the session comes in as text, the programs on PATH as a question, and the result is
// a list of argument vectors, so every desktop's choice can be checked without that desktop.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wallpaper.hpp"

namespace mivo::platform {

// The session as its environment variables describe it.
struct SessionEnvironment {
    std::string currentDesktop;  // XDG_CURRENT_DESKTOP, such as "ubuntu:GNOME"
    std::string desktopSession;  // DESKTOP_SESSION, such as "plasma" or "/usr/share/xsessions/lxde"
    std::string sessionType;     // XDG_SESSION_TYPE: "x11", "wayland", ...
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string display;         // DISPLAY
    std::string swaySocket;      // SWAYSOCK
};

// True when there is a display to show a wallpaper on: an X display or a Wayland one.
bool HasGraphicalSession(const SessionEnvironment& session);

// One run of a helper program: its argument vector, the program first.
struct HelperCommand {
    std::vector<std::string> arguments;
    // A command that may fail without failing its route (a key that older desktops lack).
    bool optional = false;
    // Started and left running: the program is the wallpaper (swaybg on wlroots compositors).
    bool detached = false;

    bool operator==(const HelperCommand&) const = default;
};

// How a read-back's output is understood.
enum class ReadBackForm {
    // The whole output, blanks and line breaks around it aside, is one of `expected`; anything
    // else is another value.
    Exact,
    // Plasma's desktop script (PlasmaReadBackScript): a line per desktop, every one of which must
    // show expected.front(). Its answer has changed between Plasma versions, so an answer that
    // cannot be understood (or a call that fails) leaves the picture applied as far as we know,
    // said as not read back; only another picture read back means it was not applied.
    PlasmaDesktops,
};

// A command that reads back a value the route set, and the outputs that mean it holds the picture.
struct ReadBack {
    HelperCommand command;
    std::vector<std::string> expected;
    ReadBackForm form = ReadBackForm::Exact;

    bool operator==(const ReadBack&) const = default;
};

// What a read-back's output says of the picture.
struct ReadBackVerdict {
    enum class Kind {
        Ours,        // the desktop holds the picture
        Another,     // it holds something else: detail names it ("nothing" when it is empty)
        Unreadable,  // the answer has no form we know: detail says why
    };
    Kind kind = Kind::Unreadable;
    std::string detail{};

    bool operator==(const ReadBackVerdict&) const = default;
};

ReadBackVerdict JudgeReadBack(const ReadBack& readBack, std::string_view output);

// The desktop script that prints, for each of Plasma's desktops, "wallpaper<TAB><plugin><TAB>
// <Image>" on a line of its own. Plasma returns what print() was given, joined with nothing
// between, so the script prints once, its lines already ended.
std::string PlasmaReadBackScript();

// One way of applying the picture: all its commands must succeed, in order, and then every
// read-back must give what was set.
struct WallpaperRoute {
    std::string program;  // the program the route depends on, named in messages
    std::vector<HelperCommand> commands;
    std::vector<ReadBack> readBacks{};
    // Xfce: the commands depend on the properties xfconf already holds, so the route only lists
    // them (xfconf-query -l) and XfceBackdropCommands gives the rest.
    bool xfceBackdrops = false;
    // The desktop keeps a picture by its path and reloads it only when the path changes, so the
    // route is handed WallpaperRequest::alternatePicture.
    bool usesAlternatePicture = false;
};

struct WallpaperRequest {
    std::filesystem::path picture;  // absolute path of the saved bitmap
    // Absolute path of a second name of the same bitmap, different from the one the desktop was
    // handed on the previous run.
    std::filesystem::path alternatePicture;
    WallpaperFit fit = WallpaperFit::Centred;
    int screens = 1;  // monitors of the session, for desktops that are set per screen
};

// The routes for the session, in order; routes whose program is not on PATH are left out.
struct WallpaperPlan {
    std::string desktop;  // the desktop as the user knows it: "GNOME", "KDE Plasma", ...
    std::vector<std::string> programs;  // every program that could set it here, found or not
    std::vector<WallpaperRoute> routes;
};

using ProgramFinder = std::function<bool(std::string_view program)>;

WallpaperPlan ChooseWallpaperRoutes(const SessionEnvironment& session, const ProgramFinder& onPath,
                                    const WallpaperRequest& request);

// Xfce's commands: xfdesktop reads "last-image" and "image-style" under
// /backdrop/screen<S>/monitor<OUTPUT>/workspace<N>/ for each monitor and workspace. Every such
// property that exists (propertyList is the output of "xfconf-query -c xfce4-desktop -l"), and
// those of every connected output and workspace that do not yet, are set, created when missing.
std::vector<HelperCommand> XfceBackdropCommands(std::string_view propertyList,
                                                const std::vector<std::string>& outputs,
                                                int workspaces,
                                                const std::filesystem::path& picture,
                                                WallpaperFit fit);

// The read-back of Xfce's commands: the first picture property they set, through xfconf-query.
std::vector<ReadBack> XfceReadBacks(const std::vector<HelperCommand>& commands,
                                    const std::filesystem::path& picture);

// The picture as a file URI, every byte outside the unreserved set percent-encoded.
std::string FileUri(const std::filesystem::path& absolutePath);

}  // namespace mivo::platform
