#include "fetcher/UnitChinaWeather.hpp"

namespace mivo::fetcher {

std::string LookupCityCode(std::string_view name) {
    // A linear scan in row order: the first row with that name wins.
    for (std::size_t row = 1; row <= kCityCount; ++row) {
        if (CityNames[row] == name) return std::string(CityCodes[row]);
    }
    return {};
}

std::string MakeForecastURL(std::string_view code, std::string_view baseURL) {
    return std::string(baseURL) + "/weather/" + std::string(code) + ".shtml";
}

std::string CityToForecastURL(std::string_view name, std::string_view baseURL) {
    const std::string code = LookupCityCode(name);
    return code.empty() ? std::string() : MakeForecastURL(code, baseURL);
}

}  // namespace mivo::fetcher
