#include <gtest/gtest.h>

#include "common/app.hpp"
#include "common/operator_advice.hpp"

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

// What the operator reads first: the advice that fits the error, with the picture's name where a
// picture is at fault, and the error's own text left to follow it.
TEST(OperatorAdvice, FitsTheErrorAndNamesThePicture) {
    const struct {
        const char* program;
        const char* message;
        const char* advice;
    } cases[] = {
        {"mivodesk",
         "Cannot read the picture \"D:\\mivo\\desk\\海边.jpg\". Call failed (0x80004005)",
         "图片“海边.jpg”损坏或不是真正的 JPEG/PNG/BMP 图片：请换一张图片，或用画图程序另存一次。"},
        {"MIVODESK", "The picture \"/srv/mivo/desk/big.png\" is too large: 40000 x 30000",
         "图片“big.png”太大：请把它缩小到屏幕大小左右再放进来。"},
        {"mivodesk", "Cannot create file \"C:\\mivo\\data\\mivo.bmp\". There is not enough space",
         "文件保存不了：请检查 data 文件夹是否可写、磁盘是否已满。"},
        {"mivodesk", "Cannot open file \"C:\\mivo\\data\\gg.txt\". Access is denied",
         "有一个文件打不开：请检查文件“gg.txt”是否还在、能否用记事本打开。"},
        {"mivodesk", "Something nobody foresaw",
         "墙纸没有做成：请把下面的英文信息和 data\\mivo.log 交给技术支持。"},
        {"wmivo", "Timed out connecting to www.weather.com.cn",
         "连不上天气网站：请检查网线、防火墙和代理，在浏览器里打开 www.weather.com.cn 试试。"},
        {"wmivo", "SSL certificate problem: self-signed certificate",
         "天气网站的证书不被信任：请检查这台电脑的日期和时间，或在 data\\mivo.ini 里改写 "
         "天气网址。"},
        {"wmivo", "the site does not know station 101230101",
         "天气网站不认识这个城市的站点：请在 data\\mivo.ini 的 城市 里换一个附近的城市。"},
        {"wmivo", "Text exceeds memo capacity.",
         "下载到的网页太大，不是天气预报：请检查 data\\mivo.ini 里的 天气网址。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OperatorAdvice(c.program, c.message), c.advice) << c.message;
    }
}

}  // namespace
}  // namespace mivo
