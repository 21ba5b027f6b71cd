#include <gtest/gtest.h>

#include <string>

#include "platform/windows_version.hpp"

namespace mivo::platform {
namespace {

#ifdef _WIN32
// Wine answers as the Windows it is set to be: an NT version, 5.1 (XP) or later.
TEST(RunningWindowsVersion, AnNtVersionOnWindows) {
    const auto version = RunningWindowsVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->platformId, 2);  // VER_PLATFORM_WIN32_NT
    EXPECT_GE(version->major * 100 + version->minor, 501);
}

// The system's own numbers, not the 6.2 of a program without a manifest (as the tests are).
TEST(RunningWindowsVersion, TheSystemsOwnBuild) {
    const auto system = RunningWindowsBuild();
    ASSERT_TRUE(system.has_value());
    const auto version = RunningWindowsVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_GE(system->major, version->major);
    EXPECT_GT(system->build, 0);
}
#else
TEST(RunningWindowsVersion, NoneWhereThisIsNotWindows) {
    EXPECT_FALSE(RunningWindowsVersion().has_value());
    EXPECT_FALSE(RunningWindowsBuild().has_value());
}
#endif

TEST(RunningWindowsVersion, TheWallpaperIsCachedByPathFrom11Version24H2On) {
    const struct {
        WindowsBuild system;
        bool cached;
    } cases[] = {
        {{6, 7601}, false},    // 7
        {{10, 19045}, false},  // 10 22H2
        {{10, 22631}, false},  // 11 23H2
        {{10, 26100}, true},   // 11 24H2
        {{10, 26200}, true},   // later
        {{11, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system.major) + "." + std::to_string(c.system.build));
        EXPECT_EQ(WallpaperIsCachedByPath(c.system), c.cached);
    }
}

}  // namespace
}  // namespace mivo::platform
