/*
 * Matches a city name, as someone typed it, to a station row and builds the address of its
 * forecast page. FindStation tries ever more stripped spellings against the exact row scan of
 * LookupCityCode, and turns to FindSimilar only when they all fail. CityToForecastURL uses just
 * the code of that match. No state is kept between calls; the shared data are the parallel name
 * and code arrays, read from row 1.
 */
#include "fetcher/city_table.hpp"

#include <algorithm>
#include <array>

namespace mivo::fetcher {
namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";
constexpr std::array<std::string_view, 3> kPlaceSuffixes = {"市", "县", "区"};

std::string_view TrimSpaces(std::string_view name) {
    for (;;) {
        if (name.starts_with(' ') || name.starts_with('\t')) {
            name.remove_prefix(1);
        } else if (name.starts_with(kIdeographicSpace)) {
            name.remove_prefix(kIdeographicSpace.size());
        } else if (name.ends_with(' ') || name.ends_with('\t')) {
            name.remove_suffix(1);
        } else if (name.ends_with(kIdeographicSpace)) {
            name.remove_suffix(kIdeographicSpace.size());
        } else {
            return name;
        }
    }
}

// Removes at most one suffix and trims again, so "福州 市" gives 福州. A name that is nothing but "市"
// becomes empty, which FindStation skips.
std::string_view WithoutPlaceSuffix(std::string_view name) {
    for (const auto suffix : kPlaceSuffixes) {
        if (name.ends_with(suffix)) return TrimSpaces(name.substr(0, name.size() - suffix.size()));
    }
    return name;
}

// The length in bytes of the whole UTF-8 characters both texts begin with.
std::size_t SharedBeginning(std::string_view a, std::string_view b) {
    // The comparison is by bytes, so different characters can agree in part: 福 (E7 A6 8F) and 禄
    // (E7 A6 84) share two bytes, and the loop below takes that 2 back to 0.
    const auto [endA, endB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    auto shared = static_cast<std::size_t>(endA - a.begin());
    // A character both only begin alike does not count: back to the start of that character.
    while (shared > 0 && shared < a.size() &&
           (static_cast<unsigned char>(a[shared]) & 0xC0) == 0x80) {
        --shared;
    }
    return shared;
}

void FindSimilar(std::string_view name, StationMatch& match) {
    std::size_t best = 0;
    for (std::size_t row = 1; row <= kCityCount; ++row) {
        best = std::max(best, SharedBeginning(name, CityNames[row]));
    }
    // Every name starts with the empty text, so going on with 0 would offer the first rows of the
    // list as similar.
    if (best == 0) return;
    match.similarBeginning = std::string(name.substr(0, best));
    for (std::size_t row = 1; row <= kCityCount && match.similar.size() < 3; ++row) {
        const std::string station(CityNames[row]);
        // The same name may stand in two rows; it is offered once and takes one of the three
        // places.
        if (station.starts_with(match.similarBeginning) &&
            std::find(match.similar.begin(), match.similar.end(), station) == match.similar.end()) {
            match.similar.push_back(station);
        }
    }
}

}  // namespace

std::string LookupCityCode(std::string_view name) {
    // A linear scan in row order: the first row with that name wins.
    for (std::size_t row = 1; row <= kCityCount; ++row) {
        if (CityNames[row] == name) return std::string(CityCodes[row]);
    }
    return {};
}

StationMatch FindStation(std::string_view name) {
    StationMatch match;
    const std::string_view trimmed = TrimSpaces(name);
    const std::string_view core = WithoutPlaceSuffix(trimmed);
    for (const std::string_view candidate : {name, trimmed, core}) {
        if (candidate.empty()) continue;
        match.code = LookupCityCode(candidate);
        if (!match.code.empty()) {
            match.station = std::string(candidate);
            return match;
        }
    }
    FindSimilar(core, match);
    return match;
}

std::string MakeForecastURL(std::string_view code, std::string_view baseURL) {
    return std::string(baseURL) + "/weather/" + std::string(code) + ".shtml";
}

std::string CityToForecastURL(std::string_view name, std::string_view baseURL) {
    const std::string code = FindStation(name).code;
    return code.empty() ? std::string() : MakeForecastURL(code, baseURL);
}

}  // namespace mivo::fetcher
