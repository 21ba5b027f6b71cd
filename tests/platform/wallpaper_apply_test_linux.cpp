// mivodesk applying its wallpaper on each Linux desktop: recording stand-ins for the desktops'
// helper programs stand alone on PATH and write down how they were called; a real xfconfd under
// its own D-Bus session takes the Xfce properties.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "common/text.hpp"
#include "platform/profile.hpp"
#include "platform/wallpaper.hpp"
#include "platform/wallpaper_routes.hpp"
#include "tests/support/demo_tree.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/x_server_linux.hpp"

namespace mivo::test {
namespace {

const std::vector<std::string> kStandIns = {
    "gsettings",    "qdbus",      "qdbus6",  "gdbus",  "plasma-apply-wallpaperimage",
    "xfconf-query", "pcmanfm-qt", "swaymsg", "swaybg", "feh",
    "xwallpaper"};

// A stand-in appends "<name>\t<argument>\t..." to calls.log. It fails (exit code 1) when
// fail-<name> exists and its first line is empty or occurs in its arguments; it stops answering
// when hang-<name> exists; it prints out-<name>; swaybg stays running as the real one does.
// gsettings, xfconf-query and the qdbus tools (Plasma's Image) keep what they are set to and
// print it when asked, or print lie-<name> instead when it exists (a desktop that keeps another
// picture).
std::string StandInScript(const std::filesystem::path& folder) {
    const std::string dir = PathToUtf8(folder);
    return "#!/bin/sh\n"
           "name=${0##*/}\n"
           "{ printf '%s' \"$name\"; for a in \"$@\"; do printf '\\t%s' \"$a\"; done; "
           "printf '\\n'; } >> '" +
           dir + "/calls.log'\n" + "if [ -e '" + dir +
           "/hang-'\"$name\" ]; then exec /bin/sleep 60; fi\n" + "if [ -e '" + dir +
           "/fail-'\"$name\" ]; then\n" + "  pattern=; read -r pattern < '" + dir +
           "/fail-'\"$name\"\n" + "  case \"$*\" in *\"$pattern\"*) exit 1;; esac\n" + "fi\n" +
           "key=; value=; asked=\n"
           "case \"$name $1 $3 $#\" in\n"
           "  'gsettings set '*) key=\"$2-$3\"; value=\"$4\";;\n"
           "  'gsettings get '*) key=\"$2-$3\"; asked=1;;\n"
           "  'xfconf-query -c -p 4') key=\"$4\"; asked=1;;\n"
           "  'xfconf-query -c -p '*) key=\"$4\"; eval \"value=\\${$#}\";;\n"
           "esac\n"
           // Plasma's desktop script: the Image it writes is kept, and the read-back script
           // is answered with it for each of two desktops, a line each, as the shell's print
           // gives them, and the line break qdbus adds.
           "case \"$name:$4\" in\n"
           "  qdbus*\"writeConfig('Image', '\"*) key=plasma;"
           " value=${4#*\"writeConfig('Image', '\"}; value=${value%%\"'\"*};;\n"
           "  qdbus*\"readConfig('Image'\"*) key=plasma; asked=plasma;;\n"
           "esac\n"
           "key=$(printf '%s' \"$key\" | /usr/bin/tr / _)\n"
           "if [ -n \"$asked\" ]; then\n"
           "  if [ -e '" +
           dir + "/lie-'\"$name\" ]; then /bin/cat '" + dir +
           "/lie-'\"$name\"; exit 0; fi\n"
           "  if [ \"$asked\" = plasma ] && [ -e '" +
           dir +
           "/value-plasma' ]; then\n"
           "    read -r image < '" +
           dir +
           "/value-plasma'\n"
           "    printf 'wallpaper\\torg.kde.image\\t%s\\n' \"$image\" \"$image\"; printf '\\n'; "
           "exit 0\n"
           "  fi\n"
           "  if [ -e '" +
           dir + "/value-'\"$key\" ]; then /bin/cat '" + dir +
           "/value-'\"$key\"; fi\n"
           "  exit 0\n"
           "fi\n"
           "if [ -n \"$key\" ]; then printf '%s\\n' \"$value\" > '" +
           dir + "/value-'\"$key\"; fi\n" + "if [ -e '" + dir + "/out-'\"$name\" ]; then\n" +
           "  while IFS= read -r line; do printf '%s\\n' \"$line\"; done < '" + dir +
           "/out-'\"$name\"\n" + "fi\n" +
           "if [ \"$name\" = swaybg ]; then exec /bin/sleep 3; fi\n"
           "exit 0\n";
}

// A demo-kit tree with mivodesk, and a folder of stand-ins that is the whole PATH.
class StandInDesktop {
  public:
    StandInDesktop() : tree_(MIVO_DEMO_KIT, MIVO_MIVODESK) {
        // The errors reported as while testing: the kit itself ships quiet.
        platform::ProfileFile(tree_.Path() / "data" / "mivo.ini")
            .WriteString("mivo", "错误提示", "1");
        std::filesystem::create_directories(bin());
        for (const auto& name : kStandIns) {
            WriteBytes(bin() / name, StandInScript(bin()));
            std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
        }
    }

