#include "composer/icon_backdrops.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "composer/version_name.hpp"

namespace mivo::composer {

BackdropOffset BackdropOffsetFor(const std::string& windowsVersionName) {
    // An icon at (100, 50) gets its backdrop at (76, 36) on XP and at (86, 44) elsewhere.
    return windowsVersionName == "Windows XP" ? BackdropOffset{24, 14} : BackdropOffset{14, 6};
}

std::chrono::milliseconds IconViewWaitBound() {
    constexpr std::chrono::milliseconds kLogonWait{15000};
    const char* setting = std::getenv("MIVO_ICON_VIEW_WAIT_MS");
    if (setting == nullptr) return kLogonWait;
    const std::string_view text(setting);
    long long milliseconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (error != std::errc() || end != text.data() + text.size() || milliseconds < 0) {
        return kLogonWait;
    }
    // Customers can set the variable for themselves: it may shorten the logon's wait, never
    // lengthen it.
    return std::min(std::chrono::milliseconds(milliseconds), kLogonWait);
}

std::string DrawIconBackdrops(platform::Canvas& Bitmap, const std::filesystem::path& PicturePath,
                              platform::DesktopIconWatch& desktop) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(PicturePath, ignored)) return {};
    const BackdropOffset offset = BackdropOffsetFor(GetWindowsVersionName());
    // Decoded once, before the shell is asked, and drawn once per icon; later icons lie on top.
    const platform::Picture picture = platform::Picture::Load(PicturePath);
    const platform::DesktopIconsFound icons = desktop.ReadWhenSettled();
    for (const platform::IconPosition& icon : icons.positions) {
        Bitmap.Draw(picture, icon.x - offset.dx, icon.y - offset.dy);
    }
    return icons.missing;
}

}  // namespace mivo::composer
