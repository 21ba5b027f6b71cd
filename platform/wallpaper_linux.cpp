#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "platform/spawn_linux.hpp"
#include "platform/wallpaper.hpp"

namespace mivo::platform {
namespace {

// Runs a helper program found on PATH, without a shell, with its output captured. Nothing when it
// could not be started or did not exit with 0.
std::optional<std::string> RunHelper(const std::vector<std::string>& command) {
    SpawnOptions options;
    options.captureOutput = true;
    options.quiet = true;
    SpawnResult result = RunChild(command, options);
    if (!result.ExitedWithZero()) return std::nullopt;
    return std::move(result.output);
}

bool Run(const std::vector<std::string>& command) { return RunHelper(command).has_value(); }

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// XDG_CURRENT_DESKTOP is a colon-separated list such as "ubuntu:GNOME".
bool DesktopIs(std::string_view name) {
    const std::string desktops = ":" + AsciiLower(Environment("XDG_CURRENT_DESKTOP")) + ":";
    return desktops.find(":" + AsciiLower(name) + ":") != std::string::npos;
}

std::string FileUri(const std::filesystem::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : std::filesystem::absolute(file).string()) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// A GVariant string literal; the percent-encoded URI holds no quote or backslash.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool SetThroughGsettings(const std::string& schema, const std::vector<std::string>& uriKeys,
                         const std::string& uri) {
    if (!Run({"gsettings", "set", schema, uriKeys.front(), Quoted(uri)})) return false;
    // The dark-style key exists only on newer desktops; its absence is no failure.
    for (std::size_t i = 1; i < uriKeys.size(); ++i) {
        Run({"gsettings", "set", schema, uriKeys[i], Quoted(uri)});
    }
    Run({"gsettings", "set", schema, "picture-options", "'centered'"});
    return true;
}

bool SetOnGnomeFamily(const std::filesystem::path& file) {
    if (DesktopIs("cinnamon") || DesktopIs("x-cinnamon")) {
        return SetThroughGsettings("org.cinnamon.desktop.background", {"picture-uri"},
                                   FileUri(file));
    }
    if (DesktopIs("mate")) {
        return SetThroughGsettings("org.mate.background", {"picture-filename"},
                                   std::filesystem::absolute(file).string());
    }
    for (const char* desktop : {"gnome", "unity", "budgie", "budgie-desktop", "pantheon",
                                "gnome-flashback", "ubuntu", "pop"}) {
        if (DesktopIs(desktop)) {
            return SetThroughGsettings("org.gnome.desktop.background",
                                       {"picture-uri", "picture-uri-dark"}, FileUri(file));
        }
    }
    return false;
}

// Plasma's desktop scripting: every desktop gets the image plugin with the picture, centred
// (fill mode 6).
bool SetOnPlasma(const std::filesystem::path& file) {
    if (!DesktopIs("kde")) return false;
    const std::string script =
        "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i];"
        " d.wallpaperPlugin = 'org.kde.image';"
        " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
        " d.writeConfig('Image', '" +
        FileUri(file) + "'); d.writeConfig('FillMode', 6); }";
    for (const char* qdbus : {"qdbus", "qdbus6", "qdbus-qt5"}) {
        if (Run({qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                 script})) {
            return true;
        }
    }
    return Run({"plasma-apply-wallpaperimage", std::filesystem::absolute(file).string()});
}

// Xfce keeps one "last-image" property per monitor and workspace; each gets the picture, and its
// sibling "image-style" 1, centred.
bool SetOnXfce(const std::filesystem::path& file) {
    if (!DesktopIs("xfce")) return false;
    const auto properties = RunHelper({"xfconf-query", "-c", "xfce4-desktop", "-l"});
    if (!properties) return false;
    bool applied = false;
    std::string_view rest = *properties;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string property(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!property.ends_with("/last-image")) continue;
        const std::string base =
            property.substr(0, property.size() - std::string("last-image").size());
        applied |= Run({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s",
                        std::filesystem::absolute(file).string()});
        Run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "image-style", "-s", "1"});
    }
    return applied;
}

bool SetOnRootWindow(const std::filesystem::path& file) {
    if (Environment("DISPLAY").empty()) return false;
    const std::string path = std::filesystem::absolute(file).string();
    return Run({"feh", "--no-fehbg", "--bg-center", path}) || Run({"xwallpaper", "--center", path});
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The EWMH request that a window manager answers by showing the desktop.
void RequestShowingDesktop() {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return;
    const Window root = DefaultRootWindow(display.get());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = XInternAtom(display.get(), "_NET_SHOWING_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    XSendEvent(display.get(), root, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display.get());
}

}  // namespace

bool SetDesktopWallpaper(const std::filesystem::path& fileName, int /*style: always centred*/,
                         bool noMinimize, WallpaperFit /*fit: always centred for now*/) {
    const bool accepted = SetOnGnomeFamily(fileName) || SetOnPlasma(fileName) ||
                          SetOnXfce(fileName) || SetOnRootWindow(fileName);
    if (!noMinimize) RequestShowingDesktop();
    return accepted;
}

}  // namespace mivo::platform
