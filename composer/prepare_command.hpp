#pragma once
// "mivodesk --prepare [WxH ...]": the operator prepares the backgrounds of desk/ on the master
// image, at the screen sizes of the café's PCs, so that no logon has to decode them. It applies
// no wallpaper and touches no setting.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.hpp"

namespace mivo::composer {

// What "--prepare" asks for: the sizes given, or none for this PC's screen.
struct PrepareRequest {
    std::vector<platform::ScreenSize> sizes;
};

// "1920x1080" as a size. Throws MivoError for a size that is not WIDTHxHEIGHT with both from 1
// to 16384.
platform::ScreenSize ParseScreenSize(const std::string& text);

// The request when the arguments start with "--prepare"; none for any other command line.
// Throws MivoError for a size that is not WIDTHxHEIGHT with both from 1 to 16384.
std::optional<PrepareRequest> ParsePrepareCommand(const std::vector<std::string>& arguments);

// Makes the entries for every picture in desk/ at every size (an entry that is still current is
// kept) and removes the entries of pictures that are gone. Returns one line per picture and
// size: "<name> <W>x<H>: prepared", "... already prepared" or "... failed: <reason>".
struct PrepareReport {
    std::vector<std::string> lines;
    bool failed = false;
};
PrepareReport PrepareBackgrounds(const std::filesystem::path& exePath,
                                 const std::vector<platform::ScreenSize>& sizes);

}  // namespace mivo::composer