    // Leaves out the stand-ins that are not named.
    void KeepOnly(const std::set<std::string>& names) {
        for (const auto& name : kStandIns) {
            if (!names.contains(name)) std::filesystem::remove(bin() / name);
        }
    }
    // The stand-in fails when its arguments hold the text (any call when empty).
    void Fail(const std::string& name, const std::string& when = "") {
        WriteBytes(bin() / ("fail-" + name), when + "\n");
    }
    void Hang(const std::string& name) { WriteBytes(bin() / ("hang-" + name), ""); }
    void Answer(const std::string& name, const std::string& output) {
        WriteBytes(bin() / ("out-" + name), output);
    }
    // What gsettings or xfconf-query print when asked for a value, whatever was set.
    void Lie(const std::string& name, const std::string& output) {
        WriteBytes(bin() / ("lie-" + name), output);
    }

    // Runs the tree's own mivodesk as a child process, so the exit code and the error texts can be
    // checked as well as the calls.
    ProgramRun Run(const std::map<std::string, std::string>& session) const {
        ProgramOptions options;
        options.workingFolder = tree_.Path();
        options.environment = SessionVariables(session);
        return RunProgram(tree_.Program(), {}, options);
    }

    // The platform call itself, in this process, with the session's variables set while it runs.
    bool ApplyHere(const std::map<std::string, std::string>& session,
                   platform::WallpaperFit fit) const {
        // An unset variable is kept as nullopt, apart from one that was set but empty, so that it
        // can be unset again afterwards. SessionVariables gives each name once; a repeated name
        // would save the value set here instead of the original one.
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        for (const auto& [name, value] : SessionVariables(session)) {
            const char* old = std::getenv(name.c_str());
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (!std::filesystem::exists(Data("mivo.bmp"))) WriteBytes(Data("mivo.bmp"), "BM");
        // The result is taken while the session's variables are still set; they are put back only
        // after the call has ended.
        const bool applied = platform::SetWallpaper(Data("mivo.bmp"), fit).Applied();
        for (const auto& [name, value] : saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        return applied;
    }

    // The calls, one "<name> <argument> ..." each, in order; read once mivodesk has ended.
    std::vector<std::string> Calls() const {
        std::error_code error;
        if (!std::filesystem::exists(bin() / "calls.log", error)) return {};
        std::vector<std::string> calls;
        const std::string log = ReadBytes(bin() / "calls.log");
        for (const auto line : SplitLines(log)) {
            std::string call(line);
            std::replace(call.begin(), call.end(), '\t', ' ');
            calls.push_back(call);
        }
        return calls;
    }
    void ForgetCalls() const { std::filesystem::remove(bin() / "calls.log"); }

    std::filesystem::path Data(std::string_view name) const { return tree_.Path() / "data" / name; }
    std::string Picture() const { return PathToUtf8(Data("mivo.bmp")); }
    // The path is absolute, so a URI starts with three slashes. Nothing is percent-encoded, which
    // means the tree's path must not need it.
    std::string Uri(std::string_view name) const { return "file://" + PathToUtf8(Data(name)); }

  private:
    std::filesystem::path bin() const { return tree_.Path() / "bin"; }

    // The stand-ins are the whole PATH; no display to reach, so the session variables alone
    // decide.
    std::vector<std::pair<std::string, std::string>> SessionVariables(
        const std::map<std::string, std::string>& session) const {
        // The empty values hide what the desktop running the tests may have set. DISPLAY names a
        // server but none is expected to answer, so the session still counts as graphical.
        std::vector<std::pair<std::string, std::string>> variables = {{"PATH", PathToUtf8(bin())},
                                                                      {"DISPLAY", ":4711"},
                                                                      {"WAYLAND_DISPLAY", ""},
                                                                      {"XDG_CURRENT_DESKTOP", ""},
                                                                      {"DESKTOP_SESSION", ""},
                                                                      {"XDG_SESSION_TYPE", "x11"},
                                                                      {"SWAYSOCK", ""}};
        for (const auto& [name, value] : session) {
            // The default goes before the session's value is added, so a name occurs once and the
            // test's value is the one that counts.
            std::erase_if(variables, [&](const auto& entry) { return entry.first == name; });
            variables.emplace_back(name, value);
        }
        return variables;
    }
    DemoTree tree_;
};

// The expected script is compared character by character, blanks included, so a change to the
// script mivodesk sends has to be made here too.
std::string PlasmaScript(const std::string& uri) {
    return "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i];"
           " d.wallpaperPlugin = 'org.kde.image';"
           " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
           " d.writeConfig('Image', '" +
           uri + "'); d.writeConfig('FillMode', 6); }";
}

// The type name and the map are in the text form gdbus reads: strings keep their own quotes and
// the map's values stand in angle brackets. The fill mode is the same 6 as in the script.
std::string PlasmaSetWallpaper(const std::string& uri, int screen) {
    return "gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell --method "
           "org.kde.PlasmaShell.setWallpaper 'org.kde.image' {'Image': <'" +
           uri + "'>, 'FillMode': <6>} " + std::to_string(screen);
}

// Both generations of qdbus get the same arguments; only the program's name differs.
std::string Qdbus(const char* program, const std::string& uri) {
    return std::string(program) +
           " org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript " +
           PlasmaScript(uri);
}

std::string QdbusReadBack(const char* program) {
    return std::string(program) +
           " org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript " +
           platform::PlasmaReadBackScript();
}

std::string LastLine(const std::string& text) {
    const auto lines = SplitLines(text);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->empty()) return std::string(*line);
    }
    return {};
}

// Also used where no desktop is there to take the picture: saving it and ending with 0 without an
// error text is enough.
void ExpectApplied(const ProgramRun& run) {
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(run.errorTexts.empty()) << run.standardError;
}

TEST(WallpaperApply, GnomeFamilySetsItsKeys) {
    StandInDesktop desktop;
    desktop.Fail("gsettings", "picture-uri-dark");  // an older GNOME: no dark-style key
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}}));
    const std::string keys = "gsettings set org.gnome.desktop.background ";
    const std::string uri = "'" + desktop.Uri("mivo.bmp") + "'";
    EXPECT_EQ(desktop.Calls(), (std::vector<std::string>{
                                   keys + "picture-uri " + uri, keys + "picture-uri-dark " + uri,
                                   keys + "picture-options 'centered'",
                                   "gsettings get org.gnome.desktop.background picture-uri"}));

    desktop.ForgetCalls();
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "MATE"}}));
    EXPECT_EQ(desktop.Calls(),
              (std::vector<std::string>{
                  "gsettings set org.mate.background picture-filename '" + desktop.Picture() + "'",
                  "gsettings set org.mate.background picture-options 'centered'",
                  "gsettings get org.mate.background picture-filename"}));
}

