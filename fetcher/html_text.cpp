/*
 * Scans HTML from front to back as a stream of tags, without building a tree. NextMarkup finds the
 * next tag, comment or declaration, ReadTagBody reads a tag's name and attributes, and AfterTag
 * says where scanning resumes. NextTag, ForEachTag and TextContent repeat that step, while
 * FindElement and ElementsNamed make elements of the stream by following the tags of one name. All
 * positions are byte offsets into the text passed in, so an Element is meaningful only together
 * with that same text.
 */
#include "fetcher/html_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/text.hpp"

namespace mivo::fetcher::html {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool EndsName(char c) { return IsBlank(c) || c == '>' || c == '/' || c == '='; }

// Reads a tag's name and attributes from `at` (just past "<" or "</") up to its ">". Quoted
// values may hold ">". Nothing when the page ends first.
std::optional<std::size_t> ReadTagBody(std::string_view page, std::size_t at, Tag& tag) {
    // When no delimiter follows, find_first_of gives npos, the largest value, and min turns it
    // into the end of the page.
    const std::size_t nameEnd = std::min(page.size(), page.find_first_of(" \t\n\r\f/>", at));
    tag.name = AsciiLower(page.substr(at, nameEnd - at));
    std::size_t i = nameEnd;
    while (i < page.size()) {
        const char c = page[i];
        if (c == '>') return i + 1;
        // Skipping "/" here lets "<br/>" read as the name "br" without attributes.
        if (IsBlank(c) || c == '/') {
            ++i;
            continue;
        }
        // The first character joins the name even when it is "=", so a name is never empty: "=x"
        // becomes an attribute named "=x" with an empty value.
        std::size_t end = i;
        while (end < page.size() && (!EndsName(page[end]) || end == i)) ++end;
        std::string name = AsciiLower(page.substr(i, end - i));
        i = end;
        while (i < page.size() && IsBlank(page[i])) ++i;
        std::string value;
        // Blanks may stand on both sides of "=", as in id = "7d". Without "=", i already stands at
        // the next attribute and the value stays empty.
        if (i < page.size() && page[i] == '=') {
            ++i;
            while (i < page.size() && IsBlank(page[i])) ++i;
            if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
                // Only the same kind of quote closes the value, so the other kind may stand inside
                // it.
                const std::size_t close = page.find(page[i], i + 1);
                if (close == std::string_view::npos) return std::nullopt;
                value = DecodeCharacterReferences(page.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                // An unquoted value ends at a blank or ">" but not at "/", so href=/a/b keeps its
                // whole path.
                const std::size_t valueEnd =
                    std::min(page.size(), page.find_first_of(" \t\n\r\f>", i));
                value = DecodeCharacterReferences(page.substr(i, valueEnd - i));
                i = valueEnd;
            }
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    return std::nullopt;
}

// Where reading goes on after a tag: past the content of <script> and <style>, whose text may
// hold anything that looks like a tag.
std::size_t AfterTag(std::string_view page, const Tag& tag) {
    if (tag.closing || (tag.name != "script" && tag.name != "style")) return tag.end;
    // Returns the place of the "</" itself, not past it, so that the end tag is the next markup
    // found and can close its element in FindElement.
    for (std::size_t at = page.find("</", tag.end); at != std::string_view::npos;
         at = page.find("</", at + 2)) {
        if (EqualsIgnoringAsciiCase(page.substr(at + 2, tag.name.size()), tag.name)) return at;
    }
    return page.size();
}

void AppendCodePoint(std::string& out, std::uint32_t codePoint) {
    // Zero, surrogates and values past the last code point become U+FFFD, so the UTF-16 built
    // below is always well formed.
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = 0xFFFD;
    }
    std::u16string units;
    if (codePoint >= 0x10000) {
        // Splits the value into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits
        // give 0xD83D and whose lower ten give 0xDE00.
        codePoint -= 0x10000;
        units += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        units += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
        units += static_cast<char16_t>(codePoint);
    }
    out += Utf16ToUtf8(units);
}

// The reference that starts at text[at] ("&"): what it stands for and its length, or nothing.
std::optional<std::pair<std::string, std::size_t>> ReadReference(std::string_view text,
                                                                 std::size_t at) {
    const std::size_t semicolon = text.find(';', at);
    if (semicolon == std::string_view::npos) return std::nullopt;
    const std::string_view body = text.substr(at + 1, semicolon - at - 1);
    // Counts the "&" and the ";" as well, so the caller can step over the whole reference: 4 for
    // "&lt;".
    const std::size_t length = semicolon - at + 1;
    if (body.starts_with('#')) {
        const bool hexadecimal = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hexadecimal ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        // For "&#x3C;" the digits "3C" give 3 * 16 + 12 = 60, which is "<". The largest value that
        // is still multiplied is 0x10FFFF, and 0x10FFFF * 16 + 15 fits in 32 bits.
        std::uint32_t value = 0;
        for (const char c : digits) {
            const int digit = c >= '0' && c <= '9'                  ? c - '0'
                              : hexadecimal && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hexadecimal && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                    : -1;
            if (digit < 0) return std::nullopt;
            // Past the last code point every value is as wrong as the next; stop growing.
            if (value <= 0x10FFFF) value = value * (hexadecimal ? 16 : 10) + digit;
        }
        std::string out;
        AppendCodePoint(out, value);
        return std::pair{out, length};
    }
    // Names match in this exact case only. The no-break space is not a blank to IsBlank, so
    // CollapseBlanks leaves it in the text.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamed = {{
        {"lt", "<"},
        {"gt", ">"},
        {"amp", "&"},
        {"quot", "\""},
        {"apos", "'"},
        {"nbsp", "\u00A0"},
    }};
    for (const auto& [name, replacement] : kNamed) {
        if (body == name) return std::pair{std::string(replacement), length};
    }
    return std::nullopt;
}

