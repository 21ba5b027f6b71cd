#include "tests/support/browser_stand_in.hpp"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "common/text.hpp"
#include "tests/support/run_program.hpp"

namespace mivo::test {
namespace {

using namespace std::chrono_literals;

void SetVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

#ifdef _WIN32
// Registers the stand-in as the handler for http and https, and for HTML files (a "file:" address
// opens the local file with its type's handler), with Wine's own reg.exe. Wine's
// HKEY_CLASSES_ROOT is the machine's classes alone (it does not merge in the user's
// HKCU\Software\Classes as Windows does), so the open command goes there.
void RegisterAsProtocolHandler(const std::filesystem::path& program) {
    const std::string command = "\"" + PathToUtf8(program) + "\" \"%1\"";
    for (const char* protocol : {"http", "https", "htmlfile"}) {
        const std::string key = std::string("HKCR\\") + protocol + "\\shell\\open\\command";
        const auto run =
            RunProgram("C:\\windows\\system32\\reg.exe", {"add", key, "/ve", "/d", command, "/f"});
        if (run.exitCode != 0) throw std::runtime_error("reg.exe failed: " + key);
    }
    // The test prefix has no browser, so nothing claims .html files yet.
    const auto run = RunProgram("C:\\windows\\system32\\reg.exe",
                                {"add", "HKCR\\.html", "/ve", "/d", "htmlfile", "/f"});
    if (run.exitCode != 0) throw std::runtime_error("reg.exe failed: HKCR\\.html");
}
#endif

}  // namespace

BrowserStandIn::BrowserStandIn() : log_(folder_ / "opened.txt") {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
#ifdef _WIN32
    static const bool registered =
        (RegisterAsProtocolHandler(TestProgram("mivo_weather_browser")), true);
    (void)registered;
#else
    const auto bin = folder_ / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(TestProgram("mivo_weather_browser"), bin / "xdg-open");
    SetVariable("PATH", PathToUtf8(bin) + ":" + savedPath_);
#endif
    SetVariable("MIVO_TEST_BROWSER_LOG", PathToUtf8(log_));
}

BrowserStandIn::~BrowserStandIn() {
    SetVariable("MIVO_TEST_BROWSER_LOG", "");
    SetVariable("PATH", savedPath_);
}

std::vector<std::string> BrowserStandIn::OpenedAddresses(std::size_t expected) {
    auto read = [this] {
        std::vector<std::string> lines;
        std::error_code error;
        if (!std::filesystem::exists(log_, error)) return lines;
        std::istringstream text(ReadBytes(log_));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (read().size() < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(expected == 0 ? 1500ms : 300ms);
    return read();
}

}  // namespace mivo::test
