#include "platform/wallpaper_routes.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/text.hpp"

namespace mivo::platform {
namespace {

// Desktops that draw their own background, each with its own way to set it; Other paints the
// root window (X11) or runs a background client (Wayland).
enum class Desktop { GnomeKeys, Cinnamon, Mate, Plasma, Xfce, Lxqt, Lxde, Sway, Other };

struct DesktopName {
    std::string_view prefix;
    Desktop desktop;
};

// Matched against the start of each lower-cased name, so "gnome-xorg", "plasmawayland",
// "budgie-desktop" or "lxde-pi" from DESKTOP_SESSION find their desktop too. Budgie, Pantheon
// and Unity read GNOME's background keys.
constexpr DesktopName kDesktopNames[] = {
    {"gnome", Desktop::GnomeKeys},     {"ubuntu", Desktop::GnomeKeys},
    {"unity", Desktop::GnomeKeys},     {"budgie", Desktop::GnomeKeys},
    {"pantheon", Desktop::GnomeKeys},  {"pop", Desktop::GnomeKeys},
    {"x-cinnamon", Desktop::Cinnamon}, {"cinnamon", Desktop::Cinnamon},
    {"mate", Desktop::Mate},           {"kde", Desktop::Plasma},
    {"plasma", Desktop::Plasma},       {"xfce", Desktop::Xfce},
    {"xubuntu", Desktop::Xfce},        {"lxqt", Desktop::Lxqt},
    {"lxde", Desktop::Lxde},           {"sway", Desktop::Sway},
};

struct SessionDesktop {
    Desktop desktop = Desktop::Other;
    std::string name;  // as the session names it
};

std::vector<std::string> DesktopNames(const SessionEnvironment& session) {
    std::vector<std::string> names;
    std::string_view rest = session.currentDesktop;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (colon != 0) names.emplace_back(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    if (names.empty() && !session.desktopSession.empty()) {
        // Display managers may give the session file's path.
        const auto slash = session.desktopSession.find_last_of('/');
        names.push_back(slash == std::string::npos ? session.desktopSession
                                                   : session.desktopSession.substr(slash + 1));
    }
    return names;
}

SessionDesktop FindDesktop(const SessionEnvironment& session) {
    const auto names = DesktopNames(session);
    for (const auto& name : names) {
        const std::string lower = AsciiLower(name);
        for (const auto& known : kDesktopNames) {
            if (lower.starts_with(known.prefix)) return {known.desktop, name};
        }
    }
    if (!session.swaySocket.empty()) return {Desktop::Sway, "sway"};
    return {Desktop::Other, names.empty() ? std::string() : names.front()};
}

bool IsWayland(const SessionEnvironment& session) {
    return AsciiLower(session.sessionType) == "wayland" || !session.waylandDisplay.empty() ||
           !session.swaySocket.empty();
}

// The text between two quote characters, the quote and the backslash escaped by a backslash: a
// GVariant string literal ('), as gsettings and gdbus parse values, or a quoted argument of a
// sway command ("), which swaymsg sends as one line.
std::string Quoted(std::string_view text, char quote) {
    std::string quoted(1, quote);
    for (const char c : text) {
        if (c == quote || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + quote;
}

std::string GVariantText(std::string_view text) { return Quoted(text, '\''); }

// Routes are built for every candidate program; those not on PATH are dropped at the end.
class RouteList {
  public:
    void Add(WallpaperRoute route) { routes_.push_back(std::move(route)); }

    WallpaperPlan Plan(std::string desktop, const ProgramFinder& onPath) && {
        WallpaperPlan plan{std::move(desktop), {}, {}};
        for (auto& route : routes_) {
            if (std::find(plan.programs.begin(), plan.programs.end(), route.program) ==
                plan.programs.end()) {
                plan.programs.push_back(route.program);
            }
            if (onPath(route.program)) plan.routes.push_back(std::move(route));
        }
        return plan;
    }

  private:
    std::vector<WallpaperRoute> routes_;
};

HelperCommand Run(std::vector<std::string> arguments) { return {std::move(arguments)}; }

// gsettings prints a string in single quotes, or in double quotes when it holds a single quote.
ReadBack GsettingsReadBack(const std::string& schema, const std::string& key,
                           std::string_view value) {
    return {Run({"gsettings", "get", schema, key}), {GVariantText(value), Quoted(value, '"')}};
}

void AddGsettingsRoute(RouteList& routes, Desktop desktop, const WallpaperRequest& request) {
    const std::string options = request.fit == WallpaperFit::Spanned ? "'spanned'" : "'centered'";
    const std::string uri = GVariantText(FileUri(request.picture));
    std::vector<HelperCommand> commands;
    std::vector<ReadBack> readBacks;
    if (desktop == Desktop::Mate) {
        const std::string schema = "org.mate.background";
        commands.push_back(Run({"gsettings", "set", schema, "picture-filename",
                                GVariantText(PathToUtf8(request.picture))}));
        commands.push_back(Run({"gsettings", "set", schema, "picture-options", options}));
        readBacks.push_back(
            GsettingsReadBack(schema, "picture-filename", PathToUtf8(request.picture)));
    } else {
        const std::string schema = desktop == Desktop::Cinnamon ? "org.cinnamon.desktop.background"
                                                                : "org.gnome.desktop.background";
        commands.push_back(Run({"gsettings", "set", schema, "picture-uri", uri}));
        if (desktop == Desktop::GnomeKeys) {
            // The dark style's picture: GNOME 42 and later only.
            commands.push_back({.arguments = {"gsettings", "set", schema, "picture-uri-dark", uri},
                                .optional = true});
        }
        commands.push_back(Run({"gsettings", "set", schema, "picture-options", options}));
        readBacks.push_back(GsettingsReadBack(schema, "picture-uri", FileUri(request.picture)));
    }
    routes.Add({.program = "gsettings",
                .commands = std::move(commands),
                .readBacks = std::move(readBacks)});
}

// Plasma has no mode that spans monitors; every screen gets the picture centred (fill mode 6,
// "pad"), which shows the part of a spanning picture around its middle.
constexpr int kPlasmaCentredFillMode = 6;

void AddPlasmaRoutes(RouteList& routes, const WallpaperRequest& request) {
    const std::string uri = FileUri(request.alternatePicture);
    const std::string fillMode = std::to_string(kPlasmaCentredFillMode);
    // Desktop scripting reaches every desktop of every activity; Plasma refuses it when the
    // widgets are locked.
    const std::string script =
        "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i];"
        " d.wallpaperPlugin = 'org.kde.image';"
        " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
        " d.writeConfig('Image', '" +
        uri + "'); d.writeConfig('FillMode', " + fillMode + "); }";
    for (const char* qdbus : {"qdbus6", "qdbus", "qdbus-qt5"}) {
        const auto evaluate = [qdbus](std::string text) {
            return Run({qdbus, "org.kde.plasmashell", "/PlasmaShell",
                        "org.kde.PlasmaShell.evaluateScript", std::move(text)});
        };
        routes.Add({.program = qdbus,
                    .commands = {evaluate(script)},
                    .readBacks = {{.command = evaluate(PlasmaReadBackScript()),
                                   .expected = {PathToUtf8(request.alternatePicture)},
                                   .form = ReadBackForm::PlasmaDesktops}},
                    .usesAlternatePicture = true});
    }
    // The shell's own setWallpaper call (Plasma 5.25 and later) takes a{sv}, which only gdbus can
    // write on a command line; Plasma takes it with the widgets locked too. It is made per screen.
    WallpaperRoute perScreen{.program = "gdbus", .commands = {}, .usesAlternatePicture = true};
    const std::string parameters =
        "{'Image': <" + GVariantText(uri) + ">, 'FillMode': <" + fillMode + ">}";
    for (int screen = 0; screen < std::max(request.screens, 1); ++screen) {
        perScreen.commands.push_back(
            Run({"gdbus", "call", "--session", "--dest", "org.kde.plasmashell", "--object-path",
                 "/PlasmaShell", "--method", "org.kde.PlasmaShell.setWallpaper", "'org.kde.image'",
                 parameters, std::to_string(screen)}));
    }
    routes.Add(std::move(perScreen));
    // Its --fill-mode option is newer than the tool; an older one refuses the option and the
    // route fails rather than dropping the centred mode.
    routes.Add({.program = "plasma-apply-wallpaperimage",
                .commands = {Run({"plasma-apply-wallpaperimage", "--fill-mode", "pad",
                                  PathToUtf8(request.alternatePicture)})},
                .usesAlternatePicture = true});
}

void AddRootWindowRoutes(RouteList& routes, const WallpaperRequest& request) {
    const bool span = request.fit == WallpaperFit::Spanned;
    const std::string path = PathToUtf8(request.picture);
    auto with = [span](std::vector<std::string> arguments, const char* spanOption, size_t at) {
        if (span) arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(at), spanOption);
        return Run(std::move(arguments));
    };
    routes.Add(
        {.program = "feh",
         .commands = {with({"feh", "--no-fehbg", "--bg-center", path}, "--no-xinerama", 3)}});
    routes.Add({.program = "xwallpaper",
                .commands = {with({"xwallpaper", "--center", path}, "--no-randr", 1)}});
    routes.Add(
        {.program = "hsetroot", .commands = {with({"hsetroot", "-center", path}, "-root", 1)}});
    routes.Add(
        {.program = "nitrogen",
         .commands = {with({"nitrogen", "--set-centered", "--save", path}, "--head=-1", 1)}});
}

// wlroots compositors have no mode that spans outputs either: each output gets it centred.
void AddSwaybgRoute(RouteList& routes, const WallpaperRequest& request) {
    routes.Add(
        {.program = "swaybg",
         .commands = {{.arguments = {"swaybg", "-m", "center", "-i", PathToUtf8(request.picture)},
                       .detached = true}}});
}

std::string DefaultSessionName(const SessionEnvironment& session) {
    return IsWayland(session) ? "Wayland" : "X11";
}

// "/backdrop/<screen>/<monitor>/workspace<N>/last-image": the monitor's base and N.
bool ParseBackdropProperty(std::string_view property, std::string& base, int& workspace) {
    constexpr std::string_view kPrefix = "/backdrop/";
    constexpr std::string_view kSuffix = "/last-image";
    if (!property.starts_with(kPrefix) || !property.ends_with(kSuffix)) return false;
    const std::string_view middle =
        property.substr(kPrefix.size(), property.size() - kPrefix.size() - kSuffix.size());
    const auto screenEnd = middle.find('/');
    const auto monitorEnd = middle.rfind('/');
    if (screenEnd == std::string_view::npos || monitorEnd == screenEnd) return false;
    const std::string_view workspaceName = middle.substr(monitorEnd + 1);
    constexpr std::string_view kWorkspace = "workspace";
    if (!workspaceName.starts_with(kWorkspace)) return false;
    const std::string_view number = workspaceName.substr(kWorkspace.size());
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), workspace);
    if (error != std::errc() || end != number.data() + number.size() || workspace < 0) return false;
    base = std::string(kPrefix) + std::string(middle.substr(0, monitorEnd + 1));
    return true;
}

// The text with every %XY decoded; nothing when a % is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size()) return std::nullopt;
        const auto [end, error] =
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3) return std::nullopt;
        decoded += static_cast<char>(value);
        i += 2;
    }
    return decoded;
}

