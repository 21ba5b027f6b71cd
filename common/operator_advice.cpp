/*
 * Turns an error's English text into one Chinese sentence that tells the operator what to do.
 * OperatorAdvice picks a branch by the program's name; the branch tries phrases of the message in
 * turn and ends in a general sentence when none fits. The phrases are matched exactly, case
 * included, so rewording an error where it is thrown changes its advice without any warning. The
 * order of the tests matters, since one message can hold several of the phrases.
 */
#include "common/operator_advice.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"

namespace mivo {
namespace {

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The name between the first pair of double quotes after the start, "" without one.
std::string QuotedName(std::string_view message, std::string_view start) {
    // When start is missing, the inner find gives npos and a search from npos finds nothing, so
    // the result is "" and not some other quoted text.
    const std::size_t open = message.find('"', message.find(start));
    if (open == std::string_view::npos) return {};
    const std::size_t close = message.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(message.substr(open + 1, close - open - 1));
}

// The file name at the end of a path, whichever slash the system writes.
std::string FileName(std::string_view path) {
    // A path that ends in a slash gives "", as an empty path does; ComposerAdvice tests for that
    // before it names a folder.
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsNetworkFailure(std::string_view message) {
    // A phrase may stand anywhere in the message. "Timed out connecting to" and "timed out" are
    // both listed because the match minds case.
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
    const std::string name = "图片“" + FileName(QuotedName(message, "picture")) + "”";
    // ComposerAdvice sends two kinds of message here. One that doesn't start this way came because
    // it holds "is too large".
    if (!message.starts_with("Cannot read the picture")) {
        return name + "太大：请把它缩小到屏幕大小左右再放进来。";
    }
    // The same failure in two wordings: the first is Linux's, the second Windows'.
    if (Holds(message, "No such file") || Holds(message, "cannot find the file")) {
        return "找不到" + name + "：请把它放回原来的文件夹。";
    }
    if (Holds(message, "denied")) {
        return name + "读不了：请让登录的用户能读取它。";
    }
    // What is left was neither missing nor refused, so the picture's content is taken to be at
    // fault.
    return name + "损坏或不是真正的 JPEG/PNG/BMP 图片：请换一张图片，或用画图程序另存一次。";
}

// "Unable to write to <path>": the file it names.
std::string WriteAdvice(std::string_view message) {
    constexpr std::string_view kStart = "Unable to write to ";
    // The callers test for the start without its last space, so a message may be shorter than
    // kStart; min then makes the path empty where substr would throw. "Unable to write to
    // data/mivo.bmp" gives "data/mivo.bmp", and the advice names "mivo.bmp".
    const std::string_view path = message.substr(std::min(message.size(), kStart.size()));
    return "文件“" + FileName(path) + "”写不进去：请检查 data 文件夹是否可写、磁盘是否已满。";
}

// "Cannot open file \"<path>\". <reason>": a notice or the settings file.
std::string OpenAdvice(std::string_view message) {
    const std::string name = "文件“" + FileName(QuotedName(message, "file")) + "”";
    if (Holds(message, "It is a link")) {
        return name +
               "是一个链接，data 文件夹里的链接不会被打开：请把文件本身放进 data 文件夹"
               "（几台电脑共用同一份通知时，把它复制到每台电脑上）。";
    }
    if (Holds(message, "not a regular file")) {
        return name + "不是普通的文本文件：请换成用记事本保存的文件。";
    }
    return "有一个文件打不开：请检查" + name + "是否还在、能否用记事本打开。";
}

std::string FetcherAdvice(std::string_view message) {
    if (Holds(message, "certificate")) {
        return "天气网站的证书不被信任：请检查这台电脑的日期和时间，或在 data\\mivo.ini 里改写 "
               "天气网址。";
    }
    if (message.starts_with("the site does not know station")) {
        return "天气网站不认识这个城市的站点：请在 data\\mivo.ini 的 城市 里换一个附近的城市。";
    }
    // Must stand before the plain "HTTP/" test below, which would take a redirect as well and hide
    // the hint about its Location.
    if (message.starts_with("HTTP/") && Holds(message, "(Location:")) {
        return "天气网站把网页转到了别的网址，mivo 不跟过去：请按括号里的 Location 检查 "
               "data\\mivo.ini 里的 天气网址。";
    }
    if (message.starts_with("HTTP/")) {
        return "天气网站回答了错误，没有给出预报：请稍后再试，或检查 data\\mivo.ini 里的 "
               "天气网址。";
    }
    if (message.starts_with("Text exceeds memo capacity")) {
        return "下载到的网页太大，不是天气预报：请检查 data\\mivo.ini 里的 天气网址。";
    }
    if (message.starts_with("Unable to write to")) return WriteAdvice(message);
    if (message.starts_with("Cannot open file")) return OpenAdvice(message);
    return "天气预报没有下载成功：请检查网络、防火墙和代理，详情见 data\\mivo.log。";
}

// The wallpaper file was made and saved, and only making it the desktop's wallpaper failed.
std::string NotSetAdvice(std::string_view message) {
    constexpr std::string_view kSaved = "墙纸已经做好，保存在 data\\mivo.bmp，但没能设成桌面墙纸：";
    if (Holds(message, "group policy")) {
        return std::string(kSaved) + "组策略指定了桌面墙纸，请在组策略里取消“桌面墙纸”这一项。";
    }
    if (Holds(message, "is installed")) {
        return std::string(kSaved) +
               "这个桌面设置墙纸的程序一个也没有装，请装上下面列出的程序之一。";
    }
    if (message.starts_with("Failed to set data for")) {
        return std::string(kSaved) +
               "墙纸的显示方式写不进注册表，请检查这个用户能否修改 HKCU\\Control "
               "Panel\\Desktop（组策略或安全软件可能禁止）。";
    }
    if (Holds(message, "but was not applied")) {
        // Both of Windows' routes were tried and read back.
        return std::string(kSaved) +
               "系统两种设置方法都没有接受它（有的 Windows 版本注销后重新登录时会这样），"
               "请注销后重新登录一次，仍不行请看下面的英文信息。";
    }
    return std::string(kSaved) + "设置墙纸的程序失败了，请看下面的英文信息，检查桌面环境。";
}

// ComposerAdvice asks this before it looks for "denied", so a refusal met while setting the
// wallpaper isn't explained as an unreadable picture.
bool WallpaperWasSaved(std::string_view message) {
    return message.starts_with("The wallpaper was saved to") ||
           message.starts_with("Failed to set data for");
}

// What follows "<label>: " in the error's detail, "" when the detail is something else.
std::string DetailAfter(std::string_view detail, std::string_view label) {
    if (!detail.starts_with(label)) return {};
    return std::string(detail.substr(label.size()));
}

std::string ComposerAdvice(std::string_view message, std::string_view detail) {
    if (message.starts_with("The specified file was not found")) {
        // Empty when the detail is missing or has another label; the advice then speaks of some
        // folder without naming it.
        const std::string folder = FileName(DetailAfter(detail, "missing folder: "));
        if (!folder.empty()) {
            return "找不到图片文件夹 " + folder +
                   "：请按使用说明在 mivodesk 旁边把它建好（空文件夹也可以）。";
        }
        return "找不到 mivodesk 旁边的某个图片文件夹：请按使用说明把缺少的文件夹建好（空文件夹"
               "也可以）。";
    }
    if (message.starts_with("Cannot read the picture") || Holds(message, "is too large")) {
        return PictureAdvice(message);
    }
    if (WallpaperWasSaved(message)) return NotSetAdvice(message);
    if (message.starts_with("Cannot open file")) return OpenAdvice(message);
    if (message.starts_with("Unable to write to")) return WriteAdvice(message);
    if (message.starts_with("Cannot create file") || message.starts_with("Cannot write to")) {
        return "文件保存不了：请检查 data 文件夹是否可写、磁盘是否已满。";
    }
    if (message.starts_with("Out of memory")) {
        return "内存不够：请关闭其它程序，或换一张小一些的图片。";
    }
    // Comes after the tests for pictures and files, whose advice can name the file; a message that
    // reaches this line gets advice about permissions in general.
    if (Holds(message, "denied")) {
        return "没有读取权限：请让登录的用户能读取 mivodesk 的文件夹和图片。";
    }
    if (message.starts_with("Some backgrounds could not be prepared")) {
        return "有的背景图片没能预先处理：请看上面写着 failed 的行，换掉或删掉那些图片。";
    }
    if (message.starts_with("Not a screen size")) {
        return "屏幕大小写错了：请写成 宽x高，例如 1920x1080。";
    }
    return "墙纸没有做成：请把下面的英文信息和 data\\mivo.log 交给技术支持。";
}

// The site of the address the fetcher used, "http://www.weather.com.cn": scheme and host, as
// 天气网址 holds it; the weather website's own when the detail names none.
std::string SiteOf(std::string_view detail) {
    const std::string address = DetailAfter(detail, "address: ");
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos) return "www.weather.com.cn";
    const std::size_t path = address.find('/', scheme + 3);
    return address.substr(0, path);
}

// These sentences hold no "data\" path, so OperatorAdvice returns them without WithSeparator. A
// new sentence that names such a path would need it.
std::string NetworkAdvice(std::string_view message, std::string_view detail) {
    const std::string site = SiteOf(detail);
    // Connected, and then nothing came: the site, not the cable.
    if (Holds(message, "No data from")) {
        return "天气网站 " + site + " 没有回答：请稍后再试，或在浏览器里打开 " + site +
               " 看看它是否正常。";
    }
    return "连不上天气网站 " + site + "：请检查网线、防火墙和代理，在浏览器里打开 " + site +
           " 试试。";
}

// The advice is written with Windows' backslash; elsewhere its paths take the system's slash.
std::string WithSeparator(std::string advice, char separator) {
    if (separator == '\\') return advice;
    // The slash after "data" is the only one exchanged, so the registry key in NotSetAdvice keeps
    // its backslashes. One character replaces one, so the positions found stay right while the
    // loop goes on.
    constexpr std::string_view kDataFolder = "data\\";
    for (std::size_t at = advice.find(kDataFolder); at != std::string::npos;
         at = advice.find(kDataFolder, at + kDataFolder.size())) {
        advice[at + kDataFolder.size() - 1] = separator;
    }
    return advice;
}

}  // namespace

std::string OperatorAdvice(std::string_view program, std::string_view message, char separator,
                           std::string_view detail) {
    // A name other than "wmivo", an unknown one too, gets the composer's advice.
    if (!EqualsIgnoringAsciiCase(program, "wmivo")) {
        return WithSeparator(ComposerAdvice(message, detail), separator);
    }
    // Asked before FetcherAdvice, so an "HTTP/" message that also says "timed out" is explained as
    // a network failure.
    if (IsNetworkFailure(message)) return NetworkAdvice(message, detail);
    return WithSeparator(FetcherAdvice(message), separator);
}

}  // namespace mivo