// The run log names the route that applied the picture, and a route that applied it only after
// another had failed.
TEST(WallpaperApply, TheLogSaysWhichRouteAppliedIt) {
    StandInDesktop desktop;
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "GNOME"}}));
    EXPECT_NE(LastLine(ReadBytes(desktop.Data("mivo.log")))
                  .find("; wallpaper applied through gsettings; "),
              std::string::npos)
        << ReadBytes(desktop.Data("mivo.log"));

    desktop.KeepOnly({"feh", "xwallpaper"});
    desktop.Fail("feh");
    ExpectApplied(desktop.Run({{"DESKTOP_SESSION", "openbox"}}));
    EXPECT_NE(LastLine(ReadBytes(desktop.Data("mivo.log")))
                  .find("; wallpaper applied on the second try through xwallpaper; "),
              std::string::npos)
        << ReadBytes(desktop.Data("mivo.log"));
}

// A setter that answers well while the desktop keeps another picture (gsettings, xfconf-query)
// has not applied it: the next route is tried, and with none left the run fails, saying so.
TEST(WallpaperApply, ADesktopThatReadsBackAnotherPictureHasNotAppliedIt) {
    StandInDesktop desktop;
    desktop.Lie("gsettings", "'file:///usr/share/backgrounds/default.png'\n");
    const auto run = desktop.Run({{"XDG_CURRENT_DESKTOP", "GNOME"}});
    EXPECT_EQ(run.exitCode, 1);
    const std::string line = LastLine(ReadBytes(desktop.Data("mivo.log")));
    EXPECT_NE(line.find("; wallpaper not applied; error: "), std::string::npos) << line;
    EXPECT_NE(line.find("The wallpaper was saved to " + desktop.Picture() +
                        " but could not be set on this desktop: gsettings (reads back "
                        "'file:///usr/share/backgrounds/default.png') failed on GNOME.;"),
              std::string::npos)
        << line;

    desktop.Answer("xfconf-query", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n");
    desktop.Lie("xfconf-query", "/usr/share/backgrounds/xfce/default.png\n");
    EXPECT_FALSE(
        desktop.ApplyHere({{"XDG_CURRENT_DESKTOP", "XFCE"}}, platform::WallpaperFit::Centred));
    // Where it reads back the picture, it is applied (the same stand-in, telling the truth).
    std::filesystem::remove(desktop.Data("../bin/lie-xfconf-query"));
    EXPECT_TRUE(
        desktop.ApplyHere({{"XDG_CURRENT_DESKTOP", "XFCE"}}, platform::WallpaperFit::Centred));
}

TEST(WallpaperApply, PlasmaGetsANewPathOnEveryRun) {
    StandInDesktop desktop;
    desktop.KeepOnly({"qdbus6", "gdbus"});
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "KDE"}}));
    EXPECT_EQ(desktop.Calls(), (std::vector<std::string>{Qdbus("qdbus6", desktop.Uri("mivo-1.bmp")),
                                                         QdbusReadBack("qdbus6")}));
    EXPECT_EQ(ReadBytes(desktop.Data("mivo-1.bmp")), ReadBytes(desktop.Data("mivo.bmp")));

    // The second run hands Plasma the other name, so it loads the picture again; the name it
    // showed before goes.
    desktop.ForgetCalls();
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "KDE"}}));
    EXPECT_EQ(desktop.Calls(), (std::vector<std::string>{Qdbus("qdbus6", desktop.Uri("mivo-2.bmp")),
                                                         QdbusReadBack("qdbus6")}));
    EXPECT_EQ(ReadBytes(desktop.Data("mivo-2.bmp")), ReadBytes(desktop.Data("mivo.bmp")));
    EXPECT_FALSE(std::filesystem::exists(desktop.Data("mivo-1.bmp")));

    desktop.ForgetCalls();
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "KDE"}}));
    EXPECT_EQ(desktop.Calls(), (std::vector<std::string>{Qdbus("qdbus6", desktop.Uri("mivo-1.bmp")),
                                                         QdbusReadBack("qdbus6")}));
    EXPECT_FALSE(std::filesystem::exists(desktop.Data("mivo-2.bmp")));
}

