/*
 * Hands an address to xdg-open in a detached process and has GLib build file addresses.
 */
#include "platform/browser.hpp"

#include <memory>
#include <string>

#include <glib.h>

#include "platform/spawn_linux.hpp"

namespace mivo::platform {

void OpenInBrowser(std::string_view url) { StartDetached({"xdg-open", std::string(url)}); }

std::string FileAddress(const std::filesystem::path& absolutePath) {
    // GLib's string needs g_free; a relative path gives null, so an empty string.
    const std::unique_ptr<gchar, decltype(&g_free)> address(
        g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr), &g_free);
    return address ? std::string(address.get()) : std::string();
}

}  // namespace mivo::platform
