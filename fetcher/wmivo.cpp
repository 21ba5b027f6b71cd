// wmivo <city>: downloads the city's forecast page and writes mivoweather.ini beside itself.
#include "fetcher/main.hpp"
#include "platform/entry.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    return mivo::fetcher::RunFetcher(arguments, mivo::fetcher::DefaultFetcherSettings());
}