// Plasma's desktop script reads back each desktop's picture: our file is applied; another file
// is not, and the next route is tried; an answer that cannot be understood, or a read-back
// Plasma refuses, leaves the picture applied as the setter said, and the log says it was not
// read back, so that a working desktop is never reported as failing.
TEST(WallpaperApply, PlasmaReadsBackItsPicture) {
    struct Case {
        const char* what;
        std::optional<std::string> answer;  // what the read-back prints instead of the truth
        bool readBackFails;
        int exitCode;
        std::string logWords;
    };
    const std::string otherFile = "file:///usr/share/wallpapers/Next/contents/images/1920x1080.png";
    const std::vector<Case> cases = {
        {"our file", std::nullopt, false, 0, "; wallpaper applied through qdbus6; "},
        {"another file", "wallpaper\torg.kde.image\t" + otherFile + "\n\n", false, 1,
         "; wallpaper not applied; error: "},
        {"another file on the second desktop",
         "wallpaper\torg.kde.image\tFILE\nwallpaper\torg.kde.image\t" + otherFile + "\n", false, 1,
         "but could not be set on this desktop: qdbus6 (reads back " + otherFile +
             ") failed on KDE."},
        {"nothing", "\n", false, 0,
         "; wallpaper applied through qdbus6 (could not read it back: Plasma named no desktop); "},
        {"an answer of another form", "[object Object]\n", false, 0,
         "; wallpaper applied through qdbus6 (could not read it back: Plasma named no desktop); "},
        {"an error", std::nullopt, true, 0,
         "; wallpaper applied through qdbus6 (could not read it back: exit code 1); "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandInDesktop desktop;
        desktop.KeepOnly({"qdbus6"});
        if (c.answer) {
            std::string answer = *c.answer;
            const auto file = answer.find("FILE");
            if (file != std::string::npos) answer.replace(file, 4, desktop.Uri("mivo-1.bmp"));
            desktop.Lie("qdbus6", answer);
        }
        if (c.readBackFails) desktop.Fail("qdbus6", "readConfig");
        const auto run = desktop.Run({{"XDG_CURRENT_DESKTOP", "KDE"}});
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError;
        EXPECT_EQ(desktop.Calls(),
                  (std::vector<std::string>{Qdbus("qdbus6", desktop.Uri("mivo-1.bmp")),
                                            QdbusReadBack("qdbus6")}));
        const std::string line = LastLine(ReadBytes(desktop.Data("mivo.log")));
        EXPECT_NE(line.find(c.logWords), std::string::npos) << line;
    }
}

// Plasma reading back another picture through its script is not the end: the shell's own call
// applies it on the second try.
TEST(WallpaperApply, PlasmaReadingBackAnotherPictureTakesTheNextRoute) {
    StandInDesktop desktop;
    desktop.KeepOnly({"qdbus6", "gdbus"});
    desktop.Lie("qdbus6", "wallpaper\torg.kde.image\tfile:///home/u/old.jpg\n");
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "KDE"}}));
    const std::string uri = desktop.Uri("mivo-1.bmp");
    EXPECT_EQ(desktop.Calls(),
              (std::vector<std::string>{Qdbus("qdbus6", uri), QdbusReadBack("qdbus6"),
                                        PlasmaSetWallpaper(uri, 0)}));
    EXPECT_NE(LastLine(ReadBytes(desktop.Data("mivo.log")))
                  .find("; wallpaper applied on the second try through gdbus; "),
              std::string::npos)
        << ReadBytes(desktop.Data("mivo.log"));
}