constexpr std::string_view kPlasmaLinePrefix = "wallpaper\t";
constexpr std::string_view kPlasmaImagePlugin = "org.kde.image";

// One desktop's line of the Plasma read-back against the picture's path.
ReadBackVerdict JudgePlasmaDesktop(std::string_view plugin, std::string_view image,
                                   std::string_view picture) {
    using enum ReadBackVerdict::Kind;
    if (plugin != kPlasmaImagePlugin) {
        return {Another, "the wallpaper plugin " + std::string(plugin)};
    }
    if (image.empty()) return {Another, "nothing"};
    // Plasma keeps what it was handed, a file URL here, or a path where the user chose a picture
    // in its own dialog; a URL may come back with its characters decoded.
    std::string_view path = image;
    if (path.starts_with("file://")) {
        path.remove_prefix(7);
        if (!path.starts_with('/'))
            return {Unreadable, "a file URL with a host: " + std::string(image)};
        const auto decoded = PercentDecoded(path);
        if (path == picture || (decoded && *decoded == picture)) return {Ours};
        return {Another, std::string(image)};
    }
    if (!path.starts_with('/'))
        return {Unreadable, "an answer not understood: " + std::string(image)};
    if (path == picture) return {Ours};
    return {Another, std::string(image)};
}

ReadBackVerdict JudgePlasmaReadBack(std::string_view output, std::string_view picture) {
    using enum ReadBackVerdict::Kind;
    bool anyDesktop = false;
    for (const auto line : SplitLines(output)) {
        if (!line.starts_with(kPlasmaLinePrefix)) continue;  // the shell's own messages
        const std::string_view rest = line.substr(kPlasmaLinePrefix.size());
        const auto tab = rest.find('\t');
        if (tab == std::string_view::npos) {
            return {Unreadable, "an answer not understood: " + std::string(line)};
        }
        const ReadBackVerdict desktop =
            JudgePlasmaDesktop(rest.substr(0, tab), rest.substr(tab + 1), picture);
        if (desktop.kind != Ours) return desktop;
        anyDesktop = true;
    }
    if (!anyDesktop) return {Unreadable, "Plasma named no desktop"};
    return {Ours};
}

}  // namespace

