#include <gtest/gtest.h>

#include "common/app.hpp"

namespace mivo {
namespace {

TEST(ApplicationTitle, FileNameUpToFirstDotWithLaterLettersLowered) {
    EXPECT_EQ(ApplicationTitle("wmivo.exe"), "wmivo");
    EXPECT_EQ(ApplicationTitle("MIVODESK.EXE"), "Mivodesk");
    EXPECT_EQ(ApplicationTitle("mivodesk"), "mivodesk");
    EXPECT_EQ(ApplicationTitle("my.tool.exe"), "my");
}

TEST(ErrorBoxText, AppendsDotAfterCharactersAboveDot) {
    EXPECT_EQ(ErrorBoxText("The specified file was not found"),
              "The specified file was not found.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("Really!"), "Really!");  // '!' sorts before '.'
    EXPECT_EQ(ErrorBoxText("C:\\data\\mivo.ini"), "C:\\data\\mivo.ini.");
    EXPECT_EQ(ErrorBoxText("无图"), "无图.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
}  // namespace mivo