TEST(WallpaperApply, PlasmaWithLockedWidgetsTakesTheShellsOwnCall) {
    StandInDesktop desktop;
    // The last program is kept so that the list of calls can show that it was not needed.
    desktop.KeepOnly({"qdbus6", "qdbus", "gdbus", "plasma-apply-wallpaperimage"});
    // Plasma refuses desktop scripting while the widgets are locked.
    desktop.Fail("qdbus6");
    // Both script callers have to fail, since either of them would otherwise set the picture and
    // end the search.
    desktop.Fail("qdbus");
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "KDE"},
                               {"XDG_SESSION_TYPE", "wayland"},
                               {"WAYLAND_DISPLAY", "wayland-0"}}));
    const std::string uri = desktop.Uri("mivo-1.bmp");
    // The order is part of the check: each qdbus is tried once with the same URI, then gdbus sets
    // screen 0 and succeeds.
    EXPECT_EQ(desktop.Calls(), (std::vector<std::string>{Qdbus("qdbus6", uri), Qdbus("qdbus", uri),
                                                         PlasmaSetWallpaper(uri, 0)}));
}

TEST(WallpaperApply, NothingAppliedIsReportedAndExitsWithOne) {
    StandInDesktop desktop;
    desktop.KeepOnly({"qdbus", "gdbus", "plasma-apply-wallpaperimage"});
    for (const char* program : {"qdbus", "gdbus", "plasma-apply-wallpaperimage"}) {
        desktop.Fail(program);
    }
    const auto run = desktop.Run({{"XDG_CURRENT_DESKTOP", "KDE"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_EQ(run.errorTexts[0],
              "The wallpaper was saved to " + desktop.Picture() +
                  " but could not be set on this desktop: qdbus (exit code 1), gdbus (exit code "
                  "1), plasma-apply-wallpaperimage (exit code 1) failed on KDE.");
    // The operator learns that the file was made and saved, and what to look at.
    EXPECT_EQ(
        run.errorAdvice,
        std::vector<std::string>{"墙纸已经做好，保存在 data/mivo.bmp，但没能设成桌面墙纸：设置墙纸"
                                 "的程序失败了，请看下面的英文信息，检查桌面环境。"});
    const std::string uri = desktop.Uri("mivo-1.bmp");
    EXPECT_EQ(desktop.Calls(),
              (std::vector<std::string>{Qdbus("qdbus", uri), PlasmaSetWallpaper(uri, 0),
                                        "plasma-apply-wallpaperimage --fill-mode pad " +
                                            PathToUtf8(desktop.Data("mivo-1.bmp"))}));
    // The bitmap is saved all the same; the second name that no desktop took is gone.
    EXPECT_GT(std::filesystem::file_size(desktop.Data("mivo.bmp")), 54u);
    EXPECT_FALSE(std::filesystem::exists(desktop.Data("mivo-1.bmp")));
}

TEST(WallpaperApply, NoProgramForTheDesktopIsReported) {
    StandInDesktop desktop;
    desktop.KeepOnly({"gsettings", "swaybg"});
    const auto run = desktop.Run({});  // plain X11
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorTexts.size(), 1u) << run.standardError;
    EXPECT_EQ(run.errorTexts[0], "The wallpaper was saved to " + desktop.Picture() +
                                     " but could not be set on this desktop: none of the "
                                     "programs that set it on X11 is installed (feh, xwallpaper, "
                                     "hsetroot, nitrogen)");
    EXPECT_EQ(
        run.errorAdvice,
        std::vector<std::string>{"墙纸已经做好，保存在 data/mivo.bmp，但没能设成桌面墙纸：这个桌面"
                                 "设置墙纸的程序一个也没有装，请装上下面列出的程序之一。"});
    EXPECT_TRUE(desktop.Calls().empty());
}

TEST(WallpaperApply, NoGraphicalSessionSavesAndEndsWell) {
    StandInDesktop desktop;
    // Both display variables are empty now, and that outweighs the desktop's name: gsettings is on
    // PATH and would succeed, yet it is not called.
    const auto run = desktop.Run({{"DISPLAY", ""}, {"XDG_CURRENT_DESKTOP", "GNOME"}});
    ExpectApplied(run);
    EXPECT_TRUE(desktop.Calls().empty());
    // The headers of a common BMP file take 14 + 40 = 54 bytes, so a larger file holds pixels too.
    EXPECT_GT(std::filesystem::file_size(desktop.Data("mivo.bmp")), 54u);
}

TEST(WallpaperApply, XfceCreatesTheBackdropPropertiesItNeeds) {
    StandInDesktop desktop;
    desktop.Answer("xfconf-query",
                   "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                   "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\n");
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "XFCE"}}));
    const std::string set =
        "xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitorHDMI-1/workspace";
    const std::string picture = " -n -t string -s " + desktop.Picture();
    EXPECT_EQ(desktop.Calls(),
              (std::vector<std::string>{
                  "xfconf-query -c xfce4-desktop -l", set + "0/last-image" + picture,
                  set + "0/image-style -n -t int -s 1", set + "1/last-image" + picture,
                  set + "1/image-style -n -t int -s 1", set + "0/last-image"}));
}

