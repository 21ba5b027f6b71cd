// Reads icon positions out of a stand-in shell process under Wine, the way the composer reads
// them out of Explorer.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_icons.hpp"
#include "tests/support/desktop_state.hpp"
#include "tests/support/stand_in_shell.hpp"

namespace mivo::test {
namespace {

using platform::DesktopIconWatch;
using platform::IconPosition;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<IconPosition> Positions(const std::vector<std::pair<int, int>>& points) {
    std::vector<IconPosition> positions;
    for (const auto& [x, y] : points) positions.push_back({x, y});
    return positions;
}

TEST(DesktopIcons, NoShellNoPositions) {
    EXPECT_TRUE(platform::ReadDesktopIconPositions().empty());
}

TEST(DesktopIcons, ProgmanDesktopInItemOrder) {
    const std::vector<std::pair<int, int>> points = {{100, 50}, {0, 0}, {300, 200}, {140, 50}};
    StandInShell shell("progman", points);
    const auto positions = platform::ReadDesktopIconPositions();
    ASSERT_EQ(positions.size(), points.size());
    EXPECT_EQ(positions, Positions(points));
}

TEST(DesktopIcons, ViewUnderUntitledWorkerW) {
    const std::vector<std::pair<int, int>> points = {{20, 30}, {500, 400}};
    StandInShell shell("workerw", points);
    const auto positions = platform::ReadDesktopIconPositions();
    ASSERT_EQ(positions.size(), points.size());
    EXPECT_EQ(positions, Positions(points));
}

// Windows 11 24H2: the view under Progman again, a WorkerW among Progman's children.
TEST(DesktopIcons, ViewUnderProgmanBesideAChildWorkerW) {
    const std::vector<std::pair<int, int>> points = {{75, 10}, {75, 110}, {640, 480}};
    StandInShell shell("progman-24h2", points);
    EXPECT_EQ(platform::ReadDesktopIconPositions(), Positions(points));
}

TEST(DesktopIcons, EmptyDesktop) {
    StandInShell shell("progman", {});
    EXPECT_TRUE(platform::ReadDesktopIconPositions().empty());
}

TEST(DesktopIcons, LeavesNoHandleAndNoRemoteBlockBehind) {
    StandInShell shell("progman", {{10, 10}, {60, 10}});
    platform::ReadDesktopIconPositions();  // the first call may set up lasting system state
    const DWORD handlesBefore = shell.OwnHandleCount();
    const int blocksBefore = shell.RemoteBlockCount();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(platform::ReadDesktopIconPositions().size(), 2u);
    EXPECT_EQ(shell.OwnHandleCount(), handlesBefore);
    EXPECT_EQ(shell.RemoteBlockCount(), blocksBefore);
}

// A hung Explorer would otherwise hold the logon for as long as it hangs.
TEST(DesktopIcons, HungShellGivesNoPositionsWithinAFewSeconds) {
    StandInShell shell("progman-hung", {{10, 10}, {60, 10}});
    const auto start = std::chrono::steady_clock::now();
    const auto positions = platform::ReadDesktopIconPositions();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(positions.empty());
    EXPECT_LT(waited, std::chrono::seconds(10));
}

// The user's shell is Explorer while the object lives (the tests' prefix declares one of its own).
class ExplorerIsTheShell {
  public:
    ExplorerIsTheShell()
        : user_(RegistryRoot::CurrentUser, kWinlogonKey, "Shell", "explorer.exe") {}

  private:
    RegistryValueForTest user_;
};

TEST(DesktopIconWatch, WaitsForAnIconViewOnlyWhereExplorerIsTheShell) {
    struct Case {
        const char* user;  // the Winlogon "Shell" values; nullptr: none
        const char* machine;
        bool waits;
    };
    const Case cases[] = {
        {"explorer.exe", "explorer.exe", true},
        {"C:\\Windows\\Explorer.EXE", "cafe.exe", true},
        {"\"C:\\Windows\\explorer.exe\" /noshelldde", "cafe.exe", true},
        {nullptr, "explorer.exe", true},
        {nullptr, nullptr, true},  // Winlogon's default is Explorer
        {"cafe.exe", "explorer.exe", false},
        {"C:\\explorer.exe.d\\cafe.exe", "explorer.exe", false},
        {nullptr, "D:\\cafe\\shell.exe -desktop", false},
        {"  ", "cafe.exe", false},  // a blank value is no value
    };
    const auto value = [](const char* text) {
        return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "(none)") + " / " +
                     (c.machine ? c.machine : "(none)"));
        const RegistryValueForTest machine(RegistryRoot::LocalMachine, kWinlogonKey, "Shell",
                                           value(c.machine));
        const RegistryValueForTest user(RegistryRoot::CurrentUser, kWinlogonKey, "Shell",
                                        value(c.user));
        const auto start = Clock::now();
        // A shell that is not waited for gets a long bound, so a busy machine can't pass for one.
        DesktopIconWatch watch(c.waits ? 300ms : 5s);
        const platform::DesktopIconsFound found = watch.ReadWhenSettled();
        const auto waited = Clock::now() - start;
        EXPECT_TRUE(found.positions.empty());
        if (c.waits) {
            EXPECT_EQ(found.missing, "the desktop had no icon view after 0.3 s");
            EXPECT_GE(waited, 300ms);
            EXPECT_LT(waited, 2s);
        } else {
            EXPECT_EQ(found.missing, "");
            EXPECT_LT(waited, 2s);
        }
    }
}