std::string PlasmaReadBackScript() {
    return "var all = desktops(); var out = ''; for (var i = 0; i < all.length; i++) {"
           " var d = all[i]; d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
           " out += 'wallpaper\\t' + d.wallpaperPlugin + '\\t' + d.readConfig('Image', '') +"
           " '\\n'; } print(out);";
}

ReadBackVerdict JudgeReadBack(const ReadBack& readBack, std::string_view output) {
    using enum ReadBackVerdict::Kind;
    if (readBack.form == ReadBackForm::PlasmaDesktops) {
        return JudgePlasmaReadBack(
            output, readBack.expected.empty() ? std::string_view{} : readBack.expected.front());
    }
    const auto first = output.find_first_not_of(" \t\r\n");
    const std::string value =
        first == std::string_view::npos
            ? std::string()
            : std::string(output.substr(first, output.find_last_not_of(" \t\r\n") - first + 1));
    if (std::find(readBack.expected.begin(), readBack.expected.end(), value) !=
        readBack.expected.end()) {
        return {Ours};
    }
    return {Another, value.empty() ? std::string("nothing") : value};
}

bool HasGraphicalSession(const SessionEnvironment& session) {
    return !session.display.empty() || !session.waylandDisplay.empty();
}

std::string FileUri(const std::filesystem::path& absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : PathToUtf8(absolutePath)) {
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

WallpaperPlan ChooseWallpaperRoutes(const SessionEnvironment& session, const ProgramFinder& onPath,
                                    const WallpaperRequest& request) {
    if (!HasGraphicalSession(session)) return {};
    const SessionDesktop desktop = FindDesktop(session);
    RouteList routes;
    switch (desktop.desktop) {
        case Desktop::GnomeKeys:
        case Desktop::Cinnamon:
        case Desktop::Mate:
            AddGsettingsRoute(routes, desktop.desktop, request);
            break;
        case Desktop::Plasma:
            AddPlasmaRoutes(routes, request);
            break;
        case Desktop::Xfce:
            routes.Add({.program = "xfconf-query",
                        .commands = {Run({"xfconf-query", "-c", "xfce4-desktop", "-l"})},
                        .xfceBackdrops = true});
            break;
        case Desktop::Lxqt:
            // pcmanfm-qt has no mode that spans screens: centred on each.
            routes.Add({.program = "pcmanfm-qt",
                        .commands = {Run({"pcmanfm-qt", "--set-wallpaper",
                                          PathToUtf8(request.alternatePicture), "--wallpaper-mode",
                                          "center"})},
                        .usesAlternatePicture = true});
            break;
        case Desktop::Lxde:
            routes.Add({.program = "pcmanfm",
                        .commands = {Run(
                            {"pcmanfm", "--set-wallpaper=" + PathToUtf8(request.picture),
                             request.fit == WallpaperFit::Spanned ? "--wallpaper-mode=screen"
                                                                  : "--wallpaper-mode=center"})}});
            break;
        case Desktop::Sway:
            routes.Add({.program = "swaymsg",
                        .commands = {Run({"swaymsg", "output", "*", "bg",
                                          Quoted(PathToUtf8(request.picture), '"'), "center"})}});
            AddSwaybgRoute(routes, request);
            break;
        case Desktop::Other:
            // Under Wayland the X root window that XWayland offers is never seen.
            if (IsWayland(session)) {
                AddSwaybgRoute(routes, request);
            } else {
                AddRootWindowRoutes(routes, request);
            }
            break;
    }
    std::string name = desktop.name.empty() ? DefaultSessionName(session) : desktop.name;
    return std::move(routes).Plan(std::move(name), onPath);
}

std::vector<ReadBack> XfceReadBacks(const std::vector<HelperCommand>& commands,
                                    const std::filesystem::path& picture) {
    for (const auto& command : commands) {
        const auto& arguments = command.arguments;
        if (arguments.size() > 4 && arguments[3] == "-p" && arguments[4].ends_with("/last-image")) {
            return {{Run({"xfconf-query", "-c", "xfce4-desktop", "-p", arguments[4]}),
                     {PathToUtf8(picture)}}};
        }
    }
    return {};
}

std::vector<HelperCommand> XfceBackdropCommands(std::string_view propertyList,
                                                const std::vector<std::string>& outputs,
                                                int workspaces,
                                                const std::filesystem::path& picture,
                                                WallpaperFit fit) {
    std::vector<std::string> bases;
    auto addBase = [&bases](std::string base) {
        if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
    };
    int workspaceCount = std::max(workspaces, 1);
    for (const auto line : SplitLines(propertyList)) {
        std::string base;
        int workspace = 0;
        // -l prints names only; -l -v adds the value after blanks.
        const std::string_view property = line.substr(0, line.find_first_of(" \t"));
        if (!ParseBackdropProperty(property, base, workspace)) continue;
        addBase(std::move(base));
        workspaceCount = std::max(workspaceCount, workspace + 1);
    }
    for (const auto& output : outputs) addBase("/backdrop/screen0/monitor" + output + "/");

    // Image style 1 is centred, 6 spans all monitors.
    const std::string style = fit == WallpaperFit::Spanned ? "6" : "1";
    std::vector<HelperCommand> commands;
    for (const auto& base : bases) {
        for (int workspace = 0; workspace < workspaceCount; ++workspace) {
            const std::string prefix = base + "workspace" + std::to_string(workspace) + "/";
            commands.push_back(
                Run({"xfconf-query", "-c", "xfce4-desktop", "-p", prefix + "last-image", "-n", "-t",
                     "string", "-s", PathToUtf8(picture)}));
            commands.push_back(Run({"xfconf-query", "-c", "xfce4-desktop", "-p",
                                    prefix + "image-style", "-n", "-t", "int", "-s", style}));
        }
    }
    return commands;
}

}  // namespace mivo::platform
