// mivodesk: builds the wallpaper from the folders beside it, applies it and exits.
#include <optional>

#include "common/about.hpp"
#include "common/text.hpp"
#include "composer/main.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"
#include "platform/run_log.hpp"
#include "platform/screen.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: mivodesk\n"
    "Run without arguments, at every logon: builds a wallpaper the size of the screen from the "
    "picture folders beside the program, saves it as data/mivo.bmp, makes it the wallpaper and "
    "shows the desktop; with a city in data/mivo.ini it adds the weather forecast that "
    "data/wmivo fetches. Settings: data/mivo.ini. Every run adds a line to data/mivo.log. "
    "--version, --help and /? show this text and do nothing else.";

// The pictures the run picked and what became of the forecast, as far as the run got.
void AddWhatWasDrawn(mivo::platform::RunLogLine& log, const mivo::composer::RunReport& report) {
    std::string pictures;
    for (const auto& picture : report.pictures) {
        pictures += (pictures.empty() ? "" : ", ") + picture;
    }
    log.Add("pictures " + (pictures.empty() ? std::string("none") : pictures));
    log.Add("weather: " + report.weather);
}

}  // namespace

int MivoMain(const std::vector<std::string>& arguments) {
    using namespace mivo;
    if (IsAboutRequest(arguments)) {
        platform::ShowInformation("mivodesk", AboutText("mivodesk", kUsage));
        return 0;
    }
    const auto folder = platform::ProgramFolder();
    const auto logFile = folder / "data" / PathFromUtf8(platform::kRunLogName);
    platform::RunLogLine log("mivodesk");
    const bool showErrors = platform::ErrorPromptsWanted(folder / "data" / "mivo.ini");

    const platform::ScreenSize screen = platform::PrimaryScreenSize();
    log.Add("screen " + std::to_string(screen.width) + "x" + std::to_string(screen.height));
    std::optional<composer::TFrmMain> FrmMain;
    bool logged = false;
    const int exitCode = platform::RunAndReportErrors(
        [&] {
            FrmMain.emplace(folder, screen);
            FrmMain->FormCreate();
        },
        showErrors,
        [&](const std::string& error) {
            // Logged before the box, which stays until someone closes it.
            if (FrmMain) AddWhatWasDrawn(log, FrmMain->Report());
            log.Add("error: " + error);
            platform::AppendRunLogLine(logFile, log.Text(1));
            logged = true;
        });
    if (!logged) {
        AddWhatWasDrawn(log, FrmMain->Report());
        platform::AppendRunLogLine(logFile, log.Text(exitCode));
    }
    return exitCode;
}
