// wmivo <city>: downloads the city's forecast page and writes mivoweather.ini beside itself.
#include "common/about.hpp"
#include "fetcher/run_fetcher.hpp"
#include "platform/entry.hpp"
#include "platform/program.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: wmivo <city>\n"
    "Looks the city up in the weather website's station list, downloads its three-day forecast "
    "and writes it to mivoweather.ini beside the program; mivodesk runs it at every logon with "
    "the city from data/mivo.ini. Without a city, or with one the list lacks, it ends at once. "
    "A run ends at the latest five minutes after the download starts. "
    "--version, --help and /? show this text and do nothing else.\n";

}  // namespace

int MivoMain(const std::vector<std::string>& arguments) {
    if (mivo::IsAboutRequest(arguments)) {
        mivo::platform::ShowInformation("wmivo", mivo::AboutText("wmivo", kUsage));
        return 0;
    }
    return mivo::fetcher::RunFetcher(arguments, mivo::fetcher::DefaultFetcherSettings());
}
