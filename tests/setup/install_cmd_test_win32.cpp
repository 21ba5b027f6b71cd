// install.cmd under Wine's cmd, with icacls replaced by a recording stand-in on the PATH: what it
// copies into the install folder, what it keeps there and says it kept, the permission commands
// it gives, and its usage when started without a folder. Run under the code pages 1252 and 936:
// its Chinese texts are checked where cmd reads and writes them as GBK, as on a Chinese Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "common/about.hpp"
#include "common/text.hpp"
#include "platform/profile.hpp"
#include "platform/settings_keys.hpp"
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
    // followed by quoted arguments; so a double-click starts it too. Standard input is whatever
    // the options say; by default a pipe with nothing in it, as a caller that types nothing.
    ProgramRun Install(const std::vector<std::string>& arguments, int toolExitCode = 0,
                       ProgramOptions options = {}) const {
        return InstallFrom(Source(), arguments, toolExitCode, std::move(options));
    }
    ProgramRun InstallFrom(const std::filesystem::path& source,
                           const std::vector<std::string>& arguments, int toolExitCode = 0,
                           ProgramOptions options = {}) const {
        std::string line = "\"" + PathToUtf8(source / "install.cmd") + "\"";
        for (const auto& argument : arguments) line += " \"" + argument + "\"";
        const char* path = std::getenv("PATH");
        options.workingFolder = temp_.Path();
        options.environment = {{"PATH", PathToUtf8(tools_) + ";" + (path ? path : "")},
                               {"MIVO_TEST_TOOL_LOG", PathToUtf8(log_)},
                               {"MIVO_TEST_TOOL_EXIT", std::to_string(toolExitCode)}};
        options.standardOutput = output_;
        if (!options.standardInput) options.standardInput = "";
        return RunProgramWithCommandLine("C:\\windows\\system32\\cmd.exe", "/c \"" + line + "\"",
                                         options);
    }

    // What the last run wrote, in UTF-8: cmd writes to a file in the console's code page, the
    // system's OEM one.
    std::string Said() const {
        const std::string bytes = ReadBytes(output_);
        if (bytes.empty()) return {};
        std::wstring wide(bytes.size(), L'\0');
        wide.resize(MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                        wide.data(), static_cast<int>(wide.size())));
        return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
    }

    // The Chinese texts read as they are written only in the Chinese code page.
    static bool Chinese() { return GetOEMCP() == 936; }

    // The text as it comes through the OEM code page: under 1252's OEM page the Chinese of a
    // path turns into "?".
    static std::string ThroughTheCodePage(const std::string& text) {
        const std::u16string wide = Utf8ToUtf16(text);
        std::string bytes(wide.size() * 2, '\0');
        bytes.resize(WideCharToMultiByte(CP_OEMCP, 0, reinterpret_cast<const wchar_t*>(wide.data()),
                                         static_cast<int>(wide.size()), bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, nullptr));
        std::wstring back(bytes.size(), L'\0');
        back.resize(MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                        back.data(), static_cast<int>(back.size())));
        return Utf16ToUtf8(std::u16string(back.begin(), back.end()));
    }

    void ExpectSaid(const std::vector<std::string>& english,
                    const std::vector<std::string>& chinese) const {
        const std::string said = Said();
        for (const auto& text : english) {
            EXPECT_NE(said.find(ThroughTheCodePage(text)), std::string::npos) << text << " in:\n"
                                                                              << said;
        }
        if (!Chinese()) return;
        for (const auto& text : chinese) {
            EXPECT_NE(said.find(text), std::string::npos) << text << " in:\n" << said;
        }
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

    // The programs' archive alone, unpacked into folder: what the programs own, no starter kit.
    static void UnpackProgramsOnly(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder / "data");
        for (const char* file :
             {"mivodesk.exe", "data/wmivo.exe", "install.cmd", "README.md", "使用说明.txt"}) {
            std::filesystem::copy_file(Source() / PathFromUtf8(file), folder / PathFromUtf8(file));
        }
        for (const char* sub : {"help", "licences"}) {
            std::filesystem::copy(Source() / sub, folder / sub,
                                  std::filesystem::copy_options::recursive);
        }
    }

    TempDir temp_;
    std::filesystem::path tools_ = temp_ / "tools";
    std::filesystem::path log_ = temp_ / "icacls.log";
    std::filesystem::path output_ = temp_ / "install.out";
    // Blank, parentheses and Chinese: cmd must keep all of them.
    std::filesystem::path target_ = temp_ / "网吧 mivo (x64)";
};

