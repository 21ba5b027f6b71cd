#include "fetcher/city_table.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace mivo::fetcher {
namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

struct Region {
    std::string_view codeStart;
    std::string_view province;
};

// The provinces, municipalities and regions of the list, by the first five digits of a code.
constexpr std::array<Region, 34> kRegions = {{
    {"10101", "北京"},   {"10102", "上海"}, {"10103", "天津"}, {"10104", "重庆"},
    {"10105", "黑龙江"}, {"10106", "吉林"}, {"10107", "辽宁"}, {"10108", "内蒙古"},
    {"10109", "河北"},   {"10110", "山西"}, {"10111", "陕西"}, {"10112", "山东"},
    {"10113", "新疆"},   {"10114", "西藏"}, {"10115", "青海"}, {"10116", "甘肃"},
    {"10117", "宁夏"},   {"10118", "河南"}, {"10119", "江苏"}, {"10120", "湖北"},
    {"10121", "浙江"},   {"10122", "安徽"}, {"10123", "福建"}, {"10124", "江西"},
    {"10125", "湖南"},   {"10126", "贵州"}, {"10127", "四川"}, {"10128", "广东"},
    {"10129", "云南"},   {"10130", "广西"}, {"10131", "海南"}, {"10132", "香港"},
    {"10133", "澳门"},   {"10134", "台湾"},
}};

// Endings an operator may add to a province's short name: 辽宁省, 北京市, 广西壮族自治区.
constexpr std::array<std::string_view, 6> kProvinceEndings = {
    "省", "市", "自治区", "壮族自治区", "回族自治区", "维吾尔自治区"};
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

bool IsProvince(std::string_view written, std::string_view province) {
    if (written == province) return true;
    for (const auto ending : kProvinceEndings) {
        if (written.size() == province.size() + ending.size() && written.starts_with(province) &&
            written.ends_with(ending)) {
            return true;
        }
    }
    return false;
}

// A name with a province in brackets after it, "朝阳（辽宁）" or "朝阳(辽宁)".
struct ProvinceChoice {
    std::string_view name;
    std::string_view province;
};

std::optional<ProvinceChoice> ReadProvinceChoice(std::string_view name) {
    constexpr std::string_view kFullWidthOpen = "（";
    constexpr std::string_view kFullWidthClose = "）";
    std::string_view inner;
    if (name.ends_with(kFullWidthClose)) {
        inner = name.substr(0, name.size() - kFullWidthClose.size());
    } else if (name.ends_with(')')) {
        inner = name.substr(0, name.size() - 1);
    } else {
        return std::nullopt;
    }
    const std::size_t fullWidth = inner.rfind(kFullWidthOpen);
    const std::size_t ascii = inner.rfind('(');
    std::size_t open = std::string_view::npos;
    std::size_t provinceStart = 0;
    if (fullWidth != std::string_view::npos &&
        (ascii == std::string_view::npos || fullWidth > ascii)) {
        open = fullWidth;
        provinceStart = fullWidth + kFullWidthOpen.size();
    } else if (ascii != std::string_view::npos) {
        open = ascii;
        provinceStart = ascii + 1;
    } else {
        return std::nullopt;
    }
    ProvinceChoice choice{TrimSpaces(inner.substr(0, open)),
                          TrimSpaces(inner.substr(provinceStart))};
    if (choice.name.empty() || choice.province.empty()) return std::nullopt;
    return choice;
}

// The rows that bear the name, in list order.
std::vector<std::size_t> RowsNamed(std::string_view name) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 1; row <= kCityCount; ++row) {
        if (CityNames[row] == name) rows.push_back(row);
    }
    return rows;
}

void TakeRow(std::size_t row, StationMatch& match) {
    match.code = std::string(CityCodes[row]);
    match.station = std::string(CityNames[row]);
    match.province = std::string(ProvinceOfCode(CityCodes[row]));
}

void NameNamesakes(std::string_view name, const std::vector<std::size_t>& rows,
                   StationMatch& match) {
    match.namesakesName = std::string(name);
    for (const std::size_t row : rows) {
        const std::string namesake = StationWithProvince(CityNames[row], CityCodes[row]);
        if (std::find(match.namesakes.begin(), match.namesakes.end(), namesake) ==
            match.namesakes.end()) {
            match.namesakes.push_back(namesake);
        }
    }
}

bool OneProvince(const std::vector<std::size_t>& rows) {
    return std::all_of(rows.begin(), rows.end(), [&](std::size_t row) {
        return ProvinceOfCode(CityCodes[row]) == ProvinceOfCode(CityCodes[rows.front()]);
    });
}

// The chosen province's first station of the name, as written or else without its 市, 县 or 区;
// when the province has none, the stations of that name elsewhere.
StationMatch FindStationInProvince(const ProvinceChoice& choice) {
    StationMatch match;
    match.cityName = std::string(choice.name);
    match.chosenProvince = std::string(choice.province);
    for (const std::string_view candidate : {choice.name, WithoutPlaceSuffix(choice.name)}) {
        const std::vector<std::size_t> rows = RowsNamed(candidate);
        for (const std::size_t row : rows) {
            if (IsProvince(choice.province, ProvinceOfCode(CityCodes[row]))) {
                TakeRow(row, match);
                return match;
            }
        }
        if (!rows.empty()) {
            NameNamesakes(candidate, rows, match);
            return match;
        }
    }
    FindSimilar(WithoutPlaceSuffix(choice.name), match);
    return match;
}

}  // namespace

std::string_view ProvinceOfCode(std::string_view code) {
    for (const Region& region : kRegions) {
        if (code.starts_with(region.codeStart)) return region.province;
    }
    return {};
}

std::string StationWithProvince(std::string_view station, std::string_view code) {
    return std::string(station) + "（" + std::string(ProvinceOfCode(code)) + "）";
}

std::string LookupCityCode(std::string_view name) {
    // A linear scan in row order: the first row with that name wins.
    for (std::size_t row = 1; row <= kCityCount; ++row) {
        if (CityNames[row] == name) return std::string(CityCodes[row]);
    }
    return {};
}

StationMatch FindStation(std::string_view name) {
    const std::string_view trimmed = TrimSpaces(name);
    // A name of the list as written keeps its first row, whatever the brackets in it.
    for (const std::string_view asWritten : {name, trimmed}) {
        if (const std::vector<std::size_t> rows = RowsNamed(asWritten);
            !asWritten.empty() && !rows.empty()) {
            StationMatch match;
            match.cityName = std::string(name);
            TakeRow(rows.front(), match);
            return match;
        }
    }
    if (const auto choice = ReadProvinceChoice(trimmed)) return FindStationInProvince(*choice);
    StationMatch match;
    match.cityName = std::string(name);
    // Without its 市, 县 or 区 a name may stand for stations in several provinces (朝阳市: 北京 or
    // 辽宁): then the operator chooses, rather than the café seeing another province's weather.
    const std::string_view core = WithoutPlaceSuffix(trimmed);
    if (const std::vector<std::size_t> rows = RowsNamed(core); !core.empty() && !rows.empty()) {
        if (OneProvince(rows)) {
            TakeRow(rows.front(), match);
        } else {
            NameNamesakes(core, rows, match);
        }
        return match;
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