// A stretch of markup: a tag, or a comment or declaration (no tag) that reading skips.
struct Markup {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<Tag> tag;
};

std::optional<Markup> NextMarkup(std::string_view page, std::size_t from, std::size_t until) {
    until = std::min(until, page.size());
    // The limit applies to where markup begins; its end may lie beyond until. A result of npos
    // fails the same test and ends the loop.
    for (std::size_t at = page.find('<', from); at < until; at = page.find('<', at + 1)) {
        const std::string_view rest = page.substr(at);
        if (rest.starts_with("<!--")) {
            const std::size_t close = page.find("-->", at + 4);
            if (close == std::string_view::npos) return std::nullopt;
            return Markup{at, close + 3, std::nullopt};
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            const std::size_t close = page.find('>', at);
            if (close == std::string_view::npos) return std::nullopt;
            return Markup{at, close + 1, std::nullopt};
        }
        Tag tag;
        tag.closing = rest.starts_with("</");
        const std::size_t nameAt = at + (tag.closing ? 2 : 1);
        // A "<" before anything but a letter is text, as in "<3级".
        if (nameAt >= page.size() || !IsAsciiLetter(page[nameAt])) continue;
        tag.begin = at;
        const auto end = ReadTagBody(page, nameAt, tag);
        // A tag the page cuts off ends the scan, as an unclosed comment does.
        if (!end) return std::nullopt;
        tag.end = *end;
        // Braces evaluate from left to right, so AfterTag still sees the tag before it is moved.
        // For a script the markup's end lies past its content while tag.end does not, which is how
        // TextContent leaves scripts out.
        return Markup{at, AfterTag(page, tag), std::move(tag)};
    }
    return std::nullopt;
}

// Calls visit with each tag in page[from, until) in order while it returns true.
template <typename Visit>
void ForEachTag(std::string_view page, std::size_t from, std::size_t until, Visit visit) {
    for (auto markup = NextMarkup(page, from, until); markup;
         markup = NextMarkup(page, markup->end, until)) {
        if (markup->tag && !visit(*markup->tag)) return;
    }
}

}  // namespace

std::optional<std::string> Tag::Attribute(std::string_view attributeName) const {
    // A repeated attribute stays in the list, and the first one counts.
    for (const auto& [name, value] : attributes) {
        if (name == attributeName) return value;
    }
    return std::nullopt;
}

