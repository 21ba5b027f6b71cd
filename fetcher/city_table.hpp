#pragma once
// The city table: the weather website's station list (the old program's unit UnitChinaWeather),
// the station a city name stands for, and the address of a station's forecast page. The rows are
// generated from city-codes.tsv into city_table_data.cpp.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/urls.hpp"

namespace mivo::fetcher {

inline constexpr std::size_t kCityCount = 2586;

// Parallel arrays, rows 1..kCityCount in ascending code order; the same name may stand in two
// rows, and then only the first can be found by name.
extern const std::array<std::string_view, kCityCount + 1> CityNames;
extern const std::array<std::string_view, kCityCount + 1> CityCodes;

// The code of the first row whose name equals name exactly; empty text when no row does.
std::string LookupCityCode(std::string_view name);

// How a city name, as an operator writes it, was matched to a station of the list.
struct StationMatch {
    std::string code;     // empty when no station was found
    std::string station;  // the found station's name in the list
    // When none was found: up to three stations, in list order, whose names begin with the most
    // characters that any name in the list shares with the city's, and those characters.
    std::vector<std::string> similar;
    std::string similarBeginning;
};

// The station of a city name: the name as it is first, exactly as LookupCityCode finds it; else
// the name without blanks and ideographic (full-width) spaces around it; else that without a
// trailing 市, 县 or 区. So "福州市" and " 福州 " find 福州, while 辽阳县, a station of its own, is
// found as written.
StationMatch FindStation(std::string_view name);

// baseURL + "/weather/" + code + ".shtml"; nothing is validated or escaped.
std::string MakeForecastURL(std::string_view code, std::string_view baseURL = ForecastBaseURL);

// Empty text for a city FindStation finds no station for, else the forecast page address of its
// station.
std::string CityToForecastURL(std::string_view name, std::string_view baseURL = ForecastBaseURL);

}  // namespace mivo::fetcher