TEST(InstallCmdCodePage, TheTestsRunUnderTheCodePageTheyAreFor) {
    const char* locale = std::getenv("MIVO_WINE_LOCALE");
    const bool chinese = locale != nullptr && std::string_view(locale) == "zh_CN.UTF-8";
    EXPECT_EQ(GetOEMCP() == 936, chinese) << GetOEMCP();
}

TEST_F(InstallCmd, FirstInstallCopiesProgramsAndStarterKitThenSetsThePermissions) {
    const ProgramRun run = Install({PathToUtf8(target_)});
    ASSERT_EQ(run.exitCode, 0);
    for (const char* file :
         {"mivodesk.exe", "data/wmivo.exe", "help/weather.html", "weatherpic/bk.png",
          "weatherpic/晴.png", "install.cmd", "mivo-logon.xml", "README.md", "使用说明.txt",
          "data/mivo.ini", "data/gg.txt", "data/sf.txt", "gg/notice.png"}) {
        EXPECT_EQ(ReadBytes(target_ / PathFromUtf8(file)), ReadBytes(Source() / PathFromUtf8(file)))
            << file;
    }
    for (const char* folder : {"desk", "ico", "icobig", "info", "bj", "gg", "mivo"}) {
        EXPECT_TRUE(std::filesystem::is_directory(target_ / folder)) << folder;
    }
    EXPECT_EQ(Recorded(), IntendedPermissions());
    const std::string target = PathToUtf8(target_);
    ExpectSaid(
        {"mivo is installed in \"" + target + "\".", "Version installed: " + std::string(Version()),
         "Next: make mivo run at every logon",
         "    schtasks /create /xml \"" + target + "\\mivo-logon.xml\" /tn mivo"},
        {"mivo 已安装在 \"" + target + "\"。", "下一步：在这个管理员命令提示符里设置登录时运行"});
    EXPECT_EQ(Said().find("kept"), std::string::npos) << Said();
    EXPECT_EQ(Said().find("replaced"), std::string::npos) << Said();
    EXPECT_EQ(ReadBytes(target_ / "mivo-version.txt"), std::string(Version()) + "\r\n");
}

// An upgrade says which version it replaced: the one the last install.cmd noted, or that it is
// unknown for programs installed before it noted one.
TEST_F(InstallCmd, AnUpgradeSaysTheVersionItReplaced) {
    std::filesystem::create_directories(target_ / "data");
    WriteBytes(target_ / "mivodesk.exe", "an old mivodesk");
    WriteUtf16Text(target_ / "data" / "mivo.ini", "[mivo]\r\n城市=福州\r\n");
    ASSERT_EQ(Install({PathToUtf8(target_)}).exitCode, 0);
    ExpectSaid({"Version installed: " + std::string(Version()),
                "It replaced an earlier version, number unknown."},
               {"替换了以前的版本，版本号不详"});

    WriteBytes(target_ / "mivo-version.txt", "0.9.0\r\n");
    ASSERT_EQ(Install({PathToUtf8(target_)}).exitCode, 0);
    ExpectSaid({"Version replaced: 0.9.0"}, {"替换的版本：0.9.0"});
    EXPECT_EQ(Said().find("number unknown"), std::string::npos) << Said();
}

