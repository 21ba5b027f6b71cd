#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/browser.hpp"

namespace mivo::platform {

void OpenInBrowser(std::string_view url) {
    std::string address(url);
    std::string opener = "xdg-open";
    char* argv[] = {opener.data(), address.data(), nullptr};

    // A go-between child starts xdg-open and ends at once; we reap it, and the browser, now
    // nobody's child but init's, runs on after we are gone without leaving a zombie behind.
    const pid_t between = fork();
    if (between == -1) return;
    if (between == 0) {
        if (fork() == 0) {
            execvp(argv[0], argv);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(between, &status, 0) == -1 && errno == EINTR) {
    }
}

std::string FileAddress(const std::filesystem::path& absolutePath) {
    const std::unique_ptr<gchar, decltype(&g_free)> address(
        g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr), &g_free);
    return address ? std::string(address.get()) : std::string();
}

}  // namespace mivo::platform
