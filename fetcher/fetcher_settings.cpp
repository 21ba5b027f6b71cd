#include "fetcher/fetcher_settings.hpp"

#include <cstdlib>

#include "common/ini_number.hpp"
#include "common/urls.hpp"
#include "platform/computer_name.hpp"
#include "platform/file_names.hpp"
#include "platform/program.hpp"
#include "platform/run_log.hpp"
#include "platform/settings_keys.hpp"

namespace mivo::fetcher {

std::string ChooseForecastBaseURL(std::string_view fromVariable, std::string_view fromSetting) {
    if (!fromVariable.empty()) return std::string(fromVariable);
    // An address copied from a browser's address bar ends in "/"; the page path brings its own.
    while (fromSetting.ends_with('/')) fromSetting.remove_suffix(1);
    if (fromSetting.empty()) return std::string(ForecastBaseURL);
    // A host written without its scheme ("www.weather.com.cn") is the plain http one, on every
    // platform alike.
    if (fromSetting.find("://") == std::string_view::npos) {
        return "http://" + std::string(fromSetting);
    }
    return std::string(fromSetting);
}

FetcherSettings DefaultFetcherSettings(std::chrono::milliseconds watchdogInterval) {
    FetcherSettings settings;
    const char* variable = std::getenv(kBaseURLVariable);
    settings.weatherFolder = platform::ProgramFolder();
    settings.forecastBaseURL = ChooseForecastBaseURL(
        variable != nullptr ? variable : "",
        platform::ReadSetting(platform::SettingsFileIn(settings.weatherFolder),
                              platform::settings_key::kWeatherSite));
    settings.addressFromVariable = variable != nullptr && *variable != '\0';
    settings.watchdogInterval = watchdogInterval;
    settings.sharedFolder =
        platform::SharedFolderIn(platform::SettingsFileIn(settings.weatherFolder));
    settings.computerName = platform::ComputerName().value_or("");
    settings.warnings =
        IniFlag(platform::ReadSetting(platform::SettingsFileIn(settings.weatherFolder),
                                      platform::settings_key::kWeatherWarnings));
    return settings;
}

}  // namespace mivo::fetcher
