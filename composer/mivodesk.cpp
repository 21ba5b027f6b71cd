// mivodesk: builds the wallpaper from the folders beside it, applies it and exits.
// "mivodesk --prepare [WxH ...]" prepares the backgrounds instead and applies nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "common/app.hpp"
#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/main.hpp"
#include "composer/prepare_command.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"
#include "platform/screen.hpp"

namespace {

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

}  // namespace

int MivoMain(const std::vector<std::string>& arguments) {
    return mivo::platform::RunAndReportErrors([&arguments] {
        if (const auto prepare = mivo::composer::ParsePrepareCommand(arguments)) {
            RunPrepare(prepare->sizes);
            return;
        }
        const auto monitors = mivo::platform::DisplayMonitors();
        mivo::composer::TFrmMain FrmMain(mivo::platform::ProgramFolder(), monitors);
        FrmMain.FormCreate();
    });
}
