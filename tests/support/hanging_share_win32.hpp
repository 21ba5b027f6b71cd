#pragma once
// Under Wine: a file server that stops answering (tests/fetcher/hanging_share_linux.cpp, a Linux
// program that Wine starts as it starts any program) mounted in its "reads" mode on a folder of
// /tmp, which Wine's programs reach as Z:\tmp\...: the folder holds 101230101.ini (and with
// Hang::ContentReads 内容/mivo.ini), and reading their bytes never returns; every other name is
// missing and nothing can be made there. Opening
// and looking at files is left answered: Wine's server does those itself, and a hang there would
// hold every program of the prefix. When the object goes, the file system is unmounted and every
// caller still waiting is answered with an error.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_support.hpp"

namespace mivo::test {

class HangingShare {
  public:
    // What hangs; only reads can be had under Wine (see above): with Everything nothing is
    // mounted.
    enum class Hang { Everything, Reads, ContentReads };

    explicit HangingShare(Hang hang = Hang::Reads) {
        if (hang == Hang::Everything) return;
        static int counter = 0;
        const std::string name =
            "mivo-hang-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
            std::to_string(counter++);
        const std::string unixPath = "/tmp/" + name;
        path_ = std::filesystem::path(L"Z:\\tmp") / name;
        std::error_code error;
        std::filesystem::create_directory(path_, error);
        if (error) return;
        std::wstring line = L"\"" + TestProgram("mivo_hanging_share").wstring() + L"\" " +
                            std::wstring(unixPath.begin(), unixPath.end()) +
                            (hang == Hang::ContentReads ? L" reads-content" : L" reads");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started)) {
            return;
        }
        CloseHandle(started.hThread);
        daemon_ = started.hProcess;
        for (int look = 0; look < 100 && !mounted_; ++look) {
            mounted_ = std::filesystem::exists(path_ / "101230101.ini", error);
            if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~HangingShare() {
        std::error_code error;
        if (mounted_) {
            // Looking the name up ends the file system (see its program).
            GetFileAttributesW((path_ / ".stop").c_str());
            for (int look = 0;
                 look < 100 && std::filesystem::exists(path_ / "101230101.ini", error); ++look) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        std::filesystem::remove(path_, error);
        if (daemon_ != nullptr) CloseHandle(daemon_);
    }
    HangingShare(const HangingShare&) = delete;
    HangingShare& operator=(const HangingShare&) = delete;

    // False where FUSE file systems can't be mounted (no /dev/fuse, no right to mount).
    bool Mounted() const { return mounted_; }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
    HANDLE daemon_ = nullptr;
    bool mounted_ = false;
};

}  // namespace mivo::test
