#include "common/about.hpp"

namespace mivo {

std::string_view Version() { return MIVO_VERSION; }

std::string CreditLine() {
    return "mivo 网吧桌面 " + std::string(Version()) + " · " + std::string(kGuideFileName) +
           " · 让每一台机器都有自己的桌面";
}

std::string LatestVersionNote() {
    return "mivo " + std::string(Version()) + "，升级方法见 " + std::string(kGuideFileName);
}

bool IsAboutRequest(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string& first = arguments.front();
    return first == "--version" || first == "--help" || first == "/?";
}

std::string AboutText(std::string_view program, std::string_view usage) {
    return std::string(program) + " " + std::string(Version()) + "\n\n" + std::string(usage);
}

}  // namespace mivo
