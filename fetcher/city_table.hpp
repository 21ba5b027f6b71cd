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

// The province (or municipality, region) of a station, read from its code's region digits
// ("10107..." is 辽宁); empty for a code outside the list's regions.
std::string_view ProvinceOfCode(std::string_view code);

// A station's name with its province, the way an operator chooses among namesakes: "朝阳（辽宁）".
std::string StationWithProvince(std::string_view station, std::string_view code);

// How a city name, as an operator writes it, was matched to a station of the list.
struct StationMatch {
    std::string code;      // empty when no station was found
    std::string station;   // the found station's name in the list
    std::string province;  // the found station's province
    // The city as the weather file names it: the name as written, without a chosen province.
    std::string cityName;
    // When the name was found only without its 市, 县 or 区 and stations of that name lie in
    // several provinces, or a province was chosen that has no station of the name: each station
    // of the name with its province ("朝阳（北京）"), in list order, each once; code stays empty.
    std::vector<std::string> namesakes;
    std::string namesakesName;   // the name they bear
    std::string chosenProvince;  // the province written in brackets after the name, if any
    // When none was found: up to three stations, in list order, whose names begin with the most
    // characters that any name in the list shares with the city's, and those characters.
    std::vector<std::string> similar;
    std::string similarBeginning;
};

// The station of a city name: the name as it is first, exactly as LookupCityCode finds it (the
// first row of that name); else the name without blanks and ideographic (full-width) spaces
// around it, likewise; else that without a trailing 市, 县 or 区, when the stations of that name
// all lie in one province (its first row): "福州市" and " 福州 " find 福州, 辽阳县, a station of
// its own, is found as written, while "朝阳市" (北京 or 辽宁) finds none and names both. A province
// in brackets after the name, full-width or ASCII, chooses among namesakes: "朝阳（辽宁）" and
// "朝阳市(辽宁)" find the first 朝阳 of 辽宁, and the weather file names the city 朝阳 (朝阳市).
StationMatch FindStation(std::string_view name);

// baseURL + "/weather/" + code + ".shtml"; nothing is validated or escaped.
std::string MakeForecastURL(std::string_view code, std::string_view baseURL = ForecastBaseURL);

// Empty text for a city FindStation finds no station for, else the forecast page address of its
// station.
std::string CityToForecastURL(std::string_view name, std::string_view baseURL = ForecastBaseURL);

}  // namespace mivo::fetcher