// The programs' archive alone would install an empty café: a first installation is refused and
// says where the kit goes; nothing is installed.
TEST_F(InstallCmd, AFirstInstallWithoutTheStarterKitIsRefused) {
    const auto programs = temp_ / "mivo-1.0.0-windows" / "mivo";
    UnpackProgramsOnly(programs);
    const ProgramRun run = InstallFrom(programs, {PathToUtf8(target_)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(target_ / "mivodesk.exe"));
    EXPECT_TRUE(Recorded().empty()) << "no permissions set";
    ExpectSaid({"this is a first installation, and the starter kit (settings, pictures, logon "
                "task) is not beside the programs",
                "Unpack the starter kit mivo-version-starter-kit.zip into \"" +
                    PathToUtf8(programs) + "\""},
               {"这是第一次安装，但程序旁边没有初始套件"});

    // An upgrade needs no kit: the café's own files are there.
    std::filesystem::create_directories(target_ / "data");
    WriteUtf16Text(target_ / "data" / "mivo.ini", "[mivo]\r\n城市=福州\r\n");
    EXPECT_EQ(InstallFrom(programs, {PathToUtf8(target_)}).exitCode, 0);
    EXPECT_EQ(ReadBytes(target_ / "mivodesk.exe"), ReadBytes(Source() / "mivodesk.exe"));
}

// Explorer's "Extract all" makes two folders side by side: the kit is found in its own.
TEST_F(InstallCmd, TheStarterKitIsFoundWhereExtractAllPutIt) {
    const auto programs = temp_ / "mivo-1.0.0-windows" / "mivo";
    UnpackProgramsOnly(programs);
    const auto kit = temp_ / "mivo-1.0.0-starter-kit" / "mivo";
    std::filesystem::create_directories(kit / "data");
    for (const char* file : {"data/mivo.ini", "data/gg.txt", "mivo-logon.xml"}) {
        std::filesystem::copy_file(Source() / file, kit / file);
    }
    for (const char* folder : {"desk", "gg", "weatherpic"}) {
        std::filesystem::copy(Source() / folder, kit / folder,
                              std::filesystem::copy_options::recursive);
    }
    const ProgramRun run = InstallFrom(programs, {PathToUtf8(target_)});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    for (const char* file : {"mivodesk.exe", "data/mivo.ini", "data/gg.txt", "mivo-logon.xml",
                             "weatherpic/bk.png", "gg/notice.png"}) {
        EXPECT_EQ(ReadBytes(target_ / file), ReadBytes(Source() / file)) << file;
    }
    ExpectSaid({"The starter kit: " + PathToUtf8(kit)}, {"初始套件：" + PathToUtf8(kit)});
}

// The operator's files in the install folder stay, the weather pictures one by one, and the run
// names what it kept of the unpacked folder and where to edit it from now on.
TEST_F(InstallCmd, UpgradeReplacesTheProgramsAndKeepsWhatTheOperatorMade) {
    std::filesystem::create_directories(target_ / "data");
    std::filesystem::create_directories(target_ / "desk");
    std::filesystem::create_directories(target_ / "weatherpic");
    WriteBytes(target_ / "mivodesk.exe", "an old mivodesk");
    WriteBytes(target_ / "data" / "wmivo.exe", "an old wmivo");
    WriteUtf16Text(target_ / "data" / "mivo.ini", "[mivo]\r\n网吧名称=星光网吧\r\n城市=福州\r\n");
    const std::string settings = ReadBytes(target_ / "data" / "mivo.ini");
    WriteBytes(target_ / "desk" / "ours.jpg", "the café's own background");
    WriteBytes(target_ / "weatherpic" / "bk.png", "the café's own panel");
    WriteBytes(target_ / "weatherpic" / PathFromUtf8("阴转多云.png"), "a picture the kit lacks");
    WriteUtf16Text(target_ / "mivo-logon.xml", "<Task><Command>D:\\mivo\\mivodesk.exe</Command>");
    const std::string task = ReadBytes(target_ / "mivo-logon.xml");

    const ProgramRun run = Install({PathToUtf8(target_)});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadBytes(target_ / "mivodesk.exe"), ReadBytes(Source() / "mivodesk.exe"));
    EXPECT_EQ(ReadBytes(target_ / "data" / "wmivo.exe"), ReadBytes(Source() / "data/wmivo.exe"));
    EXPECT_EQ(ReadBytes(target_ / PathFromUtf8("使用说明.txt")),
              ReadBytes(Source() / PathFromUtf8("使用说明.txt")));
    EXPECT_EQ(ReadBytes(target_ / "data" / "mivo.ini"), settings);
    EXPECT_EQ(ReadBytes(target_ / "desk" / "ours.jpg"), "the café's own background");
    EXPECT_FALSE(std::filesystem::exists(target_ / "desk" / "dawn.jpg")) << "no demo added";
    EXPECT_EQ(ReadBytes(target_ / "weatherpic" / "bk.png"), "the café's own panel");
    EXPECT_EQ(ReadBytes(target_ / "weatherpic" / PathFromUtf8("阴转多云.png")),
              "a picture the kit lacks");
    EXPECT_EQ(ReadBytes(target_ / "weatherpic" / PathFromUtf8("晴.png")),
              ReadBytes(Source() / "weatherpic" / PathFromUtf8("晴.png")))
        << "a missing picture is added";
    EXPECT_EQ(ReadBytes(target_ / "mivo-logon.xml"), task);
    EXPECT_EQ(ReadBytes(target_ / "data" / "gg.txt"), ReadBytes(Source() / "data/gg.txt"))
        << "what the install folder lacked is copied";
    EXPECT_EQ(Recorded(), IntendedPermissions());

    const std::string target = PathToUtf8(target_);
    const std::string source = PathToUtf8(Source());
    ExpectSaid({"mivo is installed in \"" + target + "\".",
                "These were already in the install folder and were kept as they are; the ones in "
                "\"" +
                    source + "\" were not used:",
                "    data\\mivo.ini\r\n", "    mivo-logon.xml\r\n", "    desk\\\r\n",
                "the pictures already in weatherpic\\; missing ones were added",
                "From now on, edit them in \"" + target + "\" (as administrator)."},
               {"安装文件夹里已经有下面这些，保留了原样，没有用 \"" + source + "\" 里的：",
                "weatherpic\\ 里已有的图片，缺的已补上",
                "以后请直接修改 \"" + target + "\" 里的这些文件（用管理员身份）。"});
    const std::string said = Said();
    for (const char* copied : {"data\\gg.txt", "data\\sf.txt", "    ico\\\r\n", "    gg\\\r\n"}) {
        EXPECT_EQ(said.find(copied), std::string::npos) << copied << " was copied, not kept";
    }
}

