#include <gtest/gtest.h>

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
#else
TEST(RunningWindowsVersion, NoneWhereThisIsNotWindows) {
    EXPECT_FALSE(RunningWindowsVersion().has_value());
}
#endif

}  // namespace
}  // namespace mivo::platform
