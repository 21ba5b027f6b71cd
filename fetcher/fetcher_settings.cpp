#include "fetcher/fetcher_settings.hpp"

#include <cstdlib>
#include <exception>

#include "common/bounded_call.hpp"
#include "common/text.hpp"
#include "common/text_encoding.hpp"
#include "platform/ansi_text.hpp"
#include "platform/files.hpp"
#include "platform/ini_text.hpp"
#include "platform/whole_file.hpp"

#include "common/ini_number.hpp"
#include "common/urls.hpp"
#include "platform/computer_name.hpp"
#include "platform/file_names.hpp"
#include "platform/program.hpp"
#include "platform/run_log.hpp"
#include "platform/settings_keys.hpp"

namespace mivo::fetcher {
namespace {

// The longest settings file of the café's content that is read.
constexpr std::size_t kContentSettingsLimit = 256 * 1024;
// The longest the content's settings may hold the run: the forecast must not wait on a server
// that is gone.
constexpr std::chrono::milliseconds kContentSettingsWait{2000};

// A settings file's bytes as UTF-8: by its mark, else UTF-16LE by its zero bytes, UTF-8 when
// valid, else the ANSI code page, as the profile functions read it.
std::string SettingsText(std::string_view bytes) {
    const TextEncoding encoding = DetectTextEncoding(bytes);
    const std::string_view text = bytes.substr(MarkLength(encoding));
    switch (encoding) {
        case TextEncoding::Utf8WithMark:
        case TextEncoding::Utf8WithoutMark:
            return std::string(text);
        case TextEncoding::Utf16LeWithMark:
        case TextEncoding::Utf16LeWithoutMark:
            return DecodeUtf16Le(text);
        case TextEncoding::Utf16BeWithMark:
            return DecodeUtf16Be(text);
        case TextEncoding::Ansi:
            break;
    }
    return platform::DecodeAnsiText(text);
}

// The content's settings file, or nothing: 内容 must be a folder that is no link.
std::optional<std::string> ReadContentSettings(const std::filesystem::path& sharedFolder) {
    try {
        std::error_code error;
        const auto entries = platform::ListFolder(sharedFolder, error);
        if (error) return std::nullopt;
        for (const auto& entry : entries) {
            if (entry.name != platform::kContentFolderName) continue;
            if (!entry.isFolder || entry.isLink) return std::nullopt;
            std::string bytes;
            const auto file = sharedFolder / PathFromUtf8(entry.name) /
                              PathFromUtf8(platform::kContentSettingsFileName);
            if (platform::ReadWholeFile(file, bytes, platform::FilePlace::DataFolder) ||
                bytes.size() > kContentSettingsLimit) {
                return std::nullopt;
            }
            return SettingsText(bytes);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ContentWeatherSite(const std::filesystem::path& sharedFolder,
                                              std::chrono::milliseconds limit) {
    if (sharedFolder.empty()) return std::nullopt;
    auto text = CallWithin(limit, [sharedFolder] { return ReadContentSettings(sharedFolder); });
    if (!text || !*text) return std::nullopt;
    return platform::IniText(**text).Read(platform::kSettingsSection,
                                          platform::settings_key::kWeatherSite.name);
}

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
    settings.sharedFolder =
        platform::SharedFolderIn(platform::SettingsFileIn(settings.weatherFolder));
    std::string site = platform::ReadSetting(platform::SettingsFileIn(settings.weatherFolder),
                                             platform::settings_key::kWeatherSite);
    // The café's content sets it for every PC at once.
    if (auto shared = ContentWeatherSite(settings.sharedFolder, kContentSettingsWait)) {
        site = std::move(*shared);
        settings.weatherSiteFrom = "内容/mivo.ini";
    }
    settings.forecastBaseURL = ChooseForecastBaseURL(variable != nullptr ? variable : "", site);
    settings.addressFromVariable = variable != nullptr && *variable != '\0';
    settings.watchdogInterval = watchdogInterval;
    settings.computerName = platform::ComputerName().value_or("");
    settings.warnings =
        IniFlag(platform::ReadSetting(platform::SettingsFileIn(settings.weatherFolder),
                                      platform::settings_key::kWeatherWarnings));
    return settings;
}

}  // namespace mivo::fetcher
