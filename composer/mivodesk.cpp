// mivodesk: builds the wallpaper from the folders beside it, applies it and exits.
#include "composer/main.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"
#include "platform/screen.hpp"

int MivoMain(const std::vector<std::string>& /*arguments: none are read*/) {
    return mivo::platform::RunAndReportErrors([] {
        mivo::composer::TFrmMain FrmMain(mivo::platform::ProgramFolder(),
                                         mivo::platform::PrimaryScreenSize());
        FrmMain.FormCreate();
    });
}
