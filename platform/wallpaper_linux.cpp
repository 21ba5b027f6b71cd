#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/app.hpp"
#include "common/text.hpp"
#include "platform/wallpaper.hpp"
#include "platform/wallpaper_routes.hpp"

extern char** environ;

namespace mivo::platform {
namespace {

using namespace std::chrono_literals;

// A desktop helper that has not answered by then is taken as failed, so a hung D-Bus service can
// not hold the logon up.
constexpr auto kHelperTimeLimit = 10s;
// A background client (swaybg) that is still running after this has taken the picture.
constexpr auto kDetachedStartCheck = 500ms;

struct HelperOutcome {
    bool succeeded = false;
    std::string output;   // standard output, when asked for
    std::string failure;  // why not, for the user: "exit code 1", "no answer within 10 s", ...
};

// Owns the spawn's file actions for the duration of one start.
class SpawnFileActions {
  public:
    SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "ended by signal " + std::to_string(WTERMSIG(status));
}

// Runs a helper program found on PATH, without a shell, its standard error discarded; succeeded
// when it exits with 0 within the time limit. A helper that overruns is killed.
HelperOutcome RunHelper(const HelperCommand& command, bool captureOutput) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {false, {}, "no pipe"};
    SpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return {false, {}, "could not be started"};
    }
    HelperOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + kHelperTimeLimit;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            timedOut = true;
            break;
        }
        pollfd pending{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&pending, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        outcome.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (!timedOut) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (timedOut) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return {false, {}, "no answer within 10 s"};
    }
    outcome.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcome.succeeded) outcome.failure = ExitText(status);
    return outcome;
}

// Starts a program that stays as the session's background client, in a session of its own so it
// outlives mivodesk; taken as working when it is still running shortly after.
HelperOutcome StartDetachedHelper(const HelperCommand& command) {
    SpawnFileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> argv;
    for (const auto& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, argv[0], actions.get(), &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return {false, {}, "could not be started"};
    std::this_thread::sleep_for(kDetachedStartCheck);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return {false, {}, ExitText(status)};
    return {true, {}, {}};
}

HelperOutcome RunCommand(const HelperCommand& command) {
    return command.detached ? StartDetachedHelper(command) : RunHelper(command, false);
}

bool IsOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty()) continue;
        if (::access((folder + "/" + std::string(program)).c_str(), X_OK) == 0) return true;
    }
    return false;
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

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;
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

class RouteRunner {
  public:
    RouteRunner(Display* display, const WallpaperRequest& request)
        : display_(display), request_(request) {}

    // Empty when the route applied the picture, else why not.
    std::string Run(const WallpaperRoute& route) const {
        std::vector<HelperCommand> commands = route.commands;
        if (route.xfceBackdrops) {
            const HelperOutcome list = RunHelper(route.commands.front(), true);
            if (!list.succeeded) return list.failure;
            commands =
                XfceBackdropCommands(list.output, ConnectedOutputs(display_),
                                     WorkspaceCount(display_), request_.picture, request_.fit);
            if (commands.empty()) return "no monitor found";
        }
        for (const auto& command : commands) {
            const HelperOutcome outcome = RunCommand(command);
            if (!outcome.succeeded && !command.optional) return outcome.failure;
        }
        return {};
    }

  private:
    Display* display_;
    const WallpaperRequest& request_;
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

bool SetDesktopWallpaper(const std::filesystem::path& fileName, int /*style: always centred*/,
                         bool noMinimize, WallpaperFit fit) {
    const SessionEnvironment session = SessionFromEnvironment();
    // Without any display there is no desktop to set: the saved file is the whole result.
    if (!HasGraphicalSession(session)) return false;

    const std::filesystem::path picture = std::filesystem::absolute(fileName);
    const DisplayConnection display(XOpenDisplay(nullptr));
    AlternatePicture alternate(picture);
    const auto outputs = ConnectedOutputs(display.get());
    const WallpaperRequest request{picture, alternate.Path(), fit,
                                   std::max(1, static_cast<int>(outputs.size()))};
    const WallpaperPlan plan = ChooseWallpaperRoutes(session, IsOnPath, request);
    const RouteRunner runner(display.get(), request);

    std::vector<std::string> failures;
    bool applied = false;
    for (const auto& route : plan.routes) {
        std::string failure;
        if (route.usesAlternatePicture && !alternate.Create()) {
            failure = "no second name for the picture";
        } else {
            failure = runner.Run(route);
        }
        if (failure.empty()) {
            if (route.usesAlternatePicture) alternate.Keep();
            applied = true;
            break;
        }
        failures.push_back(route.program + " (" + failure + ")");
    }
    if (!noMinimize) RequestShowingDesktop(display.get());
    if (applied) return true;
    if (plan.routes.empty()) {
        throw MivoError(NotSetMessage(picture, "none of the programs that set it on " +
                                                   plan.desktop + " is installed (" +
                                                   Joined(plan.programs) + ")"));
    }
    throw MivoError(NotSetMessage(picture, Joined(failures) + " failed on " + plan.desktop));
}

}  // namespace mivo::platform
