// Reads icon positions out of a stand-in shell process under Wine, the way the composer reads
// them out of Explorer.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop_icons.hpp"
#include "tests/backdrops/stand_in_shell.hpp"

namespace mivo::test {
namespace {

using platform::IconPosition;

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

}  // namespace
}  // namespace mivo::test
