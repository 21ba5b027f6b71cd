/*
 * Checks the texts an operator gets to see: the title cut from a program's file name, the closing
 * dot of an error message, and the Chinese advice chosen for an English error. The advice is
 * picked by program name and message, takes picture, file, folder or site names from the message
 * or a separate detail string, and writes its own paths with the separator asked for. The tables
 * compare whole strings, so any change of wording in the advice has to be made here as well.
 */
#include <gtest/gtest.h>

#include "common/app.hpp"
#include "common/operator_advice.hpp"

namespace mivo {
namespace {

TEST(ApplicationTitle, FileNameUpToFirstDotWithLaterLettersLowered) {
    EXPECT_EQ(ApplicationTitle("wmivo.exe"), "wmivo");
    // The first letter keeps its case and only the later ones are lowered, so the result is
    // neither all upper nor all lower case.
    EXPECT_EQ(ApplicationTitle("MIVODESK.EXE"), "Mivodesk");
    EXPECT_EQ(ApplicationTitle("mivodesk"), "mivodesk");
    // The cut is at the first dot, not at the extension: "tool" goes as well.
    EXPECT_EQ(ApplicationTitle("my.tool.exe"), "my");
}

// Only the last character decides. 'd' (0x64) lies above '.' (0x2E) and gets a dot; '.' itself
// does not, so a finished sentence is not given a second one.
TEST(ErrorBoxText, AppendsDotAfterCharactersAboveDot) {
    EXPECT_EQ(ErrorBoxText("The specified file was not found"),
              "The specified file was not found.");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("Really!"), "Really!");  // '!' sorts before '.'
    EXPECT_EQ(ErrorBoxText("C:\\data\\mivo.ini"), "C:\\data\\mivo.ini.");
    // In UTF-8 this text ends in the byte 0xBE. Compared as a signed char it would be negative,
    // sort below '.' and lose its dot.
    EXPECT_EQ(ErrorBoxText("无图"), "无图.");
    // Empty text has no last character to look at and must stay empty rather than become a lone
    // dot.
    EXPECT_EQ(ErrorBoxText(""), "");
}

// What the operator reads first: the advice that fits the error, with the picture's or file's
// name where one is at fault, and the error's own text left to follow it. The messages are those
// the programs throw, on either system.
TEST(OperatorAdvice, FitsTheErrorAndNamesThePicture) {
    const struct {
        // One row spells the name MIVODESK and still expects the advice for a picture that is too
        // large, so letter case must not matter there.
        const char* program;
        // Some messages contain the text of another row, and the more specific reading has to win.
        // "Cannot open file ... Access is denied" leads to advice about that file, while "Access
        // is denied" alone leads to advice about read permission. A picture that cannot be read
        // splits three ways by the end of its message: not found, permission denied, or else
        // damaged.
        const char* message;
        // Names are the last part of the quoted path, whichever slash it uses:
        // "/srv/mivo/desk/big.png" and "D:\mivo\desk\海边.jpg" give big.png and 海边.jpg.
        const char* advice;
    } cases[] = {
        {"mivodesk", "The specified file was not found",
         "找不到 mivodesk "
         "旁边的某个图片文件夹：请按使用说明把缺少的文件夹建好（空文件夹也可以）。"},
        {"mivodesk",
         "Cannot read the picture \"D:\\mivo\\desk\\海边.jpg\". Call failed (0x80004005)",
         "图片“海边.jpg”损坏或不是真正的 JPEG/PNG/BMP 图片：请换一张图片，或用画图程序另存一次。"},
        {"mivodesk",
         "Cannot read the picture \"/srv/mivo/weatherpic/bk.png\": No such file or directory",
         "找不到图片“bk.png”：请把它放回原来的文件夹。"},
        {"mivodesk",
         "Cannot read the picture \"C:\\mivo\\weatherpic\\bk.png\": The system cannot find the "
         "file specified. (0x80070002)",
         "找不到图片“bk.png”：请把它放回原来的文件夹。"},
        {"mivodesk", "Cannot read the picture \"/srv/mivo/bj/b.png\": Permission denied",
         "图片“b.png”读不了：请让登录的用户能读取它。"},
        {"MIVODESK", "The picture \"/srv/mivo/desk/big.png\" is too large: 40000 x 30000",
         "图片“big.png”太大：请把它缩小到屏幕大小左右再放进来。"},
        {"mivodesk", "Cannot create file \"C:\\mivo\\data\\mivo.bmp\". There is not enough space",
         "文件保存不了：请检查 data 文件夹是否可写、磁盘是否已满。"},
        {"mivodesk", "Unable to write to C:\\mivo\\data\\mivo.ini",
         "文件“mivo.ini”写不进去：请检查 data 文件夹是否可写、磁盘是否已满。"},
        {"mivodesk", "Cannot open file \"C:\\mivo\\data\\gg.txt\". Access is denied",
         "有一个文件打不开：请检查文件“gg.txt”是否还在、能否用记事本打开。"},
        {"mivodesk",
         "Cannot open file \"/srv/mivo/data/sf.txt\". It is a link to another file, which is not "
         "followed in this folder",
         "文件“sf.txt”是一个链接，data 文件夹里的链接不会被打开：请把文件本身放进 data 文件夹"
         "（几台电脑共用同一份通知时，把它复制到每台电脑上）。"},
        {"mivodesk", "Cannot open file \"/srv/mivo/data/gg.txt\". It is not a regular file",
         "文件“gg.txt”不是普通的文本文件：请换成用记事本保存的文件。"},
        // Saved, but not made the desktop's wallpaper.
        {"mivodesk",
         "The wallpaper was saved to C:\\mivo\\data\\mivo.bmp but a group policy sets the "
         "desktop's wallpaper (C:\\corp\\brand.bmp)",
         "墙纸已经做好，保存在 data\\mivo.bmp，但没能设成桌面墙纸：组策略指定了桌面墙纸，请在组策略"
         "里取消“桌面墙纸”这一项。"},
        {"mivodesk", "Failed to set data for 'WallpaperStyle'",
         "墙纸已经做好，保存在 "
         "data\\mivo.bmp，但没能设成桌面墙纸：墙纸的显示方式写不进注册表，请检查"
         "这个用户能否修改 HKCU\\Control Panel\\Desktop（组策略或安全软件可能禁止）。"},
        {"mivodesk",
         "The wallpaper was saved to /srv/mivo/data/mivo.bmp but could not be set on this desktop: "
         "none of the programs that set it on X11 is installed (feh, xwallpaper, hsetroot, "
         "nitrogen)",
         "墙纸已经做好，保存在 data\\mivo.bmp，但没能设成桌面墙纸：这个桌面设置墙纸的程序一个也没有"
         "装，请装上下面列出的程序之一。"},
        {"mivodesk",
         "The wallpaper was saved to /srv/mivo/data/mivo.bmp but could not be set on this desktop: "
         "qdbus (exit code 1) failed on KDE",
         "墙纸已经做好，保存在 data\\mivo.bmp，但没能设成桌面墙纸：设置墙纸的程序失败了，请看下面的"
         "英文信息，检查桌面环境。"},
        {"mivodesk", "Out of memory for a 40000 x 30000 canvas",
         "内存不够：请关闭其它程序，或换一张小一些的图片。"},
        {"mivodesk", "Access is denied",
         "没有读取权限：请让登录的用户能读取 mivodesk 的文件夹和图片。"},
        {"mivodesk", "Not a screen size: \"1920\" (expected WIDTHxHEIGHT, such as 1920x1080)",
         "屏幕大小写错了：请写成 宽x高，例如 1920x1080。"},
        {"mivodesk", "Some backgrounds could not be prepared",
         "有的背景图片没能预先处理：请看上面写着 failed 的行，换掉或删掉那些图片。"},
        {"mivodesk", "Something nobody foresaw",
         "墙纸没有做成：请把下面的英文信息和 data\\mivo.log 交给技术支持。"},
        {"wmivo", "Timed out connecting to www.weather.com.cn",
         "连不上天气网站 www.weather.com.cn：请检查网线、防火墙和代理，在浏览器里打开 "
         "www.weather.com.cn 试试。"},
        {"wmivo", "Could not resolve host: www.weather.com.cn",
         "连不上天气网站 www.weather.com.cn：请检查网线、防火墙和代理，在浏览器里打开 "
         "www.weather.com.cn 试试。"},
        {"wmivo", "SSL certificate problem: self-signed certificate",
         "天气网站的证书不被信任：请检查这台电脑的日期和时间，或在 data\\mivo.ini 里改写 "
         "天气网址。"},
        {"wmivo", "the site does not know station 101230101",
         "天气网站不认识这个城市的站点：请在 data\\mivo.ini 的 城市 里换一个附近的城市。"},
        {"wmivo", "HTTP/1.1 404 Not Found",
         "天气网站回答了错误，没有给出预报：请稍后再试，或检查 data\\mivo.ini 里的 天气网址。"},
        {"wmivo", "HTTP/1.1 302 Found (Location: http://other.example/x)",
         "天气网站把网页转到了别的网址，mivo 不跟过去：请按括号里的 Location 检查 data\\mivo.ini "
         "里的 天气网址。"},
        {"wmivo", "Text exceeds memo capacity.",
         "下载到的网页太大，不是天气预报：请检查 data\\mivo.ini 里的 天气网址。"},
        {"wmivo", "Unable to write to C:\\mivo\\data\\mivoweather.ini",
         "文件“mivoweather.ini”写不进去：请检查 data 文件夹是否可写、磁盘是否已满。"},
        {"wmivo", "Cannot open file \"/srv/mivo/data/mivo.ini\". Permission denied",
         "有一个文件打不开：请检查文件“mivo.ini”是否还在、能否用记事本打开。"},
        {"wmivo", "Transferred a partial file",
         "天气预报没有下载成功：请检查网络、防火墙和代理，详情见 data\\mivo.log。"},
    };
    for (const auto& c : cases) {
        // The backslash is passed explicitly so that the expected texts hold on both systems. It
        // shapes only the paths the advice itself writes: a message naming /srv/mivo/data/mivo.bmp
        // still expects data\mivo.bmp.
        EXPECT_EQ(OperatorAdvice(c.program, c.message, '\\'), c.advice) << c.message;
    }
}

// The error's detail names what its text cannot: the folder to make, the site the fetcher used
// (天气网址 when the café set one), and a site that connected but sent nothing is not a cable.
TEST(OperatorAdvice, NamesTheFolderAndTheSiteFromTheDetail) {
    const struct {
        const char* program;
        // A failed connection and a site that sends no data get different advice, although both
        // name the site.
        const char* message;
        const char* detail;
        const char* advice;
    } cases[] = {
        {"mivodesk", "The specified file was not found", "missing folder: C:\\mivo\\info",
         "找不到图片文件夹 info：请按使用说明在 mivodesk 旁边把它建好（空文件夹也可以）。"},
        {"mivodesk", "The specified file was not found", "missing folder: /srv/mivo/gg",
         "找不到图片文件夹 gg：请按使用说明在 mivodesk 旁边把它建好（空文件夹也可以）。"},
        {"wmivo", "A connection with the server could not be established",
         "address: https://天气.example:8443/weather/101230101.shtml",
         "连不上天气网站 https://天气.example:8443：请检查网线、防火墙和代理，在浏览器里打开 "
         "https://天气.example:8443 试试。"},
        {"wmivo", "No data from 127.0.0.1 for 20 s",
         "address: http://127.0.0.1:8080/weather/101230101.shtml",
         "天气网站 http://127.0.0.1:8080 没有回答：请稍后再试，或在浏览器里打开 "
         "http://127.0.0.1:8080 看看它是否正常。"},
        {"wmivo", "No data from www.weather.com.cn for 20 s", "",
         "天气网站 www.weather.com.cn 没有回答：请稍后再试，或在浏览器里打开 www.weather.com.cn "
         "看看它是否正常。"},
        // Another error's detail names no site: the advice stays its own.
        {"wmivo", "HTTP/1.1 404 Not Found", "address: http://127.0.0.1:8080/weather/1.shtml",
         "天气网站回答了错误，没有给出预报：请稍后再试，或检查 data\\mivo.ini 里的 天气网址。"},
    };
    for (const auto& c : cases) {
        // The same missing-folder message without a detail, in the table above, can only speak of
        // some picture folder.
        EXPECT_EQ(OperatorAdvice(c.program, c.message, '\\', c.detail), c.advice) << c.message;
    }
}

// On Linux the files the advice names are written with its slash; nothing else changes.
TEST(OperatorAdvice, PathsTakeTheSystemsSlash) {
    EXPECT_EQ(OperatorAdvice("wmivo", "HTTP/1.1 404 Not Found", '/'),
              "天气网站回答了错误，没有给出预报：请稍后再试，或检查 data/mivo.ini 里的 天气网址。");
    EXPECT_EQ(OperatorAdvice("mivodesk", "Something nobody foresaw", '/'),
              "墙纸没有做成：请把下面的英文信息和 data/mivo.log 交给技术支持。");
    // Only the path of the saved picture changes here. The registry key keeps its backslashes, so
    // replacing each backslash in the finished sentence would break this case.
    EXPECT_EQ(
        OperatorAdvice("mivodesk", "Failed to set data for 'WallpaperStyle'", '/'),
        "墙纸已经做好，保存在 data/mivo.bmp，但没能设成桌面墙纸：墙纸的显示方式写不进注册表，请检查"
        "这个用户能否修改 HKCU\\Control Panel\\Desktop（组策略或安全软件可能禁止）。");
    // Leaving the separator out must give the same text as passing the system's own.
    EXPECT_EQ(OperatorAdvice("wmivo", "HTTP/1.1 404 Not Found"),
              OperatorAdvice("wmivo", "HTTP/1.1 404 Not Found", kSystemPathSeparator));
    // Every advice is one sentence, for the box's first line and the log.
    for (const char* message : {"Cannot read the picture \"x.png\": broken", "HTTP/1.1 500",
                                "the site does not know station 1", "anything"}) {
        // Each message is tried with both programs, also with the one it does not belong to, so
        // the fallback advice is held to the same form.
        for (const char* program : {"mivodesk", "wmivo"}) {
            const std::string advice = OperatorAdvice(program, message, '/');
            // The Chinese full stop takes several bytes in UTF-8, so the ending is compared as a
            // string, not as one char.
            EXPECT_TRUE(advice.ends_with("。")) << advice;
            EXPECT_EQ(advice.find('\n'), std::string::npos) << advice;
        }
    }
}

}  // namespace
}  // namespace mivo
