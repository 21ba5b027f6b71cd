// wmivo with a watchdog of two seconds, so that the tests can see the bound hold without waiting
// five minutes. Everything else is the real program.
#include <chrono>

#include "fetcher/run_fetcher.hpp"
#include "platform/entry.hpp"

int MivoMain(const std::vector<std::string>& arguments) {
    using namespace std::chrono_literals;
    return mivo::fetcher::RunFetcher(arguments, mivo::fetcher::DefaultFetcherSettings(2000ms));
}
