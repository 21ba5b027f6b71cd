/*
 * Turns a platform id and version numbers into a "Windows ..." name. The platform id picks a table
 * or a fixed suffix; the numbers become a short decimal text that is matched exactly against the
 * table's rows. The overload without arguments asks the platform for the running version and goes
 * through the same path.
 */
#include "composer/version_name.hpp"

#include <array>
#include <string_view>

#include "platform/windows_version.hpp"

namespace mivo::composer {
namespace {

// "%d.%d" read back as a decimal number, written in its shortest form: 4.10 and 4.1 give "4.1",
// 5.0 gives "5". Comparing these texts is comparing the numbers, whatever the locale.
std::string VersionNumber(int majorVersion, int minorVersion) {
    // Only the fraction loses its zeros: 4.90 becomes "4.9", while 10.0 is left with an empty
    // fraction and gives "10".
    std::string fraction = std::to_string(minorVersion);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    const std::string whole = std::to_string(majorVersion);
    return fraction.empty() ? whole : whole + "." + fraction;
}

struct NamedVersion {
    std::string_view number;
    std::string_view suffix;
};

// A row's number must have the form VersionNumber produces: one written "4.0" would never match.
constexpr std::array<NamedVersion, 3> kWindows9x = {{{"4", "95"}, {"4.1", "98"}, {"4.9", "Me"}}};
constexpr std::array<NamedVersion, 8> kWindowsNt = {{{"3.51", "NT 3.51"},
                                                     {"4", "NT 4.0"},
                                                     {"5", "2000"},
                                                     {"5.1", "XP"},
                                                     {"5.2", "2003"},
                                                     {"6", "Vista"},
                                                     {"6.1", "7"},
                                                     {"6.2", "8"}}};

// The result is a view of a row's literal or of otherwise, not of number, so it stays valid once
// number is gone.
template <std::size_t N>
std::string_view SuffixOf(const std::array<NamedVersion, N>& table, const std::string& number,
                          std::string_view otherwise) {
    for (const auto& row : table) {
        if (row.number == number) return row.suffix;
    }
    return otherwise;
}

}  // namespace

std::string GetWindowsVersionName(int platformId, int majorVersion, int minorVersion) {
    const std::string number = VersionNumber(majorVersion, minorVersion);
    std::string_view suffix;
    switch (platformId) {
        case 0:
            suffix = "32";
            break;
        case 1:
            suffix = SuffixOf(kWindows9x, number, "9x");
            break;
        case 2:
            suffix = SuffixOf(kWindowsNt, number, "");
            break;
        default:
            suffix = "??";
            break;
    }
    return "Windows " + std::string(suffix);
}

std::string GetWindowsVersionName() {
    const auto version = platform::RunningWindowsVersion();
    // No case of the switch matches this id, so the zeros have no effect on the name.
    if (!version) return GetWindowsVersionName(kNotWindows, 0, 0);
    return GetWindowsVersionName(version->platformId, version->major, version->minor);
}

}  // namespace mivo::composer
