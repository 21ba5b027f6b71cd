// mivodesk: builds the wallpaper from the folders beside it, applies it and exits.
#include "common/about.hpp"
#include "common/app.hpp"
#include "composer/main.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"
#include "platform/screen.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: mivodesk\n"
    "Run without arguments, at every logon: builds a wallpaper the size of the screen from the "
    "picture folders beside the program, saves it as data/mivo.bmp, makes it the wallpaper and "
    "shows the desktop; with a city in data/mivo.ini it adds the weather forecast that "
    "data/wmivo fetches. Settings: data/mivo.ini. Every run adds a line to data/mivo.log. "
    "--version, --help and /? show this text and do nothing else.";

}  // namespace

int MivoMain(const std::vector<std::string>& arguments) {
    if (mivo::IsAboutRequest(arguments)) {
        mivo::platform::ShowInformation("mivodesk", mivo::AboutText("mivodesk", kUsage));
        return 0;
    }
    return mivo::RunAndReportErrors([] {
        mivo::composer::TFrmMain FrmMain(mivo::platform::ProgramFolder(),
                                         mivo::platform::PrimaryScreenSize());
        FrmMain.FormCreate();
    });
}