TEST(WallpaperApply, LxqtGetsANewPathCentred) {
    StandInDesktop desktop;
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "LXQt"}}));
    EXPECT_EQ(desktop.Calls(), std::vector<std::string>{"pcmanfm-qt --set-wallpaper " +
                                                        PathToUtf8(desktop.Data("mivo-1.bmp")) +
                                                        " --wallpaper-mode center"});
}

TEST(WallpaperApply, WaylandCompositorsNeverGetAnXSetter) {
    StandInDesktop desktop;
    // With swaymsg refusing, the run has to go on to swaybg.
    desktop.Fail("swaymsg");
    ExpectApplied(desktop.Run({{"XDG_CURRENT_DESKTOP", "sway"},
                               {"XDG_SESSION_TYPE", "wayland"},
                               {"WAYLAND_DISPLAY", "wayland-1"},
                               {"SWAYSOCK", "/tmp/sway.sock"}}));
    const std::string swaybg = "swaybg -m center -i " + desktop.Picture();
    EXPECT_EQ(desktop.Calls(),
              (std::vector<std::string>{"swaymsg output * bg \"" + desktop.Picture() + "\" center",
                                        swaybg}));

    desktop.ForgetCalls();
    // The failure of swaymsg is still set, but Hyprland does not call it at all. DISPLAY is still
    // set too, so only the session's kind keeps feh from being tried.
    desktop.Fail("swaybg");
    const auto run = desktop.Run({{"XDG_CURRENT_DESKTOP", "Hyprland"},
                                  {"XDG_SESSION_TYPE", "wayland"},
                                  {"WAYLAND_DISPLAY", "wayland-1"}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(desktop.Calls(), std::vector<std::string>{swaybg}) << "feh is there, and not used";
}

// Several monitors: the desktops' own spanning modes.
TEST(WallpaperApply, SpannedReachesEachDesktopsSpanMode) {
    StandInDesktop desktop;
    desktop.Answer("xfconf-query", "/backdrop/screen0/monitorDP-1/workspace0/last-image\n");
    EXPECT_TRUE(desktop.ApplyHere({{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}},
                                  platform::WallpaperFit::Spanned));
    EXPECT_TRUE(
        desktop.ApplyHere({{"XDG_CURRENT_DESKTOP", "XFCE"}}, platform::WallpaperFit::Spanned));
    EXPECT_TRUE(desktop.ApplyHere({}, platform::WallpaperFit::Spanned));
    const std::string picture = desktop.Picture();
    EXPECT_EQ(desktop.Calls(),
              (std::vector<std::string>{
                  "gsettings set org.cinnamon.desktop.background picture-uri '" +
                      desktop.Uri("mivo.bmp") + "'",
                  "gsettings set org.cinnamon.desktop.background picture-options 'spanned'",
                  "gsettings get org.cinnamon.desktop.background picture-uri",
                  "xfconf-query -c xfce4-desktop -l",
                  "xfconf-query -c xfce4-desktop -p "
                  "/backdrop/screen0/monitorDP-1/workspace0/last-image -n -t string -s " +
                      picture,
                  "xfconf-query -c xfce4-desktop -p "
                  "/backdrop/screen0/monitorDP-1/workspace0/image-style -n -t int -s 6",
                  "xfconf-query -c xfce4-desktop -p "
                  "/backdrop/screen0/monitorDP-1/workspace0/last-image",
                  "feh --no-fehbg --bg-center --no-xinerama " + picture}));
}

TEST(WallpaperApply, AHungHelperIsEndedAndTheNextOneRuns) {
    StandInDesktop desktop;
    desktop.Hang("feh");
    const auto started = std::chrono::steady_clock::now();
    ExpectApplied(desktop.Run({{"DESKTOP_SESSION", "openbox"}}));
    const auto took = std::chrono::steady_clock::now() - started;
    // At least 10 seconds shows that the helper was given its time; less than 30 shows that its
    // end was not waited for.
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_LT(took, std::chrono::seconds(30));
    // feh is in the list because it logs its call before it hangs.
    EXPECT_EQ(desktop.Calls(),
              (std::vector<std::string>{"feh --no-fehbg --bg-center " + desktop.Picture(),
                                        "xwallpaper --center " + desktop.Picture()}));
}

// The real xfconfd, started by D-Bus activation in a session bus of the test's own, on a fresh
// account (an empty configuration folder) and a real X server.
TEST(WallpaperApply, RealXfconfOnAFreshAccount) {
    // Declared first, so the server is destroyed last and outlives the run that uses it.
    XServer display(XvfbCommand(1280, 720));
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    DemoTree tree(MIVO_DEMO_KIT, MIVO_MIVODESK);
    const auto config = tree.Path() / "config";
    ProgramOptions options;
    options.workingFolder = tree.Path();
    // PATH is not replaced here, so the real xfconf-query can be found. The configuration folder
    // lies inside the tree, which keeps the tester's own Xfce settings out of it.
    options.environment = {{"DISPLAY", display.Name()},
                           {"WAYLAND_DISPLAY", ""},
                           {"XDG_CURRENT_DESKTOP", "XFCE"},
                           {"XDG_SESSION_TYPE", "x11"},
                           {"XDG_CONFIG_HOME", PathToUtf8(config)}};
    // dbus-run-session starts a bus, runs the program after "--", ends the bus with it and hands
    // on its exit code. The checks below therefore see mivodesk's own result.
    const auto run =
        RunProgram("/usr/bin/dbus-run-session", {"--", PathToUtf8(tree.Program())}, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    // The bus daemon and xfconfd talk on standard error too; mivodesk says nothing.
    EXPECT_EQ(std::count(run.errorTitles.begin(), run.errorTitles.end(), "mivodesk"), 0)
        << run.standardError;
    // xfconfd writes the channel when its bus goes away.
    const std::string channel =
        ReadBytes(config / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfce4-desktop.xml");
    const std::string picture = PathToUtf8(tree.Path() / "data" / "mivo.bmp");
    // A fresh account has no backdrop properties to list, so mivodesk has to make up the path
    // itself: monitorscreen and workspace0 come from it.
    EXPECT_NE(channel.find("<property name=\"monitorscreen\""), std::string::npos) << channel;
    EXPECT_NE(channel.find("<property name=\"workspace0\""), std::string::npos) << channel;
    EXPECT_NE(
        channel.find("<property name=\"last-image\" type=\"string\" value=\"" + picture + "\"/>"),
        std::string::npos)
        << channel;
    EXPECT_NE(channel.find("<property name=\"image-style\" type=\"int\" value=\"1\"/>"),
              std::string::npos)
        << channel;
}

}  // namespace
}  // namespace mivo::test
