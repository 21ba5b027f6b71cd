/*
 * Holds a profile's text as a list of lines and parses them afresh at each lookup, so there is no
 * index to keep in step with edits. Read and Write both go through FindSection, which gives a
 * range of line indexes, and then FindKey, which searches that range. Write changes the line found
 * or adds new ones, and Text joins the lines again.
 */
#include "platform/ini_text.hpp"

#include "common/text.hpp"

namespace mivo::platform {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The profile functions drop one pair of matching quotes around a value.
std::string_view Unquote(std::string_view value) {
    // The size test keeps a lone quote from serving as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// "[ Main ] x" gives "Main"; without a closing bracket, the rest of the line is the name. Nothing
// comes back for a line that is no header.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (!trimmed.starts_with('[')) return std::nullopt;
    const std::string_view inside = trimmed.substr(1);
    return Trim(inside.substr(0, inside.find(']')));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The first equals sign splits the line, so "a = b=c" gives "a" and "b=c".
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(line.substr(0, equals)), Unquote(Trim(line.substr(equals + 1)))};
}

}  // namespace

IniText::IniText(std::string_view text) {
    const auto lines = SplitLines(text);
    lines_.assign(lines.begin(), lines.end());
}

std::optional<IniText::SectionRange> IniText::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i]);
        if (!name || !EqualsIgnoringAsciiCase(*name, section)) continue;
        // Any header ends the range, even one that repeats the name, so keys under a second block
        // of the same section are not found.
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end])) ++end;
        return SectionRange{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniText::FindKey(SectionRange range, std::string_view key) const {
    for (std::size_t i = range.first; i < range.last; ++i) {
        const auto parsed = ParseKeyLine(lines_[i]);
        if (parsed && EqualsIgnoringAsciiCase(parsed->key, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniText::Read(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    const auto line = FindKey(*range, key);
    if (!line) return std::nullopt;
    // FindKey returns only lines that parse, so there is a value to take here.
    return std::string(ParseKeyLine(lines_[*line])->value);
}

void IniText::Write(std::string_view section, std::string_view key, std::string_view value) {
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    const auto range = FindSection(section);
    if (!range) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(keyLine);
    } else if (const auto line = FindKey(*range, key)) {
        // The key keeps the spelling it has in the file.
        lines_[*line] = std::string(ParseKeyLine(lines_[*line])->key) + "=" + std::string(value);
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay
        // there.
        std::size_t insertAt = range->last;
        while (insertAt > range->first && Trim(lines_[insertAt - 1]).empty()) --insertAt;
        // With the header at 0, a key at 1, blanks at 2 and 3 and the next header at 4, the range
        // is 1 to 4 and the new line goes in at 2.
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), keyLine);
    }
}

std::string IniText::Text() const {
    std::string text;
    for (const auto& line : lines_) text += line + "\r\n";
    return text;
}

}  // namespace mivo::platform
