#include "fetcher/weather_file.hpp"

#include <stdexcept>

#include "common/urls.hpp"

namespace mivo {

WeatherFileWriter::WeatherFileWriter(std::filesystem::path path) : file_(std::move(path)) {}

void WeatherFileWriter::WriteHeader(std::string_view updatedAt) {
    WriteNext(weather_key::UpdatedAt, updatedAt);
    WriteNext(weather_key::Thanks, kWeatherThanksText);
    WriteNext(weather_key::Version, kWeatherVersionText);
    WriteNext(weather_key::LatestVersion, LatestVersionURL);
}

void WeatherFileWriter::WriteForecast(std::string_view key, std::string_view value) {
    if (next_ < kWeatherHeaderKeyCount)
        throw std::logic_error("weather file: header not written yet");
    WriteNext(key, value);
}

void WeatherFileWriter::WriteNext(std::string_view key, std::string_view value) {
    if (next_ >= kWeatherKeys.size() || kWeatherKeys[next_] != key) {
        throw std::logic_error("weather file: key written out of order: " + std::string(key));
    }
    file_.WriteString(kWeatherSection, key, value);
    ++next_;
}

}  // namespace mivo
