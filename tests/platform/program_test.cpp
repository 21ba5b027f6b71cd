#include <gtest/gtest.h>

#include "platform/program.hpp"

namespace mivo::platform {
namespace {

// The test program itself is a program of the project: its file bears the platform's name for it.
TEST(ProgramFileName, NamesFilesTheWayThisPlatformNamesPrograms) {
    EXPECT_EQ(ProgramFileName("mivo_platform_tests"), ProgramFile().filename());
    EXPECT_EQ(ProgramFolder(), ProgramFile().parent_path());
}

}  // namespace
}  // namespace mivo::platform