bool Tag::HasClass(std::string_view word) const {
    const std::string classes = Attribute("class").value_or("");
    std::size_t at = 0;
    while (at < classes.size()) {
        const std::size_t start = classes.find_first_not_of(" \t\n\r\f", at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(classes.size(), classes.find_first_of(" \t\n\r\f", start));
        // Whole words are compared, with case: "tem" is not found in "item temp".
        if (std::string_view(classes).substr(start, end - start) == word) return true;
        at = end;
    }
    return false;
}

std::optional<Tag> NextTag(std::string_view page, std::size_t from, std::size_t until) {
    for (auto markup = NextMarkup(page, from, until); markup;
         markup = NextMarkup(page, markup->end, until)) {
        if (markup->tag) return std::move(markup->tag);
    }
    return std::nullopt;
}

std::optional<Element> FindElement(std::string_view page, std::size_t from, std::size_t until,
                                   const std::function<bool(const Tag&)>& test) {
    until = std::min(until, page.size());
    std::optional<Element> found;
    int depth = 0;  // of elements named like the one found, itself included
    ForEachTag(page, from, until, [&](const Tag& tag) {
        if (!found) {
            if (!tag.closing && test(tag)) {
                // The content runs to until for now; that stays its end when no matching end tag
                // comes.
                found = Element{tag, tag.end, until};
                depth = 1;
            }
            return true;
        }
        // Tags of other names don't touch the count, so an unclosed <p> inside a <div> does no
        // harm. For <div><div></div></div> the depth goes 1, 2, 1, 0.
        if (tag.name != found->start.name) return true;
        depth += tag.closing ? -1 : 1;
        if (depth > 0) return true;
        found->contentEnd = tag.begin;
        return false;
    });
    return found;
}

std::vector<Element> ElementsNamed(std::string_view page, std::size_t from, std::size_t until,
                                   std::string_view name) {
    until = std::min(until, page.size());
    std::vector<Element> elements;
    // True while the last element still waits for its end; an end tag that comes when none is open
    // changes nothing. "<li>a<li>b</li>" gives two elements, with the contents "a" and "b".
    bool open = false;
    ForEachTag(page, from, until, [&](const Tag& tag) {
        if (tag.name != name) return true;
        // The next start tag of the same name ends an element whose end tag was left out, as
        // HTML allows for list items and paragraphs.
        if (open) {
            elements.back().contentEnd = tag.begin;
            open = false;
        }
        if (!tag.closing) {
            elements.push_back({tag, tag.end, until});
            open = true;
        }
        return true;
    });
    return elements;
}

// Decodes in one pass and never reads its own output again, so "&amp;lt;" gives "&lt;" and not
// "<".
std::string DecodeCharacterReferences(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
         amp = text.find('&', at)) {
        out.append(text.substr(at, amp - at));
        const auto reference = ReadReference(text, amp);
        if (reference) {
            out += reference->first;
            at = amp + reference->second;
        } else {
            out += '&';
            // Only the "&" is passed, so a real reference right behind it is still found: "&x&lt;"
            // gives "&x<".
            at = amp + 1;
        }
    }
    out.append(text.substr(at));
    return out;
}

std::string TextContent(std::string_view html) {
    std::string text;
    std::size_t at = 0;
    for (auto markup = NextMarkup(html, 0, html.size()); markup;
         markup = NextMarkup(html, at, html.size())) {
        // Decoding comes after the markup is found, so "&lt;b&gt;" ends up as the text "<b>" and
        // is not taken for a tag. A tag adds no blank: "a<br>b" gives "ab".
        text += DecodeCharacterReferences(html.substr(at, markup->begin - at));
        at = markup->end;
    }
    text += DecodeCharacterReferences(html.substr(std::min(at, html.size())));

    return CollapseBlanks(text);
}

std::string CollapseBlanks(std::string_view text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        if (IsBlank(c)) {
            // The blank is only remembered here and written before the next other character, so
            // blanks at the end are dropped; while the line is empty it is not even remembered.
            blank = !line.empty();
            continue;
        }
        if (blank) line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

}  // namespace mivo::fetcher::html
