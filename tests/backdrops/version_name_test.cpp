/*
 * Checks how Windows version numbers turn into a name, and how such a name turns into a pair of
 * offsets. Both tests walk a table with non-fatal expectations, so a wrong row is reported with
 * its input and the rest still run.
 */
#include <gtest/gtest.h>

#include "composer/icon_backdrops.hpp"
#include "composer/version_name.hpp"

namespace mivo::composer {
namespace {

TEST(GetWindowsVersionName, EveryRowOfTheTable) {
    struct Case {
        int platformId, major, minor;
        const char* name;
    };
    const Case cases[] = {
        {0, 3, 1, "Windows 32"},     {0, 9, 9, "Windows 32"},       {1, 4, 0, "Windows 95"},
        {1, 4, 1, "Windows 98"},     {1, 4, 10, "Windows 98"},  // 4.10 reads 4.1
        {1, 4, 90, "Windows Me"},    {1, 4, 9, "Windows Me"},       {1, 4, 3, "Windows 9x"},
        {1, 5, 0, "Windows 9x"},     {2, 3, 51, "Windows NT 3.51"}, {2, 3, 5, "Windows "},
        {2, 4, 0, "Windows NT 4.0"}, {2, 5, 0, "Windows 2000"},     {2, 5, 1, "Windows XP"},
        {2, 5, 10, "Windows XP"},    {2, 5, 2, "Windows 2003"},     {2, 6, 0, "Windows Vista"},
        {2, 6, 1, "Windows 7"},      {2, 6, 2, "Windows 8"},        {2, 6, 3, "Windows "},
        {2, 10, 0, "Windows "},      {3, 10, 0, "Windows ??"},      {-1, 0, 0, "Windows ??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetWindowsVersionName(c.platformId, c.major, c.minor), c.name)
            << c.platformId << " " << c.major << "." << c.minor;
    }
}

TEST(BackdropOffset, OnlyWindowsXpSitsFurtherIn) {
    struct Case {
        const char* name;
        int dx, dy;
    };
    // The name has to match whole: "Windows XP " with a trailing space gets 14, 6.
    const Case cases[] = {{"Windows XP", 24, 14},  {"Windows 7", 14, 6}, {"Windows 2000", 14, 6},
                          {"Windows 2003", 14, 6}, {"Windows ", 14, 6},  {"Windows XP ", 14, 6}};
    for (const auto& c : cases) {
        const BackdropOffset offset = BackdropOffsetFor(c.name);
        EXPECT_EQ(offset.dx, c.dx) << c.name;
        EXPECT_EQ(offset.dy, c.dy) << c.name;
    }
}

}  // namespace
}  // namespace mivo::composer
