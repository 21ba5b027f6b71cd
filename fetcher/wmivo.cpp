// wmivo <city>: downloads the city's forecast page and writes mivoweather.ini beside itself.
#include "common/about.hpp"
#include "fetcher/run_fetcher.hpp"
#include "platform/entry.hpp"
#include "platform/process.hpp"
#include "platform/program.hpp"

namespace {

constexpr const char* kUsage =
    "用法：wmivo <城市>\n"
    "在天气网站的站点表里找到这个城市，下载它三天的天气预报，写进程序旁边的 mivoweather.ini；"
    "mivodesk 每次登录时用 data\\mivo.ini 里的城市运行它。不写城市，或站点表里没有这个城市时，"
    "马上结束。每次运行最晚在开始下载五分钟后结束。--version、--help 和 /? 只显示这段说明。\n\n"
    "Usage: wmivo <city>\n"
    "Looks the city up in the weather website's station list, downloads its three-day forecast "
    "and writes it to mivoweather.ini beside the program; mivodesk runs it at every logon with "
    "the city from data\\mivo.ini. Without a city, or with one the list lacks, it ends at once. "
    "A run ends at the latest five minutes after the download starts. "
    "wmivo --publish fetches the forecast of the city in data/mivo.ini (城市) and publishes it "
    "to its shared folder (共享目录) for the whole café; exit code 0 once published. "
    "--version, --help and /? show this text and do nothing else.\n";

}  // namespace

int MivoMain(const std::vector<std::string>& arguments) {
    if (mivo::IsAboutRequest(arguments)) {
        mivo::platform::ShowInformation("wmivo", mivo::AboutText("wmivo", kUsage));
        return 0;
    }
    if (arguments.size() == 1 && arguments.front() == "--publish") {
        return mivo::fetcher::PublishForCafe(mivo::fetcher::DefaultFetcherSettings());
    }
    const int exitCode =
        mivo::fetcher::RunFetcher(arguments, mivo::fetcher::DefaultFetcherSettings());
    // The weather file, the log and the lock are done with: the composer goes on now, even when a
    // thread of this process, left in a file server that stopped answering, keeps it from ending.
    mivo::platform::AnnounceResultToStarter();
    return exitCode;
}
