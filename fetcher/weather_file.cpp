#include "fetcher/weather_file.hpp"

#include <stdexcept>

#include "common/about.hpp"

namespace mivo {

WeatherFileWriter::WeatherFileWriter(std::filesystem::path path) : file_(std::move(path)) {}

void WeatherFileWriter::WriteHeader(std::string_view updatedAt) {
    WriteNext(weather_key::UpdatedAt, updatedAt);
    WriteNext(weather_key::Thanks, kWeatherThanksText);
    WriteNext(weather_key::Version, kWeatherVersionText);
    WriteNext(weather_key::LatestVersion, LatestVersionNote());
}

void WeatherFileWriter::WriteForecast(std::string_view key, std::string_view value) {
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

void WeatherFileWriter::Save() {
    std::vector<platform::ProfileFile::Entry> entries;
    for (std::size_t i = saved_; i < values_.size(); ++i) {
        entries.push_back({kWeatherKeys[i], values_[i]});
    }
    file_.WriteStrings(kWeatherSection, entries);
    saved_ = values_.size();
}

}  // namespace mivo