// Empty picture folders (an earlier install made them without the kit) are no work of the
// operator's: they are filled from the kit and not reported as kept; a folder with a file stays.
TEST_F(InstallCmd, EmptyPictureFoldersAreFilledFromTheKit) {
    for (const char* folder : {"desk", "gg", "bj"}) {
        std::filesystem::create_directories(target_ / folder);
    }
    WriteBytes(target_ / "bj" / "ours.png", "the café's own banner");
    ASSERT_EQ(Install({PathToUtf8(target_)}).exitCode, 0);
    EXPECT_EQ(ReadBytes(target_ / "gg" / "notice.png"), ReadBytes(Source() / "gg" / "notice.png"));
    EXPECT_FALSE(std::filesystem::is_empty(target_ / "desk"));
    EXPECT_EQ(ReadBytes(target_ / "bj" / "ours.png"), "the café's own banner");
    const std::string said = Said();
    EXPECT_NE(said.find("    bj\\\r\n"), std::string::npos) << said;
    for (const char* copied : {"    desk\\\r\n", "    gg\\\r\n"}) {
        EXPECT_EQ(said.find(copied), std::string::npos) << copied << " was filled, not kept";
    }
}

// mivodesk stamps data\mivo.ini at every start (版权 and BUG), so a run before the kit was
// installed leaves a file of those alone: no work of the operator's, it is filled from the kit;
// any other key makes it the operator's, kept as it is. The stamp 版权 is read through the code
// page, so it is recognised on a Chinese Windows; under another code page the file is kept.
TEST_F(InstallCmd, AMivoIniOfTheProgramsStampsAloneIsFilledFromTheKit) {
    namespace key = platform::settings_key;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string_view, std::string>> entries;
        bool operators;
    };
    const std::string credit = CreditLine();
    const std::vector<Case> cases = {
        {"the stamps alone",
         {{key::kCredit.name, credit}, {key::kHelpPage.name, "file:///C:/mivo/help/weather.html"}},
         false},
        {"the stamps and a city",
         {{key::kCity.name, "福州"}, {key::kCredit.name, credit}, {key::kHelpPage.name, "x"}},
         true},
        {"the help page's stamp and a café name",
         {{key::kHelpPage.name, "x"}, {key::kCafeName.name, "星光网吧"}},
         true},
        {"an empty city", {{key::kCredit.name, credit}, {key::kCity.name, ""}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(target_);
        std::filesystem::create_directories(target_ / "data");
        const auto settings = target_ / "data" / "mivo.ini";
        // Written as mivodesk writes it: through the profile functions, the file started by them.
        platform::ProfileFile profile(settings);
        for (const auto& [name, value] : c.entries) {
            profile.WriteString(platform::kSettingsSection, name, value);
        }
        const std::string before = ReadBytes(settings);
        ASSERT_EQ(Install({PathToUtf8(target_)}).exitCode, 0) << Said();
        const bool kept = c.operators || !Chinese();
        EXPECT_EQ(ReadBytes(settings), kept ? before : ReadBytes(Source() / "data" / "mivo.ini"));
        EXPECT_EQ(Said().find("    data\\mivo.ini\r\n") != std::string::npos, kept) << Said();
    }
}

// The programs' archive alone over an install folder that has only the stamps' mivo.ini: still a
// first installation, refused until the kit is beside the programs.
TEST_F(InstallCmd, AStampsOnlyMivoIniIsNoSettingsForAFirstInstall) {
    if (!Chinese()) GTEST_SKIP() << "the stamp is recognised under the Chinese code page only";
    const auto programs = temp_ / "mivo-1.0.0-windows" / "mivo";
    UnpackProgramsOnly(programs);
    std::filesystem::create_directories(target_ / "data");
    platform::ProfileFile(target_ / "data" / "mivo.ini")
        .WriteString(platform::kSettingsSection, platform::settings_key::kCredit.name,
                     CreditLine());
    EXPECT_EQ(InstallFrom(programs, {PathToUtf8(target_)}).exitCode, 1) << Said();
    EXPECT_FALSE(std::filesystem::exists(target_ / "mivodesk.exe"));
    ExpectSaid({"this is a first installation"}, {"这是第一次安装"});
}

// Weather pictures are the only thing the install folder had: that is reported too.
TEST_F(InstallCmd, KeptWeatherPicturesAloneAreReported) {
    std::filesystem::create_directories(target_ / "weatherpic");
    WriteBytes(target_ / "weatherpic" / "bk.png", "the café's own panel");
    ASSERT_EQ(Install({PathToUtf8(target_)}).exitCode, 0);
    EXPECT_EQ(ReadBytes(target_ / "weatherpic" / "bk.png"), "the café's own panel");
    ExpectSaid({"the pictures already in weatherpic\\; missing ones were added",
                "From now on, edit them in \"" + PathToUtf8(target_) + "\""},
               {"weatherpic\\ 里已有的图片，缺的已补上"});
}

// A double-click: how to run it, then a wait for a key so that the window does not vanish; a
// caller that types nothing is not held up.
TEST_F(InstallCmd, WithoutAFolderItShowsItsUsageAndWaitsForAKey) {
    ProgramOptions nobodyTypes;
    nobodyTypes.standardInput = "";
    nobodyTypes.holdStandardInput = true;
    nobodyTypes.timeout = std::chrono::milliseconds(4000);
    const ProgramRun waiting = Install({}, 0, nobodyTypes);
    EXPECT_TRUE(waiting.timedOut) << "ended with " << waiting.exitCode << " without a key";

    ProgramOptions aKey;
    aKey.standardInput = "x";
    aKey.holdStandardInput = true;
    const ProgramRun run = Install({}, 0, aKey);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2);
    const std::string source = PathToUtf8(Source());
    ExpectSaid({"Usage: install.cmd <install folder>, for example install.cmd C:\\mivo",
                "Run it as administrator from a command prompt",
                "\"" + source + "\\install.cmd\" C:\\mivo", "Press any key to close this window."},
               {"用法：install.cmd <安装文件夹>", "请以管理员身份在命令提示符中运行",
                "按任意键关闭这个窗口。"});
    EXPECT_TRUE(Recorded().empty());

    EXPECT_EQ(Install({}).exitCode, 2) << "no input: no wait";
}

TEST_F(InstallCmd, AFailingPermissionStepFailsTheInstall) {
    const ProgramRun run = Install({PathToUtf8(target_)}, 5);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Recorded().size(), 1u) << "stops at the first failure";
}

}  // namespace
}  // namespace mivo::test
