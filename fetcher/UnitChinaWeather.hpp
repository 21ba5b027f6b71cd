#pragma once
// The weather website's station list, and the address of a station's forecast page.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/urls.hpp"

namespace mivo::fetcher {

inline constexpr std::size_t kCityCount = 2586;

// Parallel arrays, rows 1..kCityCount in ascending code order; the same name may stand in two
// rows, and then only the first can be found by name.
extern const std::array<std::string_view, kCityCount + 1> CityNames;
extern const std::array<std::string_view, kCityCount + 1> CityCodes;

// The code of the first row whose name equals name exactly; empty text when no row does.
std::string LookupCityCode(std::string_view name);

// baseURL + "/weather/" + code + ".shtml"; nothing is validated or escaped.
std::string MakeForecastURL(std::string_view code, std::string_view baseURL = ForecastBaseURL);

// Empty text for an unknown city, else the forecast page address of its station.
std::string CityToForecastURL(std::string_view name, std::string_view baseURL = ForecastBaseURL);

}  // namespace mivo::fetcher
