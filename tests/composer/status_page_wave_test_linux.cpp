// The café's status page after a logon wave, as the operator's browser shows it: thirty mivodesk
// installations (one folder each, each under a computer name of its own) share one folder, and
// Debian's headless Chromium renders the page they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "common/text.hpp"
#include "platform/browser.hpp"
#include "platform/profile.hpp"
#include "platform/spawn_linux.hpp"
#include "platform/status_page.hpp"
#include "tests/support/demo_tree.hpp"
#include "tests/support/hanging_share_linux.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::composer {
namespace {

using namespace std::chrono_literals;

constexpr int kComputers = 30;
constexpr int kFailing = 17;  // its notice panel's folder is gone: the run ends with an error

std::string ComputerName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "PC-%02d", i + 1);
    return name;
}

// mivodesk under a computer name of its own: a UTS namespace with that host name (root only).
test::ProgramRun RunAs(const std::string& computer, const test::DemoTree& tree) {
    test::ProgramOptions options;
    options.workingFolder = tree.Path();
    options.environment = {{"DISPLAY", ":4711"},
                           {"XDG_CURRENT_DESKTOP", "GNOME"},
                           {"GSETTINGS_BACKEND", "keyfile"},
                           {"XDG_CONFIG_HOME", PathToUtf8(tree.Path() / "config")}};
    return test::RunProgram("/usr/bin/unshare",
                            {"--uts", "sh", "-c", "hostname \"$0\" && exec \"$1\"", computer,
                             PathToUtf8(tree.Program())},
                            options);
}

// The page as Chromium has it after loading it, scripts (if any had been let in) run.
std::string RenderedPage(const std::filesystem::path& page, const std::filesystem::path& profile) {
    std::vector<std::string> command = {"chromium",
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + PathToUtf8(profile)};
    if (::geteuid() == 0) command.push_back("--no-sandbox");
    command.push_back("--dump-dom");
    command.push_back(platform::FileAddress(page));
    platform::SpawnOptions options;
    options.captureOutput = true;
    options.quiet = true;  // its complaints about the missing session bus
    options.timeLimit = 60s;
    return platform::RunChild(command, options).output;
}

// The rendered table's rows in order: the computer and its state.
std::vector<std::pair<std::string, std::string>> Rows(const std::string& dom) {
    std::vector<std::pair<std::string, std::string>> rows;
    const std::regex row(R"(<tr><td>([^<]*)</td><td class="[a-z]+">([^<]*)</td>)");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator();
         ++it) {
        rows.emplace_back((*it)[1], (*it)[2]);
    }
    return rows;
}

TEST(StatusPageWave, EveryComputerOfAWaveIsOnTheRenderedPageTheFailingOneFirst) {
    if (::geteuid() != 0) GTEST_SKIP() << "computer names are faked in namespaces of root's";
    if (!platform::IsOnPath("chromium")) GTEST_SKIP() << "chromium: scripts/install-deps";
    const test::TempDir share;
    // A customer's record, made to run a script in the operator's browser.
    const auto records = share / "状态";
    std::filesystem::create_directory(records);
    test::WriteBytes(records / "EVIL.ini",
                     "[mivodesk]\r\ntime=2099-01-01T00:00:00\r\nexit=0\r\n"
                     "wallpaper_result=applied\r\nforecast_state=shown\r\n"
                     "background=<script>document.title='pwned'</script>"
                     "<img src=x onerror=\"document.body.setAttribute('data-pwned','1')\">\r\n");

    std::vector<std::unique_ptr<test::DemoTree>> trees;
    for (int i = 0; i < kComputers; ++i) {
        trees.push_back(std::make_unique<test::DemoTree>(MIVO_DEMO_KIT, MIVO_MIVODESK));
        platform::ProfileFile settings(trees.back()->Path() / "data" / "mivo.ini");
        settings.WriteString("mivo", "共享目录", PathToUtf8(share.Path()));
        if (i == kFailing) {
            settings.WriteString("mivo", "错误提示", "0");
            std::filesystem::remove_all(trees.back()->Path() / "gg");
        }
    }
    std::vector<test::ProgramRun> runs(kComputers);
    {
        std::vector<std::jthread> starting;
        for (int i = 0; i < kComputers; ++i) {
            starting.emplace_back([&, i] { runs[i] = RunAs(ComputerName(i), *trees[i]); });
        }
    }
    for (int i = 0; i < kComputers; ++i) {
        EXPECT_EQ(runs[i].exitCode, i == kFailing ? 1 : 0) << i << runs[i].standardError;
    }

    const auto page = platform::StatusPageIn(share.Path());
    const test::TempDir profile;
    const std::string dom = RenderedPage(page, profile.Path());
    ASSERT_NE(dom.find("网吧电脑状态"), std::string::npos) << dom;
    const auto rows = Rows(dom);
    ASSERT_EQ(rows.size(), kComputers + 1u) << dom;
    EXPECT_EQ(rows.front().first, ComputerName(kFailing));
    EXPECT_EQ(rows.front().second, "出错");
    for (int i = 0; i < kComputers; ++i) {
        if (i == kFailing) continue;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto& r) { return r.first == ComputerName(i); });
        ASSERT_NE(row, rows.end()) << ComputerName(i);
        EXPECT_EQ(row->second, "正常") << ComputerName(i);
    }
    // The failing computer's advice is on the page; the others' wallpaper result too.
    EXPECT_NE(dom.find("gg"), std::string::npos);
    EXPECT_NE(dom.find("<td>wallpaper applied through gsettings</td>"), std::string::npos);

    // The planted record is text: no script ran, no element came of it.
    EXPECT_EQ(dom.find("pwned</title>"), std::string::npos);
    EXPECT_EQ(dom.find("data-pwned=\"1\""), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_NE(dom.find("&lt;script&gt;document.title='pwned'&lt;/script&gt;"), std::string::npos)
        << dom;
    if (const char* keep = std::getenv("MIVO_KEEP_STATUS_PAGE")) {
        std::filesystem::copy_file(page, PathFromUtf8(keep),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// A file server that stops answering inside the system: the logon pays one access limit (the
// café's content is looked for first), the status page then leaves the folder alone, and the run
// ends well.
TEST(StatusPageWave, AFileServerThatHangsCostsTheLogonOneLimit) {
    const test::HangingShare hanging;
    if (!hanging.Mounted()) GTEST_SKIP() << "no FUSE file system can be mounted here";
    const test::DemoTree tree(MIVO_DEMO_KIT, MIVO_MIVODESK);
    platform::ProfileFile(tree.Path() / "data" / "mivo.ini")
        .WriteString("mivo", "共享目录", PathToUtf8(hanging.Path()));
    test::ProgramOptions options;
    options.workingFolder = tree.Path();
    options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const auto run = test::RunProgram(tree.Program(), {}, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_LT(run.elapsed, 6s);
    const std::string log = test::ReadBytes(tree.Path() / "data" / "mivo.log");
    EXPECT_NE(log.find("; status page: not written, the shared folder did not answer; "),
              std::string::npos)
        << log;
    std::cout << "mivodesk with a hanging share: " << run.elapsed.count() << " ms\n";
}

}  // namespace
}  // namespace mivo::composer
