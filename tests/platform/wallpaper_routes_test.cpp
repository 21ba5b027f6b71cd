// Which helper programs set the wallpaper on which Linux desktop, for every common desktop, and
// the commands that give Xfce's backdrop properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/text.hpp"
#include "platform/wallpaper_routes.hpp"

namespace mivo::platform {
namespace {

// Each request carries two names for the picture. In the expected commands below, Plasma and LXQt
// are given the alternate name and the other desktops the first, so swapping the two constants
// breaks the rows of both groups.
const std::filesystem::path kPicture = "/opt/mivo/data/mivo.bmp";
const std::filesystem::path kAlternate = "/opt/mivo/data/mivo-2.bmp";

// A route as one line: its commands joined by " ; ", "?" before a command that may fail,
// " &" after one left running.
std::string Rendered(const WallpaperRoute& route) {
    // Arguments are joined by plain spaces, so their boundaries are lost here. Quotes seen in the
    // expected strings are characters of the arguments themselves, not something this function
    // adds.
    std::string text;
    for (const auto& command : route.commands) {
        if (!text.empty()) text += " ; ";
        if (command.optional) text += "?";
        // The first argument gets no space before it, so the "?" of an optional command touches
        // the program's name, as in "?gsettings set".
        for (std::size_t i = 0; i < command.arguments.size(); ++i) {
            text += (i == 0 ? "" : " ") + command.arguments[i];
        }
        if (command.detached) text += " &";
    }
    return text;
}

// Builds the script a qdbus route must pass to Plasma. For each desktop it picks the image plugin,
// then enters that plugin's config group, and only then writes, because writeConfig acts on the
// group selected at that moment. The URI goes between single quotes unescaped, so callers must
// pass one without an apostrophe.
std::string PlasmaScript(std::string_view uri) {
    return "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i];"
           " d.wallpaperPlugin = 'org.kde.image';"
           " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
           " d.writeConfig('Image', '" +
           std::string(uri) + "'); d.writeConfig('FillMode', 6); }";
}

const std::string kAlternateUri = "file:///opt/mivo/data/mivo-2.bmp";
// Must stay below kAlternateUri: strings at namespace scope are constructed in the order they are
// written, and PlasmaScript reads that one while this is being built. The leading space lets a row
// put qdbus6, qdbus or qdbus-qt5 straight in front.
const std::string kQdbusArguments =
    " org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript " +
    PlasmaScript(kAlternateUri);
// Ends in a space because the screen number is appended by the row: one screen gives a single call
// ending in 0, two screens give two calls in the same route, ending in 0 and 1.
const std::string kGdbusCall =
    "gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell --method "
    "org.kde.PlasmaShell.setWallpaper 'org.kde.image' {'Image': <'" +
    kAlternateUri + "'>, 'FillMode': <6>} ";
const std::string kGnomeKeys = "gsettings set org.gnome.desktop.background ";
// The "?" falls on picture-uri-dark alone: a schema without that key makes the command fail, and
// the route must survive it. The other two commands are required. The quotes around the values
// belong to the arguments, since gsettings parses a value as GVariant text.
const std::string kGnomeCentred = kGnomeKeys + "picture-uri 'file:///opt/mivo/data/mivo.bmp' ; ?" +
                                  kGnomeKeys +
                                  "picture-uri-dark 'file:///opt/mivo/data/mivo.bmp' ; " +
                                  kGnomeKeys + "picture-options 'centered'";
// Differs from the centred form only in the last value; the picture keys are written the same way
// for both fits.
const std::string kGnomeSpanned = kGnomeKeys + "picture-uri 'file:///opt/mivo/data/mivo.bmp' ; ?" +
                                  kGnomeKeys +
                                  "picture-uri-dark 'file:///opt/mivo/data/mivo.bmp' ; " +
                                  kGnomeKeys + "picture-options 'spanned'";

// One row of the table: a session and the programs found on it, then the desktop name and the
// routes the plan must give. An empty routes list means that no route may be offered, not that the
// check is skipped.
struct RouteCase {
    std::string what;
    SessionEnvironment session;
    std::set<std::string> installed;
    WallpaperFit fit;
    std::string desktop;
    std::vector<std::string> routes;  // rendered, in order
};

// Rows that use this set show that the desktop decides, not what happens to be installed: GNOME
// still gets gsettings alone although feh and swaybg are there too.
const std::set<std::string> kEverything = {
    "gsettings",    "qdbus6",     "qdbus",   "qdbus-qt5", "gdbus",  "plasma-apply-wallpaperimage",
    "xfconf-query", "pcmanfm-qt", "pcmanfm", "swaymsg",   "swaybg", "feh",
    "xwallpaper",   "hsetroot",   "nitrogen"};

// The fields are filled by position, so reordering SessionEnvironment would silently put these
// strings in the wrong places; they all have the same type.
SessionEnvironment X11(std::string desktop) {
    return {std::move(desktop), "", "x11", "", ":0", ""};
}
// Keeps an X display of ":0" as well, as a session with Xwayland has. A chooser that looked only
// at the display would therefore offer feh here, which the unnamed compositor row rules out.
SessionEnvironment Wayland(std::string desktop) {
    return {std::move(desktop), "", "wayland", "wayland-0", ":0", ""};
}

std::vector<RouteCase> RouteCases() {
    using enum WallpaperFit;
    const std::string kde6 = "qdbus6" + kQdbusArguments;
    const std::string kde5 = "qdbus" + kQdbusArguments;
    // This tool takes a plain path where the D-Bus calls take a URI. Its fill mode stays "pad" for
    // both fits.
    const std::string plasmaTool =
        "plasma-apply-wallpaperimage --fill-mode pad /opt/mivo/data/mivo-2.bmp";
    SessionEnvironment sway = Wayland("sway");
    sway.swaySocket = "/run/user/1000/sway-ipc.sock";
    // No desktop name at all, only the socket: the plan must still arrive at "sway".
    SessionEnvironment swayUnnamed = Wayland("");
    swayUnnamed.swaySocket = sway.swaySocket;
    // The name is empty and DESKTOP_SESSION holds a whole path, so the expected desktop is its
    // last component, "plasma".
    SessionEnvironment sessionOnly = X11("");
    sessionOnly.desktopSession = "/usr/share/xsessions/plasma";
    // The name still says GNOME, but with neither an X nor a Wayland display the plan must be
    // empty, its desktop name included, even with everything installed.
    SessionEnvironment noSession = X11("GNOME");
    noSession.display.clear();
    // The expected name is the first part of a colon-separated one while the route may come from a
    // later part: "ubuntu:GNOME" is reported as "ubuntu" and gets GNOME's commands. Xfce's single
    // route only lists properties; the commands that set them are built from that list and tested
    // further down.
    return {
        {"GNOME", X11("GNOME"), kEverything, Centred, "GNOME", {kGnomeCentred}},
        {"GNOME on Wayland, spanned",
         Wayland("GNOME"),
         kEverything,
         Spanned,
         "GNOME",
         {kGnomeSpanned}},
        {"Ubuntu", X11("ubuntu:GNOME"), kEverything, Centred, "ubuntu", {kGnomeCentred}},
        {"Budgie", X11("Budgie:GNOME"), kEverything, Centred, "Budgie", {kGnomeCentred}},
        {"Pantheon", X11("Pantheon"), kEverything, Centred, "Pantheon", {kGnomeCentred}},
        {"Cinnamon, spanned",
         X11("X-Cinnamon"),
         kEverything,
         Spanned,
         "X-Cinnamon",
         {"gsettings set org.cinnamon.desktop.background picture-uri "
          "'file:///opt/mivo/data/mivo.bmp' ; gsettings set org.cinnamon.desktop.background "
          "picture-options 'spanned'"}},
        {"MATE",
         X11("MATE"),
         kEverything,
         Centred,
         "MATE",
         {"gsettings set org.mate.background picture-filename '/opt/mivo/data/mivo.bmp' ; "
          "gsettings set org.mate.background picture-options 'centered'"}},
        {"GNOME without gsettings", X11("GNOME"), {"feh", "gdbus"}, Centred, "GNOME", {}},
        {"Plasma 6",
         Wayland("KDE"),
         {"qdbus6", "gdbus", "plasma-apply-wallpaperimage"},
         Centred,
         "KDE",
         {kde6, kGdbusCall + "0", plasmaTool}},
        {"Plasma 5 on X11, two monitors spanned",
         X11("KDE"),
         {"qdbus", "gdbus", "plasma-apply-wallpaperimage", "feh"},
         Spanned,
         "KDE",
         {kde5, kGdbusCall + "0 ; " + kGdbusCall + "1", plasmaTool}},
        {"Plasma, every D-Bus tool",
         X11("KDE"),
         kEverything,
         Centred,
         "KDE",
         {kde6, kde5, "qdbus-qt5" + kQdbusArguments, kGdbusCall + "0", plasmaTool}},
        {"Plasma found by DESKTOP_SESSION",
         sessionOnly,
         {"gdbus"},
         Centred,
         "plasma",
         {kGdbusCall + "0"}},
        {"Xfce", X11("XFCE"), kEverything, Centred, "XFCE", {"xfconf-query -c xfce4-desktop -l"}},
        {"LXQt",
         X11("LXQt"),
         kEverything,
         Centred,
         "LXQt",
         {"pcmanfm-qt --set-wallpaper /opt/mivo/data/mivo-2.bmp --wallpaper-mode center"}},
        {"LXDE",
         X11("LXDE"),
         kEverything,
         Centred,
         "LXDE",
         {"pcmanfm --set-wallpaper=/opt/mivo/data/mivo.bmp --wallpaper-mode=center"}},
        {"LXDE, spanned",
         X11("LXDE"),
         kEverything,
         Spanned,
         "LXDE",
         {"pcmanfm --set-wallpaper=/opt/mivo/data/mivo.bmp --wallpaper-mode=screen"}},
        {"sway",
         sway,
         kEverything,
         Centred,
         "sway",
         {"swaymsg output * bg \"/opt/mivo/data/mivo.bmp\" center",
          "swaybg -m center -i /opt/mivo/data/mivo.bmp &"}},
        {"sway found by its socket",
         swayUnnamed,
         {"swaymsg"},
         Centred,
         "sway",
         {"swaymsg output * bg \"/opt/mivo/data/mivo.bmp\" center"}},
        {"Hyprland",
         Wayland("Hyprland"),
         kEverything,
         Centred,
         "Hyprland",
         {"swaybg -m center -i /opt/mivo/data/mivo.bmp &"}},
        {"an unnamed Wayland compositor never gets an X setter",
         Wayland(""),
         {"feh", "xwallpaper", "hsetroot", "nitrogen"},
         Centred,
         "Wayland",
         {}},
        {"plain X11, every setter",
         X11("i3"),
         kEverything,
         Centred,
         "i3",
         {"feh --no-fehbg --bg-center /opt/mivo/data/mivo.bmp",
          "xwallpaper --center /opt/mivo/data/mivo.bmp", "hsetroot -center /opt/mivo/data/mivo.bmp",
          "nitrogen --set-centered --save /opt/mivo/data/mivo.bmp"}},
        {"plain X11, every setter, spanned",
         X11(""),
         kEverything,
         Spanned,
         "X11",
         {"feh --no-fehbg --bg-center --no-xinerama /opt/mivo/data/mivo.bmp",
          "xwallpaper --no-randr --center /opt/mivo/data/mivo.bmp",
          "hsetroot -root -center /opt/mivo/data/mivo.bmp",
          "nitrogen --head=-1 --set-centered --save /opt/mivo/data/mivo.bmp"}},
        {"plain X11 with xwallpaper only",
         X11(""),
         {"xwallpaper"},
         Centred,
         "X11",
         {"xwallpaper --center /opt/mivo/data/mivo.bmp"}},
        {"plain X11 with hsetroot only",
         X11(""),
         {"hsetroot"},
         Centred,
         "X11",
         {"hsetroot -center /opt/mivo/data/mivo.bmp"}},
        {"plain X11 with nitrogen only",
         X11(""),
         {"nitrogen"},
         Centred,
         "X11",
         {"nitrogen --set-centered --save /opt/mivo/data/mivo.bmp"}},
        {"plain X11 with no setter", X11(""), {"gsettings", "swaybg"}, Centred, "X11", {}},
        {"no display at all", noSession, kEverything, Centred, "", {}},
    };
}

// Runs each row through the chooser with a made-up set of installed programs, so the result does
// not depend on the machine the test runs on.
TEST(WallpaperRoutes, EveryDesktopGetsItsOwnRoutesInOrder) {
    for (const auto& row : RouteCases()) {
        SCOPED_TRACE(row.what);
        // The set holds std::string with the default comparison, which cannot look up a
        // string_view, hence the temporary string.
        const auto onPath = [&row](std::string_view program) {
            return row.installed.contains(std::string(program));
        };
        // Spanned rows pretend to have two screens, which is what makes the Plasma 5 row expect
        // two gdbus calls.
        const int screens = row.fit == WallpaperFit::Spanned ? 2 : 1;
        const WallpaperPlan plan =
            ChooseWallpaperRoutes(row.session, onPath, {kPicture, kAlternate, row.fit, screens});
        EXPECT_EQ(plan.desktop, row.desktop);
        // Comparing whole lists checks the number of routes and their order as well as their text;
        // the order counts because the routes are alternatives, listed by preference.
        std::vector<std::string> rendered;
        for (const auto& route : plan.routes) rendered.push_back(Rendered(route));
        EXPECT_EQ(rendered, row.routes);
        // A route must be named after the program its first command starts, and that name must be
        // among the plan's candidates. This relies on a route having at least one command.
        for (const auto& route : plan.routes) {
            EXPECT_EQ(route.program, route.commands.front().arguments.front());
            EXPECT_TRUE(std::find(plan.programs.begin(), plan.programs.end(), route.program) !=
                        plan.programs.end());
        }
    }
}

// With nothing installed the routes are empty, yet the candidates must still be listed, in the
// order they would be tried, so that a message can tell the user which programs would have served.
TEST(WallpaperRoutes, ProgramsNameEveryCandidateForTheMessage) {
    const auto none = [](std::string_view) { return false; };
    const WallpaperRequest request{kPicture, kAlternate, WallpaperFit::Centred, 1};
    EXPECT_EQ(ChooseWallpaperRoutes(X11("KDE"), none, request).programs,
              (std::vector<std::string>{"qdbus6", "qdbus", "qdbus-qt5", "gdbus",
                                        "plasma-apply-wallpaperimage"}));
    EXPECT_EQ(ChooseWallpaperRoutes(X11(""), none, request).programs,
              (std::vector<std::string>{"feh", "xwallpaper", "hsetroot", "nitrogen"}));
    EXPECT_TRUE(ChooseWallpaperRoutes(X11(""), none, request).routes.empty());
}

TEST(WallpaperRoutes, PathsAreQuotedForEachReader) {
    // One path with an apostrophe, a space, double quotes and non-ASCII letters, so that each
    // reader's own special characters occur in it.
    const std::filesystem::path odd = PathFromUtf8("/home/o'neil/网吧 \"1\"/mivo.bmp");
    const auto all = [](std::string_view) { return true; };
    // Both names are the same path, so the checks hold whichever of the two a desktop is given.
    const WallpaperRequest request{odd, odd, WallpaperFit::Centred, 1};
    const auto mate = ChooseWallpaperRoutes(X11("MATE"), all, request);
    // Inside GVariant's single quotes the apostrophe needs a backslash, while double quotes and
    // UTF-8 letters stay as they are.
    EXPECT_EQ(mate.routes.at(0).commands.at(0).arguments.back(),
              "'/home/o\\'neil/网吧 \"1\"/mivo.bmp'");
    const auto gnome = ChooseWallpaperRoutes(X11("GNOME"), all, request);
    // In a URI the apostrophe becomes %27, the space %20 and the double quote %22, and each
    // Chinese letter becomes three escapes, one per UTF-8 byte. No apostrophe is left to clash
    // with the quotes around it.
    EXPECT_EQ(gnome.routes.at(0).commands.at(0).arguments.back(),
              "'file:///home/o%27neil/%E7%BD%91%E5%90%A7%20%221%22/mivo.bmp'");
    const auto sway = ChooseWallpaperRoutes(Wayland("sway"), all, request);
    // Index 4 is the path, after swaymsg, output, * and bg. Sway's argument is in double quotes,
    // so here the inner double quotes are escaped and the apostrophe is not.
    EXPECT_EQ(sway.routes.at(0).commands.at(0).arguments.at(4),
              "\"/home/o'neil/网吧 \\\"1\\\"/mivo.bmp\"");
    // Root-window setters take the path as an argument of its own: no quoting.
    const auto x11 = ChooseWallpaperRoutes(X11(""), all, request);
    EXPECT_EQ(x11.routes.at(0).commands.at(0).arguments.back(), "/home/o'neil/网吧 \"1\"/mivo.bmp");
}

// The inputs are the text of the property listing, the connected outputs and the number of
// workspaces; any of them may be empty or zero.
struct XfceCase {
    std::string what;
    std::string propertyList;
    std::vector<std::string> outputs;
    int workspaces;
    WallpaperFit fit;
    std::vector<std::string> properties;  // "<property>=<value>", in order
};

// Reduces each command to the property and value it sets, and checks the fixed parts on the way,
// so the table below needs to state only what varies.
std::vector<std::string> Properties(const std::vector<HelperCommand>& commands) {
    std::vector<std::string> properties;
    for (const auto& command : commands) {
        const auto& a = command.arguments;
        // xfconf-query -c xfce4-desktop -p P -n -t TYPE -s VALUE
        EXPECT_EQ(a.size(), 10u);
        // EXPECT_EQ does not stop the test, so a command of another length is skipped before the
        // indexes below could run past its end.
        if (a.size() != 10u) continue;
        EXPECT_EQ(a[0], "xfconf-query");
        EXPECT_EQ(a[2], "xfce4-desktop");
        EXPECT_EQ(a[5], "-n") << "created when missing";
        // The type must match the property: a path is written as a string, image-style as an int.
        EXPECT_EQ(a[7], a[4].ends_with("last-image") ? "string" : "int");
        properties.push_back(a[4] + "=" + a[9]);
    }
    return properties;
}

TEST(WallpaperRoutes, XfceBackdropsForEveryMonitorAndWorkspace) {
    const std::string hdmi = "/backdrop/screen0/monitorHDMI-1/workspace";
    const std::string vnc = "/backdrop/screen0/monitorVNC-0/workspace";
    const std::string pic = "=/opt/mivo/data/mivo.bmp";
    // In the second row the count says one workspace, but the listing mentions workspace1, so
    // VNC-0 is expected to get workspaces 0 and 1. The values after the names are ignored: style 5
    // is replaced by 6, the spanned style, where centred is 1. In the third row only last-image
    // exists, and image-style is set beside it all the same.
    const std::vector<XfceCase> cases = {
        {"a fresh account: the connected output, every workspace",
         "",
         {"VNC-0"},
         2,
         WallpaperFit::Centred,
         {vnc + "0/last-image" + pic, vnc + "0/image-style=1", vnc + "1/last-image" + pic,
          vnc + "1/image-style=1"}},
        {"existing properties, also of a monitor no longer connected, and -v values",
         hdmi + "0/last-image  /usr/share/backgrounds/xfce/xfce-blue.jpg\n" + hdmi +
             "0/image-style  5\n" + hdmi + "1/last-image  /tmp/old.png\n" +
             "/backdrop/screen0/monitorHDMI-1/workspace1/color-style  0\n" +
             "/backdrop/single-workspace-mode  true\n",
         {"VNC-0"},
         1,
         WallpaperFit::Spanned,
         {hdmi + "0/last-image" + pic, hdmi + "0/image-style=6", hdmi + "1/last-image" + pic,
          hdmi + "1/image-style=6", vnc + "0/last-image" + pic, vnc + "0/image-style=6",
          vnc + "1/last-image" + pic, vnc + "1/image-style=6"}},
        {"no display: only what exists",
         hdmi + "0/last-image\n",
         {},
         0,
         WallpaperFit::Centred,
         {hdmi + "0/last-image" + pic, hdmi + "0/image-style=1"}},
        {"nothing known: nothing to set", "", {}, 4, WallpaperFit::Centred, {}},
        {"malformed names are not backdrops",
         "/backdrop/screen0/last-image\n/backdrop/screen0/monitorX/workspaceA/last-image\n"
         "/backdrop/screen0/monitorX/workspace-1/last-image\n/other/screen0/m/workspace0/"
         "last-image",
         {},
         1,
         WallpaperFit::Centred,
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Properties(XfceBackdropCommands(row.propertyList, row.outputs, row.workspaces,
                                                  kPicture, row.fit)),
                  row.properties);
    }
}

// Plasma's read-back: a line per desktop, in the forms Plasma keeps a picture in; only a picture
// that is plainly another one means "not applied", anything not understood is said as such.
TEST(WallpaperRoutes, PlasmaReadBackIsJudgedOnlyWhereItIsUnderstood) {
    using enum ReadBackVerdict::Kind;
    const auto all = [](std::string_view) { return true; };
    const std::filesystem::path odd = PathFromUtf8("/home/网吧/mivo 2%.bmp");
    // Plasma is given the alternate name, so the odd path goes there and is the one the answers
    // are judged against; kPicture plays no part in the verdicts.
    const auto plan =
        ChooseWallpaperRoutes(X11("KDE"), all, {kPicture, odd, WallpaperFit::Centred, 1});
    // An assertion that ends the test, because front() on an empty list is undefined.
    ASSERT_EQ(plan.routes.at(0).readBacks.size(), 1u);
    const ReadBack& readBack = plan.routes.at(0).readBacks.front();
    EXPECT_EQ(readBack.command.arguments.front(), "qdbus6");
    EXPECT_EQ(readBack.form, ReadBackForm::PlasmaDesktops);

    // The file name "mivo 2%.bmp" becomes "mivo%202%25.bmp": the space turns into %20 and the
    // percent sign itself into %25.
    const std::string ours = "file:///home/%E7%BD%91%E5%90%A7/mivo%202%25.bmp";
    struct Case {
        const char* what;
        std::string output;
        ReadBackVerdict verdict;
    };
    // A line counts when it has three tab-separated fields starting with "wallpaper"; other output
    // is passed over, and a trailing carriage return is dropped. One desktop with another picture
    // outweighs one with ours. An empty third field means no picture, but a missing one is
    // unreadable. In the decoded URL, "%.b" is no valid escape and must be taken literally.
    const std::vector<Case> cases = {
        {"our file URL, encoded as it was written",
         "wallpaper\torg.kde.image\t" + ours + "\n\n",
         {Ours}},
        {"our file URL, decoded",
         "wallpaper\torg.kde.image\tfile:///home/网吧/mivo 2%.bmp\n",
         {Ours}},
        {"our path", "wallpaper\torg.kde.image\t/home/网吧/mivo 2%.bmp\n", {Ours}},
        {"two desktops, with the shell's own messages around them",
         "Activity 1\nwallpaper\torg.kde.image\t" + ours + "\r\nwallpaper\torg.kde.image\t" + ours +
             "\nTypeError: nothing\n",
         {Ours}},
        {"another file on one desktop",
         "wallpaper\torg.kde.image\t" + ours + "\nwallpaper\torg.kde.image\tfile:///tmp/x.png\n",
         {Another, "file:///tmp/x.png"}},
        {"the picture before, under its other name",
         "wallpaper\torg.kde.image\tfile:///home/%E7%BD%91%E5%90%A7/mivo%201%25.bmp\n",
         {Another, "file:///home/%E7%BD%91%E5%90%A7/mivo%201%25.bmp"}},
        {"another path",
         "wallpaper\torg.kde.image\t/usr/share/wallpapers/a.png\n",
         {Another, "/usr/share/wallpapers/a.png"}},
        {"no picture", "wallpaper\torg.kde.image\t\n", {Another, "nothing"}},
        {"another wallpaper plugin",
         "wallpaper\torg.kde.color\t" + ours + "\n",
         {Another, "the wallpaper plugin org.kde.color"}},
        {"nothing at all", "", {Unreadable, "Plasma named no desktop"}},
        {"no line of ours", "[object Object]\n", {Unreadable, "Plasma named no desktop"}},
        {"a value that is neither URL nor path",
         "wallpaper\torg.kde.image\tundefined\n",
         {Unreadable, "an answer not understood: undefined"}},
        {"a URL with a host",
         "wallpaper\torg.kde.image\tfile://server/x.bmp\n",
         {Unreadable, "a file URL with a host: file://server/x.bmp"}},
        {"a line cut short",
         "wallpaper\torg.kde.image\n",
         {Unreadable, "an answer not understood: wallpaper\torg.kde.image"}},
    };
    // The judge works on text alone, so no Plasma is needed. The detail is compared too, since it
    // carries the answer as Plasma gave it, still encoded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadBackVerdict verdict = JudgeReadBack(readBack, c.output);
        EXPECT_EQ(verdict.kind, c.verdict.kind);
        EXPECT_EQ(verdict.detail, c.verdict.detail);
    }
}

}  // namespace
}  // namespace mivo::platform
