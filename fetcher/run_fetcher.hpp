#pragma once
// The fetcher's program part: one run of the form, with its lock, its line in the run log and
// what it tells the console; wmivo's MivoMain is this with the settings of a real run.

#include <string>
#include <vector>

#include "fetcher/fetcher_settings.hpp"

namespace mivo::fetcher {

// The whole program: runs the form and reports an error the platform's way, or only in the log
// when "错误提示" is 0 in the mivo.ini beside the weather file; adds the run's line to the
// mivo.log there. One run at a time per folder: a run waits up to the settings' lockPatience for
// another to end, then ends itself. Returns 0 after a complete run or one that ended at once for
// want of a known city or for another run, 1 after an error.
int RunFetcher(const std::vector<std::string>& arguments, const FetcherSettings& settings);

// wmivo --publish: fetches the forecast of the settings file's city (城市) and publishes it to its
// shared folder (共享目录) for every computer of the café, whatever the folder holds; the address
// from the settings file alone. 0 once published; 1 otherwise, and when either key is missing.
int PublishForCafe(FetcherSettings settings);

}  // namespace mivo::fetcher
