#include "platform/wallpaper.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "platform/spawn_linux.hpp"
#include "platform/wallpaper_routes.hpp"
#include "platform/x_display_linux.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace mivo::platform {
namespace {

using namespace std::chrono_literals;

// A desktop helper that has not answered by then is taken as failed, so a hung D-Bus service can
// not hold the logon up.
constexpr std::chrono::milliseconds kHelperTimeLimit = 10s;
// A background client (swaybg) that is still running after this has taken the picture.
constexpr std::chrono::milliseconds kDetachedStartCheck = 500ms;

struct HelperOutcome {
    bool succeeded = false;
    std::string output;   // standard output
    std::string failure;  // why not, for the user: "exit code 1", "no answer within 10 s", ...
};

std::string FailureText(const SpawnResult& result) {
    switch (result.outcome) {
        case SpawnResult::Outcome::NotStarted:
            return "could not be started";
        case SpawnResult::Outcome::Exited:
            return "exit code " + std::to_string(result.exitCode);
        case SpawnResult::Outcome::Killed:
            return "ended by a signal";
        case SpawnResult::Outcome::TimedOut:
            return "no answer within 10 s";
    }
    return {};
}

// Runs a helper program found on PATH, without a shell and within the time limit; its output is
// collected (which also keeps its chatter off ours) and its standard error dropped.
HelperOutcome RunHelper(const HelperCommand& command) {
    if (command.detached) {
        if (StartDetached(command.arguments, kDetachedStartCheck)) return {true, {}, {}};
        return {false, {}, "ended at once"};
    }
    SpawnOptions options;
    options.captureOutput = true;
    options.quiet = true;
    options.timeLimit = kHelperTimeLimit;
    SpawnResult result = RunChild(command.arguments, options);
    if (result.ExitedWithZero()) return {true, std::move(result.output), {}};
    return {false, {}, FailureText(result)};
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

SessionEnvironment SessionFromEnvironment() {
    return {Environment("XDG_CURRENT_DESKTOP"),
            Environment("DESKTOP_SESSION"),
            Environment("XDG_SESSION_TYPE"),
            Environment("WAYLAND_DISPLAY"),
            Environment("DISPLAY"),
            Environment("SWAYSOCK")};
}

struct ResourcesFreer {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputInfoFreer {
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
struct XFreer {
    void operator()(unsigned char* data) const { XFree(data); }
};

// The names RandR gives the connected outputs ("HDMI-1", "eDP-1"), as Xfce names its monitors.
std::vector<std::string> ConnectedOutputs(Display* display) {
    std::vector<std::string> names;
    int eventBase = 0;
    int errorBase = 0;
    if (display == nullptr || !XRRQueryExtension(display, &eventBase, &errorBase)) return names;
    const std::unique_ptr<XRRScreenResources, ResourcesFreer> resources(
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display)));
    if (!resources) return names;
    for (int i = 0; i < resources->noutput; ++i) {
        const std::unique_ptr<XRROutputInfo, OutputInfoFreer> output(
            XRRGetOutputInfo(display, resources.get(), resources->outputs[i]));
        if (output && output->connection == RR_Connected) {
            names.emplace_back(output->name, static_cast<std::size_t>(output->nameLen));
        }
    }
    return names;
}

// The window manager's number of workspaces (_NET_NUMBER_OF_DESKTOPS); 1 when it gives none.
int WorkspaceCount(Display* display) {
    if (display == nullptr) return 1;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    const Atom property = XInternAtom(display, "_NET_NUMBER_OF_DESKTOPS", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_CARDINAL,
                           &type, &format, &items, &after, &raw) != Success) {
        return 1;
    }
    const std::unique_ptr<unsigned char, XFreer> data(raw);
    if (!data || type != XA_CARDINAL || format != 32 || items != 1) return 1;
    const long count = *reinterpret_cast<const long*>(data.get());
    return count > 0 && count < 64 ? static_cast<int>(count) : 1;
}

// The EWMH request that a window manager answers by showing the desktop.
void RequestShowingDesktop(Display* display) {
    if (display == nullptr) return;
    const Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = XInternAtom(display, "_NET_SHOWING_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Plasma and LXQt keep a wallpaper by its path and reload it only when the path changes, so they
// are handed a second name of the bitmap, "<stem>-1" and "<stem>-2" in turn: a hard link (a copy
// where links fail). The name the desktop shows stays until a run has handed it the other one.
class AlternatePicture {
  public:
    explicit AlternatePicture(const std::filesystem::path& picture) : picture_(picture) {
        const auto first = Named(picture, 1);
        const auto second = Named(picture, 2);
        std::error_code error;
        const bool firstInUse = std::filesystem::exists(first, error);
        next_ = firstInUse ? second : first;
        previous_ = firstInUse ? first : second;
    }
    ~AlternatePicture() {
        std::error_code error;
        if (kept_) {
            std::filesystem::remove(previous_, error);
        } else if (created_) {
            std::filesystem::remove(next_, error);
        }
    }
    AlternatePicture(const AlternatePicture&) = delete;
    AlternatePicture& operator=(const AlternatePicture&) = delete;

    const std::filesystem::path& Path() const { return next_; }

    bool Create() {
        if (created_) return true;
        std::error_code error;
        std::filesystem::remove(next_, error);
        std::filesystem::create_hard_link(picture_, next_, error);
        if (error) std::filesystem::copy_file(picture_, next_, error);
        created_ = !error;
        return created_;
    }
    // The desktop now shows this name: the other one can go.
    void Keep() { kept_ = true; }

  private:
    static std::filesystem::path Named(const std::filesystem::path& picture, int number) {
        auto name = picture.stem();
        name += "-" + std::to_string(number);
        name += picture.extension();
        return picture.parent_path() / name;
    }

    std::filesystem::path picture_;
    std::filesystem::path next_;
    std::filesystem::path previous_;
    bool created_ = false;
    bool kept_ = false;
};

// Runs the routes of a plan in order until one applies the picture.
class RouteRunner {
  public:
    RouteRunner(Display* display, const WallpaperRequest& request, std::vector<std::string> outputs,
                AlternatePicture& alternate)
        : display_(display),
          request_(request),
          outputs_(std::move(outputs)),
          alternate_(alternate) {}

    struct Outcome {
        const WallpaperRoute* applied = nullptr;  // the route that applied the picture
        std::vector<std::string> failures;        // why each one before it failed
        std::string notReadBack;  // why the desktop could not confirm it, when it could not
    };

    Outcome RunUntilApplied(const std::vector<WallpaperRoute>& routes) const {
        Outcome outcome;
        for (const auto& route : routes) {
            const RouteOutcome tried = route.usesAlternatePicture && !alternate_.Create()
                                           ? RouteOutcome{"no second name for the picture", {}}
                                           : Run(route);
            if (tried.failure.empty()) {
                if (route.usesAlternatePicture) alternate_.Keep();
                outcome.applied = &route;
                outcome.notReadBack = tried.notReadBack;
                return outcome;
            }
            outcome.failures.push_back(route.program + " (" + tried.failure + ")");
        }
        return outcome;
    }

  private:
    struct RouteOutcome {
        std::string failure;      // empty when the route applied the picture, else why not
        std::string notReadBack;  // applied, but the desktop's answer could not confirm it
    };

    RouteOutcome Run(const WallpaperRoute& route) const {
        std::vector<HelperCommand> commands = route.commands;
        std::vector<ReadBack> readBacks = route.readBacks;
        if (route.xfceBackdrops) {
            const HelperOutcome list = RunHelper(route.commands.front());
            if (!list.succeeded) return {list.failure, {}};
            commands = XfceBackdropCommands(list.output, outputs_, WorkspaceCount(display_),
                                            request_.picture, request_.fit);
            if (commands.empty()) return {"no monitor found", {}};
            readBacks = XfceReadBacks(commands, request_.picture);
        }
        for (const auto& command : commands) {
            const HelperOutcome outcome = RunHelper(command);
            if (!outcome.succeeded && !command.optional) return {outcome.failure, {}};
        }
        // A setter that answers well but keeps another value (a read-only key, a daemon that
        // went away) has not applied it.
        RouteOutcome applied;
        for (const auto& readBack : readBacks) {
            const HelperOutcome outcome = RunHelper(readBack.command);
            // Plasma's answer is taken only where it is understood (see ReadBackForm).
            const bool unreadLeavesItApplied = readBack.form == ReadBackForm::PlasmaDesktops;
            if (!outcome.succeeded) {
                if (!unreadLeavesItApplied) return {"reading it back: " + outcome.failure, {}};
                applied.notReadBack = outcome.failure;
                continue;
            }
            const ReadBackVerdict verdict = JudgeReadBack(readBack, outcome.output);
            switch (verdict.kind) {
                case ReadBackVerdict::Kind::Ours:
                    break;
                case ReadBackVerdict::Kind::Another:
                    return {"reads back " + verdict.detail, {}};
                case ReadBackVerdict::Kind::Unreadable:
                    if (!unreadLeavesItApplied) return {"reading it back: " + verdict.detail, {}};
                    applied.notReadBack = verdict.detail;
                    break;
            }
        }
        return applied;
    }

    Display* display_;
    const WallpaperRequest& request_;
    std::vector<std::string> outputs_;
    AlternatePicture& alternate_;
};

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string NotSetMessage(const std::filesystem::path& picture, const std::string& reason) {
    return "The wallpaper was saved to " + PathToUtf8(picture) +
           " but could not be set on this desktop: " + reason;
}

}  // namespace

WallpaperResult SetWallpaper(const std::filesystem::path& fileName, WallpaperFit fit) {
    const SessionEnvironment session = SessionFromEnvironment();
    // Without any display there is no desktop to set: the saved file is the whole result.
    if (!HasGraphicalSession(session)) return {.outcome = WallpaperOutcome::NoDesktop};

    const std::filesystem::path picture = std::filesystem::absolute(fileName);
    const XDisplay display;
    AlternatePicture alternate(picture);
    const auto outputs = ConnectedOutputs(display.get());
    const WallpaperRequest request{picture, alternate.Path(), fit,
                                   std::max(1, static_cast<int>(outputs.size()))};
    const WallpaperPlan plan = ChooseWallpaperRoutes(session, IsOnPath, request);
    const auto outcome =
        RouteRunner(display.get(), request, outputs, alternate).RunUntilApplied(plan.routes);
    if (plan.routes.empty()) {
        return {.outcome = WallpaperOutcome::Refused,
                .message =
                    NotSetMessage(picture, "none of the programs that set it on " + plan.desktop +
                                               " is installed (" + Joined(plan.programs) + ")")};
    }
    if (!outcome.applied) {
        return {.outcome = WallpaperOutcome::Refused,
                .message = NotSetMessage(picture,
                                         Joined(outcome.failures) + " failed on " + plan.desktop)};
    }
    return {.route = outcome.applied->program,
            .secondTry = !outcome.failures.empty(),
            .notReadBack = outcome.notReadBack};
}

void ShowDesktop() {
    if (!HasGraphicalSession(SessionFromEnvironment())) return;
    const XDisplay display;
    RequestShowingDesktop(display.get());
}

}  // namespace mivo::platform

namespace mivo::platform {

// The Linux desktops span a picture themselves.
bool SpannedWallpaperIsTiled() { return false; }

// The desktops' setter programs replace whatever the desktop showed; what they show later is
// theirs.
std::optional<std::string> BackgroundThatReplacesTheWallpaper() { return std::nullopt; }

}  // namespace mivo::platform
