#include "composer/icon_backdrops.hpp"

#include "composer/windows_version.hpp"
#include "platform/desktop_icons.hpp"

namespace mivo::composer {

BackdropOffset BackdropOffsetFor(const std::string& windowsVersionName) {
    return windowsVersionName == "Windows XP" ? BackdropOffset{24, 14} : BackdropOffset{14, 6};
}

void DrawIconBackdrops(platform::Canvas& Bitmap, const std::filesystem::path& PicturePath) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(PicturePath, ignored)) return;
    const BackdropOffset offset = BackdropOffsetFor(GetWindowsVersionName());
    // Decoded once, before the shell is asked, and drawn once per icon; later icons lie on top.
    const platform::Picture picture = platform::Picture::Load(PicturePath);
    for (const platform::IconPosition& icon : platform::ReadDesktopIconPositions()) {
        Bitmap.Draw(picture, icon.x - offset.dx, icon.y - offset.dy);
    }
}

}  // namespace mivo::composer
