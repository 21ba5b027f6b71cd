#include "common/operator_advice.hpp"

#include <array>

#include "common/text.hpp"

namespace mivo {
namespace {

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The name between the first pair of double quotes after the start, "" without one.
std::string QuotedName(std::string_view message, std::string_view start) {
    const std::size_t open = message.find('"', message.find(start));
    if (open == std::string_view::npos) return {};
    const std::size_t close = message.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(message.substr(open + 1, close - open - 1));
}

// The file name at the end of a path, whichever slash the system writes.
std::string FileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsNetworkFailure(std::string_view message) {
    constexpr std::array kSigns = {"Timed out connecting to",
                                   "No data from",
                                   "could not be resolved",
                                   "Could not resolve",
                                   "could not be established",
                                   "Couldn't connect",
                                   "Failed to connect",
                                   "reset or terminated",
                                   "timed out",
                                   "closed before the whole page",
                                   "Connection refused"};
    for (const char* sign : kSigns) {
        if (Holds(message, sign)) return true;
    }
    return false;
}

std::string PictureAdvice(std::string_view message) {
    if (message.starts_with("Cannot read the picture")) {
        return "图片“" + FileName(QuotedName(message, "picture")) +
               "”损坏或不是真正的 JPEG/PNG/BMP 图片：请换一张图片，或用画图程序另存一次。";
    }
    return "图片“" + FileName(QuotedName(message, "picture")) +
           "”太大：请把它缩小到屏幕大小左右再放进来。";
}

std::string FetcherAdvice(std::string_view message) {
    if (Holds(message, "certificate")) {
        return "天气网站的证书不被信任：请检查这台电脑的日期和时间，或在 data\\mivo.ini 里改写 "
               "天气网址。";
    }
    if (message.starts_with("the site does not know station")) {
        return "天气网站不认识这个城市的站点：请在 data\\mivo.ini 的 城市 里换一个附近的城市。";
    }
    if (message.starts_with("HTTP/")) {
        return "天气网站回答了错误，没有给出预报：请稍后再试，或检查 data\\mivo.ini 里的 "
               "天气网址。";
    }
    if (message.starts_with("Text exceeds memo capacity")) {
        return "下载到的网页太大，不是天气预报：请检查 data\\mivo.ini 里的 天气网址。";
    }
    if (message.starts_with("Unable to write to")) {
        return "天气文件写不进去：请检查 data 文件夹是否可写、磁盘是否已满。";
    }
    return "天气预报没有下载成功：请检查网络、防火墙和代理，详情见 data\\mivo.log。";
}

std::string ComposerAdvice(std::string_view message) {
    if (message.starts_with("The specified file was not found")) {
        return "找不到 mivodesk 旁边的某个图片文件夹：请按使用说明把缺少的文件夹建好（空文件夹"
               "也可以）。";
    }
    if (message.starts_with("Cannot read the picture") || Holds(message, "is too large")) {
        return PictureAdvice(message);
    }
    if (message.starts_with("Cannot open file")) {
        return "有一个文件打不开：请检查文件“" + FileName(QuotedName(message, "file")) +
               "”是否还在、能否用记事本打开。";
    }
    if (message.starts_with("Cannot create file") || message.starts_with("Unable to write to") ||
        message.starts_with("Cannot write to")) {
        return "文件保存不了：请检查 data 文件夹是否可写、磁盘是否已满。";
    }
    if (Holds(message, "group policy")) {
        return "墙纸已经保存，但组策略指定了桌面墙纸：请在组策略里取消“桌面墙纸”这一项。";
    }
    if (message.starts_with("Out of memory")) {
        return "内存不够：请关闭其它程序，或换一张小一些的图片。";
    }
    if (Holds(message, "denied")) {
        return "没有读取权限：请让登录的用户能读取 mivodesk 的文件夹和图片。";
    }
    if (message.starts_with("Not a screen size")) {
        return "屏幕大小写错了：请写成 宽x高，例如 1920x1080。";
    }
    return "墙纸没有做成：请把下面的英文信息和 data\\mivo.log 交给技术支持。";
}

}  // namespace

std::string OperatorAdvice(std::string_view program, std::string_view message) {
    if (EqualsIgnoringAsciiCase(program, "wmivo")) {
        if (IsNetworkFailure(message)) {
            return "连不上天气网站：请检查网线、防火墙和代理，在浏览器里打开 www.weather.com.cn "
                   "试试。";
        }
        return FetcherAdvice(message);
    }
    return ComposerAdvice(message);
}

}  // namespace mivo
