#pragma once
// The café's zones ("内容/分区.ini" on the shared folder): sections that name groups of computers
// by their names, each with settings of its own and a folder of pictures and notices.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo::platform {

// The key that lists a zone's computer-name patterns.
inline constexpr std::string_view kZoneComputersKey = "电脑";

struct Zone {
    std::string name;                   // the section's name, as written
    std::vector<std::string> patterns;  // "VIP*", "B01-B12", as written
    // The zone's other keys, in file order, the first of equal keys only.
    std::vector<std::pair<std::string, std::string>> keys;
    // Whether the name can be a folder's: "内容/分区/<name>/" is looked at only then.
    bool folderName = true;
};

struct ZoneTable {
    std::vector<Zone> zones;            // in file order, each name once
    std::vector<std::string> problems;  // what was not taken, each said once, for the run log
};

// The zones of the file's text (UTF-8). Lines outside a section, a zone without 电脑, a bad
// pattern or range and a zone named twice (the later one is left out) are problems, never errors.
ZoneTable ParseZones(std::string_view text);

// Whether the computer's name matches the pattern, without regard to ASCII case: "*" stands for
// any run of characters, "?" for one; "B01-B12" for a name with that prefix whose number has that
// width and lies in that range. A pattern that is a bad range matches nothing.
bool ComputerNameMatches(std::string_view pattern, std::string_view computer);

// What is wrong with the pattern ("B12-B01": a reversed range, ...); empty for a good one.
std::string PatternProblem(std::string_view pattern);

// The first zone one of whose patterns matches the name; nullptr for none.
const Zone* ZoneOf(const ZoneTable& table, std::string_view computer);

// A name the zone's first pattern matches ("VIP*" gives "VIP01", "B01-B12" gives "B01"), for a
// preview of the zone; empty when it has none.
std::string SampleComputerName(const Zone& zone);

}  // namespace mivo::platform
