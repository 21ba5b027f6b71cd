/*
 * Turns the text of a zone file into named groups of computers and finds the group a computer's
 * name falls into. ParseZones walks the lines once, filling the zone under its latest section
 * header and noting whatever it cannot use as a problem text. Patterns are stored as written and
 * read again at each use: ReadRange decides first whether one is a numeric range, and
 * WildcardMatches handles just those that are not. ComputerNameMatches, PatternProblem and
 * SampleComputerName share that reading, so they agree on which ranges are bad. Nothing is kept
 * between calls.
 */
#include "platform/zones.hpp"

#include <algorithm>
#include <optional>

#include "common/text.hpp"

namespace mivo::platform {
namespace {

// The characters of a UTF-8 text, each as its bytes: "?" stands for one of them.
std::vector<std::string_view> Characters(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte alone gives the length. A stray continuation byte (0x80 to 0xBF) counts as
        // one character, so malformed text still advances the loop.
        std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 1;
        // A sequence cut off by the end of the text is shortened to the bytes that are there.
        length = std::min(length, text.size() - at);
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

bool WildcardMatches(std::string_view pattern, std::string_view name) {
    // These need names of their own: the characters below are views into them.
    const std::string lowerPattern = AsciiLower(pattern);
    const std::string lowerName = AsciiLower(name);
    const auto p = Characters(lowerPattern);
    const auto n = Characters(lowerName);
    // The usual backtracking over the last "*": linear in practice for names this short.
    std::size_t pi = 0, ni = 0;
    std::optional<std::size_t> star;
    std::size_t starName = 0;
    while (ni < n.size()) {
        // Tested before the literal comparison, so a "*" in the pattern is a wildcard even where
        // the name itself has a "*".
        if (pi < p.size() && p[pi] == "*") {
            star = pi++;
            starName = ni;
        } else if (pi < p.size() && (p[pi] == "?" || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (star) {
            // Let the last "*" take one more character and retry what follows it. With "*1" and
            // "A11", the "*" first takes "a", the pattern then ends at the first "1" with a
            // character left over, and the retry takes "a1" and matches the last "1".
            pi = *star + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == "*") ++pi;
    // The name is used up here, so what remains of the pattern may be nothing but "*".
    return pi == p.size();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "B012" as its prefix "B" and its number "012"; the number is empty without trailing digits.
std::pair<std::string_view, std::string_view> PrefixAndNumber(std::string_view text) {
    // Only the trailing digits count: "PC1-B07" gives "PC1-B" and "07". Both views point into the
    // text passed in.
    std::size_t digits = text.size();
    while (digits > 0 && IsDigit(text[digits - 1])) --digits;
    return {text.substr(0, digits), text.substr(digits)};
}

// ReadRange builds one only with a width of 1 to 18 and first not above last; RangeMatches and
// SampleComputerName rely on that.
struct Range {
    std::string prefix;  // lower case
    std::size_t width = 0;
    unsigned long long first = 0;
    unsigned long long last = 0;
    std::string writtenPrefix;  // as written, for a sample name
};

// Does not check for overflow. Callers pass at most 18 digits, which fit in 64 bits: ReadRange
// tests the length first, and RangeMatches requires the range's own width.
unsigned long long NumberOf(std::string_view digits) {
    unsigned long long value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// A pattern meant as a range: it has a "-" with digits before it and at the pattern's end.
// Either the range, or the reason it is not a good one.
struct RangeReading {
    // Three outcomes: false means an ordinary wildcard pattern; true with a range, a good one;
    // true without a range, a bad one whose reason is in problem.
    bool meantAsRange = false;
    std::optional<Range> range;
    std::string problem;
};

RangeReading ReadRange(std::string_view pattern) {
    RangeReading reading;
    // Names may have "-" of their own ("PC-B01-PC-B12"): the split is the one whose sides have
    // one prefix; failing that, the first that looks like a range names the problem.
    for (std::size_t dash = pattern.find('-'); dash != std::string_view::npos;
         dash = pattern.find('-', dash + 1)) {
        const auto [fromPrefix, fromNumber] = PrefixAndNumber(pattern.substr(0, dash));
        const auto [toPrefix, toNumber] = PrefixAndNumber(pattern.substr(dash + 1));
        // In "PC-B01-PC-B12" the first dash has no digits before it and is passed over; the second
        // gives "PC-B01" and "PC-B12", so prefix "pc-b", width 2, 1 to 12.
        if (fromNumber.empty() || toNumber.empty()) continue;
        const bool wildcards = pattern.find_first_of("*?") != std::string_view::npos;
        std::string problem;
        if (!EqualsIgnoringAsciiCase(fromPrefix, toPrefix)) {
            problem = "两端的前缀不同";
        } else if (fromNumber.size() != toNumber.size()) {
            problem = "两端的数字位数不同";
        } else if (fromNumber.size() > 18) {
            problem = "数字太长";
        } else if (wildcards) {
            problem = "范围里不能有 * 或 ?";
        } else if (NumberOf(fromNumber) > NumberOf(toNumber)) {
            problem = "起点大于终点";
        }
        if (problem.empty()) {
            reading.meantAsRange = true;
            reading.range = Range{AsciiLower(fromPrefix), fromNumber.size(), NumberOf(fromNumber),
                                  NumberOf(toNumber), std::string(fromPrefix)};
            // An earlier dash may have left a reason. In "PC1-B01-PC1-B12" the first split has
            // unequal prefixes, the second is good, and the pattern counts as good.
            reading.problem.clear();
            return reading;
        }
        if (!reading.meantAsRange) {
            reading.meantAsRange = true;
            reading.problem = problem;
        }
    }
    return reading;
}

bool RangeMatches(const Range& range, std::string_view computer) {
    const auto [prefix, number] = PrefixAndNumber(computer);
    // Comparing widths keeps "B7" and "B007" out of "B01-B12", and must come before NumberOf,
    // since a computer's name may end in any number of digits.
    if (number.size() != range.width || AsciiLower(prefix) != range.prefix) return false;
    const unsigned long long value = NumberOf(number);
    return value >= range.first && value <= range.last;
}

// The separators between patterns: commas (also the full-width and the enumeration comma),
// semicolons and blanks.
std::vector<std::string> SplitPatterns(std::string_view list) {
    std::string normal(list);
    for (const std::string_view wide : {"，", "、", "；"}) {
        // The wide separators take several bytes in UTF-8, so they become a plain comma before the
        // loop below goes byte by byte.
        for (std::size_t at = normal.find(wide); at != std::string::npos; at = normal.find(wide)) {
            normal.replace(at, wide.size(), ",");
        }
    }
    std::vector<std::string> patterns;
    std::string current;
    for (const char c : normal) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            // Empty pieces are dropped, so ", " separates just once. As blanks separate too, a
            // range has to be written without blanks around its "-".
            if (!current.empty()) patterns.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) patterns.push_back(std::move(current));
    return patterns;
}

bool CanBeFolderName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Unsigned, because the bytes of non-ASCII characters could be negative as plain char and
        // would then count as control characters.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    });
}

std::string Quoted(std::string_view text) { return "“" + std::string(text) + "”"; }

}  // namespace

std::string PatternProblem(std::string_view pattern) {
    const RangeReading reading = ReadRange(pattern);
    if (reading.meantAsRange && !reading.range)
        return "范围 " + Quoted(pattern) + " 不对：" + reading.problem;
    return {};
}

bool ComputerNameMatches(std::string_view pattern, std::string_view computer) {
    const RangeReading reading = ReadRange(pattern);
    if (reading.range) return RangeMatches(*reading.range, computer);
    // A bad range must not fall through to the wildcards, where "B12-B01" would match a computer
    // of exactly that name.
    if (reading.meantAsRange) return false;
    return WildcardMatches(pattern, computer);
}

ZoneTable ParseZones(std::string_view text) {
    ZoneTable table;
    // Points into table.zones, which may move its elements when it grows; it is therefore set anew
    // after each push_back.
    Zone* current = nullptr;
    bool skipping = false;  // inside a section left out (a zone named twice)
    int number = 0;
    const auto problem = [&](const std::string& what) {
        table.problems.push_back("分区.ini 第 " + std::to_string(number) + " 行：" + what);
    };
    for (const std::string_view raw : SplitLines(text)) {
        // Counted before blank lines and comments are skipped, so the problems give the line's
        // number in the file.
        ++number;
        const std::string_view line = TrimBlanks(raw);
        if (line.empty() || line.starts_with(';') || line.starts_with('#')) continue;
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            const std::string name(TrimBlanks(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            const bool known = std::any_of(
                table.zones.begin(), table.zones.end(),
                [&](const Zone& zone) { return EqualsIgnoringAsciiCase(zone.name, name); });
            if (close == std::string_view::npos || name.empty()) {
                problem("节名 " + Quoted(line) + " 不完整，这一节没有读");
                current = nullptr;
                skipping = true;
            } else if (known) {
                problem("分区 " + Quoted(name) + " 重复了，只用前面那一个");
                current = nullptr;
                skipping = true;
            } else {
                table.zones.push_back(Zone{name, {}, {}, CanBeFolderName(name)});
                current = &table.zones.back();
                skipping = false;
                if (!current->folderName) {
                    problem("分区名 " + Quoted(name) + " 不能作文件夹名，它的文件夹不用");
                }
            }
            continue;
        }
        // Comes before the check for a missing zone: lines of a dropped section are passed over
        // silently instead of each being reported as outside a zone.
        if (skipping) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(Quoted(line) + " 既不是“名称=值”，也不是“[分区名]”");
            continue;
        }
        if (!current) {
            problem(Quoted(line) + " 在第一个分区之前，不属于任何分区");
            continue;
        }
        const std::string key(TrimBlanks(line.substr(0, equals)));
        const std::string value(TrimBlanks(line.substr(equals + 1)));
        // Repeated lines with this key add up, unlike other keys, of which the first wins.
        if (key == kZoneComputersKey) {
            for (auto& pattern : SplitPatterns(value)) {
                // A bad pattern is reported but still kept. It matches nothing, and the check
                // after the loop does not count it as usable.
                if (const std::string bad = PatternProblem(pattern); !bad.empty()) problem(bad);
                current->patterns.push_back(std::move(pattern));
            }
            continue;
        }
        const bool seen =
            std::any_of(current->keys.begin(), current->keys.end(),
                        [&](const auto& kept) { return EqualsIgnoringAsciiCase(kept.first, key); });
        if (!seen) current->keys.emplace_back(key, value);
    }
    // Waits until all lines are read, as a zone's patterns may stand anywhere in its section.
    // These messages carry no line number.
    for (const Zone& zone : table.zones) {
        const bool matchesSomething =
            std::any_of(zone.patterns.begin(), zone.patterns.end(),
                        [](const std::string& p) { return PatternProblem(p).empty(); });
        if (!matchesSomething) {
            table.problems.push_back("分区 " + Quoted(zone.name) +
                                     " 没有可用的“电脑=”，不会有电脑属于它");
        }
    }
    return table;
}

// File order decides: if a zone with "B*" stands before one with "B01-B12", it gets B05. The
// pointer is into the table and holds only while the table lives unchanged.
const Zone* ZoneOf(const ZoneTable& table, std::string_view computer) {
    for (const Zone& zone : table.zones) {
        for (const std::string& pattern : zone.patterns) {
            if (ComputerNameMatches(pattern, computer)) return &zone;
        }
    }
    return nullptr;
}

std::string SampleComputerName(const Zone& zone) {
    for (const std::string& pattern : zone.patterns) {
        const RangeReading reading = ReadRange(pattern);
        if (reading.range) {
            std::string digits = std::to_string(reading.range->first);
            // Pads to the written width: 1 at width 2 becomes "01", so that RangeMatches would
            // accept the sample.
            digits.insert(0, reading.range->width - std::min(reading.range->width, digits.size()),
                          '0');
            return reading.range->writtenPrefix + digits;
        }
        // A bad range matches no name, so the sample comes from the next pattern.
        if (reading.meantAsRange) continue;
        std::string name;
        for (const char c : pattern) {
            if (c == '*')
                name += "01";
            else if (c == '?')
                name += '1';
            else
                name += c;
        }
        return name;
    }
    return {};
}

}  // namespace mivo::platform