// A logon: the shell makes its desktop after the run started, or fills its view in two steps.
TEST(DesktopIconWatch, AShellStillStartingIsWaitedForUntilItsViewIsFilled) {
    const std::vector<std::pair<int, int>> points = {{30, 20}, {30, 120}, {30, 220}};
    const struct {
        const char* layout;
        ShellStart start;
    } cases[] = {
        {"progman", {.viewAfterMilliseconds = 1500}},
        {"workerw", {.restAfterMilliseconds = 400}},
        {"progman-24h2", {.viewAfterMilliseconds = 600, .restAfterMilliseconds = 400}},
    };
    const ExplorerIsTheShell explorer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        DesktopIconWatch watch(8s);
        StandInShell shell(c.layout, points, c.start);
        const platform::DesktopIconsFound found = watch.ReadWhenSettled();
        EXPECT_EQ(found.positions, Positions(points));
        EXPECT_EQ(found.missing, "");
    }
}

// The view was there at the first look: the time the run spent drawing meanwhile counts toward
// its settling, and the positions are read at once.
TEST(DesktopIconWatch, AShellReadyBeforeTheRunIsReadWithoutWaiting) {
    const std::vector<std::pair<int, int>> points = {{10, 10}, {60, 10}};
    StandInShell shell("progman", points);
    const ExplorerIsTheShell explorer;
    DesktopIconWatch watch(8s);
    std::this_thread::sleep_for(600ms);  // the background being drawn
    const auto start = Clock::now();
    const platform::DesktopIconsFound found = watch.ReadWhenSettled();
    // Less than the half second a view's item count must stay the same.
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_EQ(found.positions, Positions(points));
}

// The view was filled long before the watch (the shell's desktop thread has run for longer than
// a starting shell's): the positions are read at once, without the half second of settling.
TEST(DesktopIconWatch, AViewFilledBeforeTheWatchIsReadAtOnce) {
    const std::vector<std::pair<int, int>> points = {{10, 10}, {60, 10}, {110, 10}};
    StandInShell shell("workerw", points);
    const ExplorerIsTheShell explorer;
    std::this_thread::sleep_for(1700ms);
    const auto start = Clock::now();
    DesktopIconWatch watch(8s);
    const platform::DesktopIconsFound found = watch.ReadWhenSettled();
    EXPECT_LT(Clock::now() - start, 400ms);
    EXPECT_EQ(found.positions, Positions(points));
}

// An old shell thread with a view that has no items yet may not have begun to fill it: it is
// given the settle time like a view made during the run.
TEST(DesktopIconWatch, AnEmptyViewIsNotTakenAsFilled) {
    StandInShell shell("progman", {});
    const ExplorerIsTheShell explorer;
    std::this_thread::sleep_for(1700ms);
    const auto start = Clock::now();
    DesktopIconWatch watch(8s);
    EXPECT_TRUE(watch.ReadWhenSettled().positions.empty());
    EXPECT_GE(Clock::now() - start, 500ms);
}

TEST(DesktopIconWatch, AHungShellGivesNoPositionsWithinTheBound) {
    StandInShell shell("progman-hung", {{10, 10}});
    const ExplorerIsTheShell explorer;
    const auto start = Clock::now();
    DesktopIconWatch watch(2s);
    EXPECT_TRUE(watch.ReadWhenSettled().positions.empty());
    EXPECT_LT(Clock::now() - start, 10s);
}

}  // namespace
}  // namespace mivo::test
