#include "platform/profile_ini_text.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/text_encoding.hpp"

namespace mivo::platform {
namespace {

// The profile functions drop one pair of matching quotes around a value.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    if (!trimmed.starts_with('[')) return std::nullopt;
    const std::string_view inside = trimmed.substr(1);
    return TrimBlanks(inside.substr(0, inside.find(']')));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyLine{TrimBlanks(line.substr(0, equals)),
                   Unquote(TrimBlanks(line.substr(equals + 1)))};
}

// The code unit at a byte offset: one byte in UTF-8, two (little-endian) in UTF-16LE.
char16_t UnitAt(std::string_view bytes, std::size_t pos, std::size_t unitSize) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return unitSize == 1 ? byte(pos) : static_cast<char16_t>(byte(pos) | (byte(pos + 1) << 8));
}

}  // namespace

IniText::IniText(std::string_view bytes, IniEncoding encoding) : encoding_(encoding) {
    const std::size_t unitSize = encoding == IniEncoding::Utf16Le ? 2 : 1;
    const std::size_t whole = bytes.size() - bytes.size() % unitSize;
    tail_ = bytes.substr(whole);
    const auto decode = [encoding](std::string_view content) {
        return encoding == IniEncoding::Utf16Le ? DecodeUtf16Le(content) : std::string(content);
    };
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < whole; pos += unitSize) {
        const char16_t unit = UnitAt(bytes, pos, unitSize);
        if (unit != u'\r' && unit != u'\n') continue;
        std::size_t next = pos + unitSize;
        if (unit == u'\r' && next < whole && UnitAt(bytes, next, unitSize) == u'\n') {
            next += unitSize;
        }
        const std::string_view content = bytes.substr(start, pos - start);
        const std::string_view end = bytes.substr(pos, next - pos);
        lines_.push_back(Line{decode(content), std::string(content), std::string(end)});
        if (lineEnd_.empty()) lineEnd_ = end;
        start = next;
        pos = next - unitSize;
    }
    if (start < whole) {
        const std::string_view content = bytes.substr(start, whole - start);
        lines_.push_back(Line{decode(content), std::string(content), {}});
    }
}

std::optional<IniText::SectionRange> IniText::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (!name || !EqualsIgnoringAsciiCase(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].text)) ++end;
        return SectionRange{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniText::FindKey(SectionRange range, std::string_view key) const {
    for (std::size_t i = range.first; i < range.last; ++i) {
        const auto parsed = ParseKeyLine(lines_[i].text);
        if (parsed && EqualsIgnoringAsciiCase(parsed->key, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniText::Read(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    const auto line = FindKey(*range, key);
    if (!line) return std::nullopt;
    return std::string(ParseKeyLine(lines_[*line].text)->value);
}

IniText::Line IniText::NewLine(std::string text) const {
    std::string content = encoding_ == IniEncoding::Utf16Le ? EncodeUtf16Le(text) : text;
    std::string end = !lineEnd_.empty()                   ? lineEnd_
                      : encoding_ == IniEncoding::Utf16Le ? EncodeUtf16Le("\r\n")
                                                          : "\r\n";
    return Line{std::move(text), std::move(content), std::move(end)};
}

void IniText::Insert(std::size_t at, std::string text) {
    Line line = NewLine(std::move(text));
    // Only the last line can be without an end; a line after it needs one.
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = line.end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniText::Write(std::string_view section, std::string_view key, std::string_view value) {
    const auto range = FindSection(section);
    if (!range) {
        Insert(lines_.size(), "[" + std::string(section) + "]");
        Insert(lines_.size(), std::string(key) + "=" + std::string(value));
    } else if (const auto found = FindKey(*range, key)) {
        // The key keeps the spelling it has in the file, the line its line end.
        Line& line = lines_[*found];
        std::string end = std::move(line.end);
        line = NewLine(std::string(ParseKeyLine(line.text)->key) + "=" + std::string(value));
        line.end = std::move(end);
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay
        // there.
        std::size_t insertAt = range->last;
        while (insertAt > range->first && TrimBlanks(lines_[insertAt - 1].text).empty()) --insertAt;
        Insert(insertAt, std::string(key) + "=" + std::string(value));
    }
}

void IniText::ClearSection(std::string_view section) {
    const auto range = FindSection(section);
    if (!range) return;
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(range->first);
    const auto last = lines_.begin() + static_cast<std::ptrdiff_t>(range->last);
    lines_.erase(
        std::remove_if(first, last,
                       [](const Line& line) { return ParseKeyLine(line.text).has_value(); }),
        last);
}

std::optional<std::string> InProfileFunctionsForm(std::string_view bytes) {
    const TextEncoding encoding = DetectTextEncoding(bytes);
    const std::string_view text = bytes.substr(MarkLength(encoding));
    switch (encoding) {
        case TextEncoding::Utf16LeWithoutMark:
            return std::string(kUtf16LeMark) + std::string(text);
        case TextEncoding::Utf8WithoutMark:
            return std::string(kUtf16LeMark) + EncodeUtf16Le(text);
        case TextEncoding::Utf8WithMark:
            if (!IsValidUtf8(text)) break;
            return std::string(kUtf16LeMark) + EncodeUtf16Le(text);
        case TextEncoding::Utf16LeWithMark:
        case TextEncoding::Utf16BeWithMark:
        case TextEncoding::Ansi:
            break;
    }
    return std::nullopt;
}

std::string IniText::Bytes() const {
    std::string bytes;
    for (const auto& line : lines_) bytes += line.content + line.end;
    return bytes + tail_;
}

}  // namespace mivo::platform
