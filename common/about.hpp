#pragma once
// What a program says about itself when asked with --version, --help or /?: its version and
// how it is used. It then does nothing else.

#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// mivo's version, "1.0.0".
std::string_view Version();

// The operator's guide, beside the programs in the café's folder.
inline constexpr std::string_view kGuideFileName = "使用说明.txt";

// Written to the settings file as "版权" on every start: the version the café runs and the guide
// it came with, "mivo 网吧桌面 1.0.0 · 使用说明.txt · 让每一台机器都有自己的桌面".
std::string CreditLine();

// Written to the weather file as "获取最新版": the version that wrote it and where the guide tells
// how to upgrade, "mivo 1.0.0，升级方法见 使用说明.txt".
std::string LatestVersionNote();

// True when the first argument asks for the version or the usage: "--version", "--help" or "/?".
bool IsAboutRequest(const std::vector<std::string>& arguments);

// "<program> <version>", a blank line, then the usage paragraphs, Chinese first. The usage writes
// its paths with Windows' backslash ("data\\mivo.ini"); on Linux they get its slash.
std::string AboutText(std::string_view program, std::string_view usage);

}  // namespace mivo
