// mivodesk: builds the wallpaper from the folders beside it, applies it and exits.
// "mivodesk --prepare [WxH ...]" prepares the backgrounds instead and applies nothing.
#include <string>

#include "common/app.hpp"
#include "common/error.hpp"
#include "common/text.hpp"
#include "composer/main.hpp"
#include "composer/prepare_command.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"
#include "platform/screen.hpp"

namespace {

// Prepares the backgrounds and shows what was done; an error when any picture failed.
void RunPrepare(std::vector<mivo::platform::ScreenSize> sizes) {
    if (sizes.empty()) sizes.push_back(mivo::platform::PrimaryScreenSize());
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
        mivo::composer::TFrmMain FrmMain(mivo::platform::ProgramFolder(),
                                         mivo::platform::PrimaryScreenSize());
        FrmMain.FormCreate();
    });
}
