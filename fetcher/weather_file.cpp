#include "fetcher/weather_file.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/about.hpp"
#include "common/ini_number.hpp"

namespace mivo {

// Year, month, day, hour, minute and second out of "2025-02-09 08:39:05".
std::optional<std::array<int, 6>> SiteTimeParts(std::string_view time) {
    std::array<int, 6> parts{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < time.size() && count < parts.size()) {
        if (!std::isdigit(static_cast<unsigned char>(time[at]))) {
            ++at;
            continue;
        }
        int number = 0;
        std::size_t digits = 0;
        while (at < time.size() && std::isdigit(static_cast<unsigned char>(time[at])) &&
               digits < 5) {
            number = number * 10 + (time[at] - '0');
            ++at;
            ++digits;
        }
        parts[count++] = number;
    }
    if (count < 5) return std::nullopt;
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31 || parts[3] > 23 ||
        parts[4] > 59 || parts[5] > 60) {
        return std::nullopt;
    }
    return parts;
}

std::optional<bool> IsLater(std::string_view time, std::string_view now) {
    const auto a = SiteTimeParts(time);
    const auto b = SiteTimeParts(now);
    if (!a || !b) return std::nullopt;
    return *a > *b;
}

bool WarningInForce(const WeatherWarning& warning, std::string_view now) {
    return IsLater(warning.expires, now).value_or(true);
}

WeatherFileWriter::WeatherFileWriter(std::filesystem::path path) : file_(std::move(path)) {}

void WeatherFileWriter::WriteHeader(std::string_view updatedAt) {
    WriteNext(weather_key::UpdatedAt, updatedAt);
    WriteNext(weather_key::Thanks, kWeatherThanksText);
    WriteNext(weather_key::Version, kWeatherVersionText);
    WriteNext(weather_key::LatestVersion, LatestVersionNote());
}

void WeatherFileWriter::WriteForecast(std::string_view key, std::string_view value) {
    // Without this test WriteNext would accept UpdatedAt as a first forecast key.
    if (values_.size() < kWeatherHeaderKeyCount)
        throw std::logic_error("weather file: header not written yet");
    WriteNext(key, value);
}

void WeatherFileWriter::WriteNext(std::string_view key, std::string_view value) {
    const std::size_t next = values_.size();
    if (next >= kWeatherKeys.size() || kWeatherKeys[next] != key) {
        throw std::logic_error("weather file: key written out of order: " + std::string(key));
    }
    values_.emplace_back(value);
}

void WeatherFileWriter::WriteWarnings(const KnownWarnings& warnings) { warnings_ = warnings; }

namespace {

std::string NumberedKey(std::string_view key, std::size_t number) {
    return std::string(key) + std::to_string(number);
}

void WriteWarningSection(platform::ProfileFile& file, const KnownWarnings& warnings) {
    if (!warnings) {
        const platform::ProfileFile::Entry unknown[] = {{warning_key::Count, kWarningsUnknown}};
        file.WriteSection(kWarningSection, unknown);
        return;
    }
    const std::size_t count = std::min(warnings->size(), kMaxWarningsWritten);
    const std::string countText = std::to_string(count);
    std::vector<std::string> keys;  // the entries point into them
    keys.reserve(count * 5);
    std::vector<platform::ProfileFile::Entry> entries = {{warning_key::Count, countText}};
    for (std::size_t i = 0; i < count; ++i) {
        const WeatherWarning& warning = (*warnings)[i];
        const std::pair<std::string_view, const std::string*> fields[] = {
            {warning_key::Kind, &warning.kind},
            {warning_key::Level, &warning.level},
            {warning_key::Title, &warning.title},
            {warning_key::Issued, &warning.issued},
            {warning_key::Expires, &warning.expires}};
        for (const auto& [key, value] : fields) {
            keys.push_back(NumberedKey(key, i + 1));
            entries.push_back({keys.back(), *value});
        }
    }
    // The whole section: an earlier run's warnings beyond this count are gone.
    file.WriteSection(kWarningSection, entries);
}

}  // namespace

void WeatherFileWriter::Save() {
    std::vector<platform::ProfileFile::Entry> entries;
    for (std::size_t i = saved_; i < values_.size(); ++i) {
        entries.push_back({kWeatherKeys[i], values_[i]});
    }
    if (!entries.empty()) file_.WriteStrings(kWeatherSection, entries);
    saved_ = values_.size();
    if (warnings_) {
        WriteWarningSection(file_, *warnings_);
        warnings_.reset();
    }
}

KnownWarnings WeatherFileReader::ReadWarnings() const {
    const std::string countText = file_.ReadString(kWarningSection, warning_key::Count, "");
    const auto count = ParseIniInteger(countText);
    if (!count || *count < 0) return std::nullopt;
    std::vector<WeatherWarning> warnings;
    const auto read = [&](std::string_view key, std::size_t number) {
        return file_.ReadString(kWarningSection, NumberedKey(key, number), "");
    };
    for (std::size_t n = 1; n <= std::min<std::size_t>(*count, kMaxWarningsWritten); ++n) {
        warnings.push_back({read(warning_key::Kind, n), read(warning_key::Level, n),
                            read(warning_key::Title, n), read(warning_key::Issued, n),
                            read(warning_key::Expires, n)});
    }
    return warnings;
}

}  // namespace mivo
