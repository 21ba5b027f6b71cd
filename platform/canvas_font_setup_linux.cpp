#include "platform/canvas_font_setup_linux.hpp"

#include <cstdlib>
#include <set>
#include <system_error>

#include <sys/stat.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

namespace mivo::platform {
namespace {

// What the libraries' own versions and the variables fontconfig reads say: the first two lines
// of a description.
std::string LibrariesAndVariables() {
    std::string lines = "pango " + std::to_string(pango_version()) + " cairo " +
                        std::to_string(cairo_version()) + " fontconfig " +
                        std::to_string(FcGetVersion()) + "\n";
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        lines += name;
        lines += value ? "=" + std::string(value) : std::string("-");
        lines += '\t';
    }
    lines += '\n';
    return lines;
}

// A file's or folder's modification time, size and inode; "none" when there is nothing.
std::string StampOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "none";
    return std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) +
           " " + std::to_string(status.st_size) + " " + std::to_string(status.st_ino);
}

void AddAll(std::set<std::string>& paths, FcStrList* list) {
    if (list == nullptr) return;
    while (const FcChar8* path = FcStrListNext(list))
        paths.insert(reinterpret_cast<const char*>(path));
    FcStrListDone(list);
}

// The places a user's fonts and their configuration may be in, whether they are there or not: a
// configuration or a font put there later is to be seen.
void AddUserPlaces(std::set<std::string>& paths) {
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string homeFolder = home ? home : "";
    paths.insert((configHome ? std::string(configHome) : homeFolder + "/.config") + "/fontconfig");
    paths.insert((dataHome ? std::string(dataHome) : homeFolder + "/.local/share") + "/fonts");
    if (home) {
        paths.insert(homeFolder + "/.fonts");
        paths.insert(homeFolder + "/.fonts.conf");
        paths.insert(homeFolder + "/.fonts.conf.d");
    }
}

}  // namespace

FontSetup::FontSetup() noexcept {
    try {
        thread_ = std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first text reads it.
    }
}

void FontSetup::Await() {
    if (thread_.joinable()) thread_.join();
}

std::string DescribeInstalledFonts() {
    FcInit();
    std::set<std::string> paths;
    std::set<std::string> configFiles;
    AddAll(configFiles, FcConfigGetConfigFiles(nullptr));
    for (const std::string& file : configFiles) {
        paths.insert(file);
        // A file added beside it (conf.d) changes its folder.
        if (const auto slash = file.rfind('/'); slash != std::string::npos && slash > 0)
            paths.insert(file.substr(0, slash));
    }
    AddAll(paths, FcConfigGetConfigDirs(nullptr));
    // With the folders below them, as fontconfig looks at them.
    AddAll(paths, FcConfigGetFontDirs(nullptr));
    AddUserPlaces(paths);
    std::string description = LibrariesAndVariables();
    for (const std::string& path : paths) description += path + "\t" + StampOf(path) + "\n";
    return description;
}

bool InstalledFontsAre(std::string_view description) {
    const std::string head = LibrariesAndVariables();
    if (!description.starts_with(head)) return false;
    std::string_view rest = description.substr(head.size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const auto tab = line.rfind('\t');
        if (tab == std::string_view::npos) return false;
        if (StampOf(std::string(line.substr(0, tab))) != line.substr(tab + 1)) return false;
    }
    return true;
}

}  // namespace mivo::platform
