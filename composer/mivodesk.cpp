// mivodesk: builds the wallpaper from the folders beside it, applies it and exits.
// "mivodesk --prepare [WxH ...]" prepares the backgrounds instead and applies nothing.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/about.hpp"
#include "common/app.hpp"
#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/main.hpp"
#include "composer/prepare_command.hpp"
#include "composer/preview.hpp"
#include "platform/clock.hpp"
#include "platform/computer_name.hpp"
#include "platform/display_session.hpp"
#include "platform/entry.hpp"
#include "platform/file_names.hpp"
#include "platform/program.hpp"
#include "platform/run_lock.hpp"
#include "platform/run_log.hpp"
#include "platform/screen.hpp"
#include "platform/status_page.hpp"

namespace {

constexpr const char* kUsage =
    "用法：mivodesk [--prepare [宽x高 ...]]\n"
    "不带参数（每次登录时运行）：用 mivodesk 旁边的图片文件夹做一张屏幕大小的墙纸，保存为 "
    "data\\mivo.bmp，设为桌面墙纸并显示桌面；data\\mivo.ini 里写了城市时，还加上 "
    "data\\wmivo 下载的天气预报。设置在 data\\mivo.ini 里，每次运行在 data\\mivo.log "
    "里加一行。--prepare：把 desk\\ 里的每张背景按给出的屏幕大小（不写时：这台电脑的显示器）"
    "缩放好，存进 data\\cache\\，以后登录时不用再解码；不设墙纸。--version、--help 和 /? "
    "只显示这段说明。--preview 输出.png [--size 宽x高] [--computer "
    "电脑名]：做出这台（或指定的）电脑"
    "会看到的墙纸，存成 PNG；--preview-all 文件夹：每个分区各做三种大小，再写 index.html。"
    "预览不设墙纸、不往 data\\ 写任何东西、不下载。\n\n"
    "Usage: mivodesk [--prepare [WIDTHxHEIGHT ...]]\n"
    "       mivodesk --preview OUT.png [--size WIDTHxHEIGHT] [--computer NAME]\n"
    "       mivodesk --preview-all FOLDER\n"
    "Run without arguments, at every logon: builds a wallpaper the size of the screen from the "
    "picture folders beside the program, saves it as data\\mivo.bmp, makes it the wallpaper and "
    "shows the desktop; with a city in data\\mivo.ini it adds the weather forecast that "
    "data\\wmivo fetches. Settings: data\\mivo.ini. Every run adds a line to data\\mivo.log. "
    "--prepare stores every background of desk\\ scaled to the screen sizes given (default: "
    "this PC's monitors) in data\\cache\\, so that later runs need not decode them, and applies "
    "nothing. "
    "--preview writes what the computer named (default: this one) would show at that size "
    "(default: this screen), with the café's content and zone from the shared folder, as a PNG "
    "picture; --preview-all writes one per zone and one for no zone at 1920x1080, 2560x1440 and "
    "3840x2160, and FOLDER\\index.html that shows them. A preview sets no wallpaper, writes "
    "nothing in data\\ and downloads nothing: the weather panel shows the forecast at hand. "
    "--version, --help and /? show this text and do nothing else.\n";

// The size of every monitor, each once: the background is stretched onto each of them.
std::vector<mivo::platform::ScreenSize> MonitorSizes() {
    std::vector<mivo::platform::ScreenSize> sizes;
    for (const auto& monitor : mivo::platform::DisplayMonitors()) {
        const bool known = std::any_of(sizes.begin(), sizes.end(), [&monitor](const auto& size) {
            return size.width == monitor.width && size.height == monitor.height;
        });
        if (!known) sizes.push_back({monitor.width, monitor.height});
    }
    return sizes;
}

// Prepares the backgrounds and shows what was done; an error when any picture failed.
void RunPrepare(std::vector<mivo::platform::ScreenSize> sizes) {
    if (sizes.empty()) sizes = MonitorSizes();
    const auto report = mivo::composer::PrepareBackgrounds(mivo::platform::ProgramFolder(), sizes);
    std::string text;
    for (const auto& line : report.lines) text += line + "\n";
    mivo::platform::ShowInformation(
        mivo::ApplicationTitle(mivo::PathToUtf8(mivo::platform::ProgramFile().filename())), text);
    if (report.failed) throw mivo::MivoError("Some backgrounds could not be prepared");
}

// The primary monitor's size: a preview's default.
mivo::platform::ScreenSize ThisScreen() {
    const auto monitors = mivo::platform::DisplayMonitors();
    for (const auto& monitor : monitors) {
        if (monitor.primary) return {monitor.width, monitor.height};
    }
    return {monitors.front().width, monitors.front().height};
}

// A preview, started from a command prompt: what it did and any error go to the console, never
// into a box or the run log.
int RunPreview(const mivo::composer::PreviewCommand& command) {
    using namespace mivo;
    try {
        const auto folder = platform::ProgramFolder();
        const auto lines = command.all
                               ? composer::WritePreviewAll(folder, command.target)
                               : composer::WritePreview(folder, command.target,
                                                        command.size ? *command.size : ThisScreen(),
                                                        command.computer);
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        platform::TellTheConsole(text);
        return 0;
    } catch (const MivoError& error) {
        platform::TellTheConsole("mivodesk: " + std::string(error.what()) +
                                 (error.Detail().empty() ? "" : " (" + error.Detail() + ")") +
                                 "\n");
    } catch (const std::exception& error) {
        platform::TellTheConsole("mivodesk: " + std::string(error.what()) + "\n");
    }
    return 1;
}

// The pictures the run picked, what became of the forecast and what else the run noted, as far as
// the run got.
void AddWhatWasDrawn(mivo::platform::RunLogLine& log, const mivo::composer::RunReport& report) {
    std::string pictures;
    for (const auto& picture : report.pictures) {
        pictures += (pictures.empty() ? "" : ", ") + picture;
    }
    log.Add("pictures " + (pictures.empty() ? std::string("none") : pictures));
    for (const auto& skipped : report.skipped) {
        log.Add("skipped a picture that cannot be read, replace or remove it: " + skipped);
    }
    log.Add("weather: " + report.weather);
    for (const auto& part : report.content) log.Add(part);
    // A wallpaper not applied is the run's error, which says why.
    if (report.wallpaperResult == "not applied") {
        log.Add("wallpaper not applied");
    } else if (report.wallpaperResult != "not reached") {
        log.Add(report.wallpaper);
    }
    for (const auto& note : report.notes) log.Add(note);
}

// The longest a file server that is gone may hold the run for the line in its log.
constexpr std::chrono::milliseconds kSharedLogLimit{3000};

// The longest a file server that is gone may hold the run for the status page.
constexpr std::chrono::milliseconds kStatusLimit{3000};

// What the status page makes of the forecast: "off" without a city, "none" when one was wanted
// and none was drawn.
std::string ForecastState(const std::string& weather) {
    if (weather == "no city") return "off";
    if (weather == "not reached") return "";
    const bool none = weather.find("no forecast") != std::string::npos ||
                      weather.find("did not end") != std::string::npos;
    return none ? "none" : "shown";
}

std::string BackgroundOf(const mivo::composer::RunReport& report) {
    for (const auto& picture : report.pictures) {
        if (picture.starts_with("desk/")) return picture;
    }
    return "none";
}

// This computer's record in the café's shared folder, and the page rebuilt from all of them.
// Nothing to do when no folder is set.
mivo::platform::StatusUpdate LeaveStatus(const std::filesystem::path& sharedFolder,
                                         const std::string& startedAt, const std::string& screen,
                                         const mivo::composer::RunReport& report, int exitCode,
                                         const std::string& error) {
    using namespace mivo::platform;
    if (sharedFolder.empty()) return {true, true, {}, false};
    StatusFields fields{{std::string(status_key::Time), startedAt},
                        {std::string(status_key::Version), std::string(mivo::Version())},
                        {std::string(status_key::Exit), std::to_string(exitCode)},
                        {std::string(status_key::Screen), screen},
                        {std::string(status_key::Background), BackgroundOf(report)},
                        {std::string(status_key::Wallpaper), report.wallpaper},
                        {std::string(status_key::WallpaperResult), report.wallpaperResult},
                        {std::string(status_key::Forecast), report.weather},
                        {std::string(status_key::ForecastState), ForecastState(report.weather)}};
    if (!report.zone.empty()) fields.emplace_back(status_key::Zone, report.zone);
    if (!error.empty()) fields.emplace_back(status_key::Error, startedAt + " " + error);
    if (exitCode == 0) fields.emplace_back(status_key::LastGood, LocalIsoTime());
    return UpdateStatus(sharedFolder, ComputerName().value_or(""), kComposerSection, fields,
                        LocalIsoTime(), kStatusLimit);
}

// One composition, with its line in the run log (and in the café's shared folder).
int ComposeAndLog() {
    using namespace mivo;
    const auto folder = platform::ProgramFolder();
    const auto dataFolder = platform::DataFolderOf(folder);
    // A folder too deep for its files would lose the settings (no quiet mode to be read: the box
    // is shown) and the log: the run stops before it touches them.
    if (const int exitCode = platform::RunAndReportErrors(
            [&] { platform::RequireShortEnoughDataFolder(dataFolder); })) {
        return exitCode;
    }
    const auto logFile = platform::RunLogIn(dataFolder);
    const auto sharedFolder = platform::SharedFolderIn(platform::SettingsFileIn(dataFolder));
    platform::RunLogOnce runLog(
        logFile, platform::RunLogOnce::SharedFolderLog(
                     sharedFolder, platform::ComputerName().value_or(""), kSharedLogLimit));
    const std::string startedAt = platform::LocalIsoTime();
    platform::RunLogLine log("mivodesk");
    // Runs started together (a logon task and a Startup shortcut) would write the same files at
    // once; the first does the job and the others leave it to it.
    const auto lock = platform::RunLock::Take(platform::DataFile(dataFolder, "mivodesk.lock"), {});
    if (!lock) {
        log.Add("another mivodesk is under way in this folder: this run leaves the job to it");
        runLog.Write([&] { return log.Text(0); });
        return 0;
    }
    // One connection to the display for the monitors, the wallpaper and the desktop's showing.
    const platform::DisplaySession displaySession;
    const auto monitors = platform::DisplayMonitors();
    std::optional<composer::TFrmMain> FrmMain;
    FrmMain.emplace(folder, monitors);
    // The café's content may turn the boxes off: read before anything can fail.
    FrmMain->ReadContent();
    const bool showErrors = FrmMain->ErrorPromptsWanted();
    const composer::DesktopLayout& layout = FrmMain->Layout();
    const std::string screen =
        std::to_string(layout.width) + "x" + std::to_string(layout.height) +
        (monitors.size() > 1 ? " (" + std::to_string(monitors.size()) + " monitors)" : "");
    log.Add("screen " + screen);
    // Written once, before the log line, which then tells when the shared folder refused it; a
    // folder that did not answer is not waited for again for the line.
    bool statusLeft = false;
    platform::StatusUpdate status;
    auto leaveStatus = [&](int exitCode, const std::string& error) {
        if (std::exchange(statusLeft, true)) return;
        if (FrmMain->SharedFolderHung()) {
            status.timedOut = true;
            status.trouble = "not written, the shared folder did not answer";
            return;
        }
        status = LeaveStatus(sharedFolder, startedAt, screen, FrmMain->Report(), exitCode, error);
    };
    auto writeLine = [&](int exitCode, const std::string& error) {
        runLog.Write(
            [&] {
                AddWhatWasDrawn(log, FrmMain->Report());
                if (!error.empty()) log.Add("error: " + error);
                if (!status.trouble.empty()) log.Add("status page: " + status.trouble);
                return log.Text(exitCode);
            },
            status.timedOut ? platform::RunLogOnce::Reach::LogOnly
                            : platform::RunLogOnce::Reach::LogAndSharedFolder);
    };
    const int exitCode = platform::RunAndReportErrors([&] { FrmMain->FormCreate(); }, showErrors,
                                                      [&](const std::string& error) {
                                                          leaveStatus(1, error);
                                                          writeLine(1, error);
                                                      });
    leaveStatus(exitCode, {});
    writeLine(exitCode, {});
    return exitCode;
}

}  // namespace

int MivoMain(const std::vector<std::string>& arguments) {
    using namespace mivo;
    if (IsAboutRequest(arguments)) {
        platform::ShowInformation("mivodesk", AboutText("mivodesk", kUsage));
        return 0;
    }
    std::optional<composer::PreviewCommand> preview;
    try {
        preview = composer::ParsePreviewCommand(arguments);
    } catch (const MivoError& error) {
        platform::TellTheConsole("mivodesk: " + std::string(error.what()) + "\n");
        return 1;
    }
    if (preview) return RunPreview(*preview);
    std::optional<composer::PrepareRequest> prepare;
    const int parsed =
        platform::RunAndReportErrors([&] { prepare = composer::ParsePrepareCommand(arguments); });
    if (parsed != 0) return parsed;
    if (prepare) return platform::RunAndReportErrors([&prepare] { RunPrepare(prepare->sizes); });
    return ComposeAndLog();
}
