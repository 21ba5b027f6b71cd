// install.cmd under Wine's cmd, with icacls replaced by a recording stand-in on the PATH: what it
// copies into the install folder, what it keeps there, and the permission commands it gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "common/text.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::test {
namespace {

constexpr const char* kAdministrators = "*S-1-5-32-544";
constexpr const char* kSystem = "*S-1-5-18";
constexpr const char* kUsers = "*S-1-5-32-545";

class InstallCmd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(tools_);
        std::filesystem::copy_file(TestProgram("mivo_recording_tool"), tools_ / "icacls.exe");
    }

    // cmd /c with the whole line in one more pair of quotes, as cmd wants a quoted program
    // followed by quoted arguments.
    ProgramRun Install(const std::vector<std::string>& arguments, int toolExitCode = 0) const {
        std::string line = "\"" + PathToUtf8(Source() / "install.cmd") + "\"";
        for (const auto& argument : arguments) line += " \"" + argument + "\"";
        const char* path = std::getenv("PATH");
        ProgramOptions options;
        options.workingFolder = temp_.Path();
        options.environment = {{"PATH", PathToUtf8(tools_) + ";" + (path ? path : "")},
                               {"MIVO_TEST_TOOL_LOG", PathToUtf8(log_)},
                               {"MIVO_TEST_TOOL_EXIT", std::to_string(toolExitCode)}};
        return RunProgramWithCommandLine("C:\\windows\\system32\\cmd.exe", "/c \"" + line + "\"",
                                         options);
    }

    // The installed tree that `cmake --install` made: the programs and the starter kit.
    static std::filesystem::path Source() { return TestDataFile("installed"); }

    std::vector<std::vector<std::string>> Recorded() const {
        std::vector<std::vector<std::string>> calls;
        if (!std::filesystem::exists(log_)) return calls;
        std::istringstream lines(ReadBytes(log_));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> arguments;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');) arguments.push_back(field);
            calls.push_back(arguments);
        }
        return calls;
    }

    // Users read and run everything; they add and change files in data\ only; the fetcher and
    // the notices there keep read-only permissions of their own.
    std::vector<std::vector<std::string>> IntendedPermissions() const {
        const std::string target = PathToUtf8(target_);
        std::vector<std::vector<std::string>> calls = {
            {target, "/inheritance:r", "/grant:r", std::string(kAdministrators) + ":(OI)(CI)F",
             std::string(kSystem) + ":(OI)(CI)F", std::string(kUsers) + ":(OI)(CI)RX", "/q"}};
        for (const char* file : {"wmivo.exe", "gg.txt", "sf.txt"}) {
            calls.push_back({target + "\\data\\" + file, "/inheritance:r", "/grant:r",
                             std::string(kAdministrators) + ":F", std::string(kSystem) + ":F",
                             std::string(kUsers) + ":RX", "/q"});
        }
        calls.push_back({target + "\\data", "/grant", std::string(kUsers) + ":(WD)",
                         std::string(kUsers) + ":(OI)(IO)M", "/q"});
        return calls;
    }

    TempDir temp_;
    std::filesystem::path tools_ = temp_ / "tools";
    std::filesystem::path log_ = temp_ / "icacls.log";
    // Blank, parentheses and Chinese: cmd must keep all of them.
    std::filesystem::path target_ = temp_ / "网吧 mivo (x64)";
};

TEST_F(InstallCmd, FirstInstallCopiesProgramsAndStarterKitThenSetsThePermissions) {
    const ProgramRun run = Install({PathToUtf8(target_)});
    ASSERT_EQ(run.exitCode, 0);
    for (const char* file : {"mivodesk.exe", "data/wmivo.exe", "help/weather.html",
                             "weatherpic/bk.png", "install.cmd", "mivo-logon.xml", "README.md",
                             "data/mivo.ini", "data/gg.txt", "data/sf.txt", "gg/notice.png"}) {
        EXPECT_EQ(ReadBytes(target_ / file), ReadBytes(Source() / file)) << file;
    }
    for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg", "mivo"}) {
        EXPECT_TRUE(std::filesystem::is_directory(target_ / folder)) << folder;
    }
    EXPECT_EQ(Recorded(), IntendedPermissions());
}

TEST_F(InstallCmd, UpgradeReplacesTheProgramsAndKeepsWhatTheOperatorMade) {
    std::filesystem::create_directories(target_ / "data");
    std::filesystem::create_directories(target_ / "desk");
    WriteBytes(target_ / "mivodesk.exe", "an old mivodesk");
    WriteBytes(target_ / "data" / "wmivo.exe", "an old wmivo");
    WriteUtf16Text(target_ / "data" / "mivo.ini", "[mivo]\r\n网吧名称=星光网吧\r\n城市=福州\r\n");
    const std::string settings = ReadBytes(target_ / "data" / "mivo.ini");
    WriteBytes(target_ / "desk" / "ours.jpg", "the café's own background");

    const ProgramRun run = Install({PathToUtf8(target_)});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadBytes(target_ / "mivodesk.exe"), ReadBytes(Source() / "mivodesk.exe"));
    EXPECT_EQ(ReadBytes(target_ / "data" / "wmivo.exe"), ReadBytes(Source() / "data/wmivo.exe"));
    EXPECT_EQ(ReadBytes(target_ / "data" / "mivo.ini"), settings);
    EXPECT_EQ(ReadBytes(target_ / "desk" / "ours.jpg"), "the café's own background");
    EXPECT_FALSE(std::filesystem::exists(target_ / "desk" / "dawn.jpg")) << "no demo added";
    EXPECT_EQ(Recorded(), IntendedPermissions());
}

TEST_F(InstallCmd, WithoutAFolderItShowsItsUsageAndChangesNothing) {
    const ProgramRun run = Install({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(InstallCmd, AFailingPermissionStepFailsTheInstall) {
    const ProgramRun run = Install({PathToUtf8(target_)}, 5);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Recorded().size(), 1u) << "stops at the first failure";
}

}  // namespace
}  // namespace mivo::test
