#include "fetcher/fetcher_settings.hpp"

#include <cstdlib>

#include "common/ini_number.hpp"
#include "common/urls.hpp"
#include "platform/cafe_settings.hpp"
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
    settings.weatherFolder = platform::ProgramFolder();
    settings.watchdogInterval = watchdogInterval;
    const auto settingsFile = platform::SettingsFileIn(settings.weatherFolder);
    settings.sharedFolder = platform::SharedFolderIn(settingsFile);
    settings.computerName = platform::ComputerName().value_or("");
    platform::CafeSettingsRead cafe =
        platform::ReadCafeSettings(settings.sharedFolder, settings.computerName);
    settings.cafeNotes = std::move(cafe.notes);
    // A folder that did not answer is not asked again: neither for the forecast nor for the log.
    if (cafe.hung) settings.sharedFolder.clear();
    const auto cafeKey = [&](const platform::SettingsKey& key) -> const platform::CafeKey* {
        const auto found = cafe.keys.find(key.name);
        if (found == cafe.keys.end()) return nullptr;
        settings.cafeNotes.push_back(std::string(key.name) + " from " + found->second.from);
        return &found->second;
    };
    const auto setting = [&](const platform::SettingsKey& key) {
        const platform::CafeKey* fromCafe = cafeKey(key);
        return fromCafe ? fromCafe->value : platform::ReadSetting(settingsFile, key);
    };

    const platform::CafeKey* cafeSite = cafeKey(platform::settings_key::kWeatherSite);
    settings.weatherSite =
        cafeSite ? cafeSite->value
                 : platform::ReadSetting(settingsFile, platform::settings_key::kWeatherSite);
    // A customer may set the variable; the café's own address on its shared folder stays.
    const char* variable = std::getenv(kBaseURLVariable);
    const bool fromVariable = !cafeSite && variable != nullptr && *variable != '\0';
    settings.forecastBaseURL =
        ChooseForecastBaseURL(fromVariable ? variable : "", settings.weatherSite);
    settings.addressFromVariable = fromVariable;
    const auto city = cafe.keys.find(platform::settings_key::kCity.name);
    settings.city = city != cafe.keys.end()
                        ? city->second.value
                        : platform::ReadSetting(settingsFile, platform::settings_key::kCity);
    settings.warnings = IniFlag(setting(platform::settings_key::kWeatherWarnings));
    if (const platform::CafeKey* prompts = cafeKey(platform::settings_key::kErrorPrompts)) {
        settings.errorPrompts = ParseIniInteger(prompts->value) != 0;
    }
    return settings;
}

}  // namespace mivo::fetcher
