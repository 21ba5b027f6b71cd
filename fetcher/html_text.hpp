#pragma once
// Just enough of HTML to read values out of the elements of a page whose line layout varies:
// tags with their attributes, elements found by a test on their start tag, and the text a reader
// sees. It is forgiving the way browsers are: a "<" that starts no tag is text, a missing end tag
// ends the element with the stretch it was searched in.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo::fetcher::html {

struct Tag {
    std::string name;  // in lower case
    bool closing = false;
    std::size_t begin = 0;  // the "<"
    std::size_t end = 0;    // just past the ">"
    // Names in lower case; values with their character references decoded.
    std::vector<std::pair<std::string, std::string>> attributes;

    std::optional<std::string> Attribute(std::string_view attributeName) const;
    // True when the class attribute holds the word among its blank-separated words.
    bool HasClass(std::string_view word) const;
};

// The first start or end tag that begins at or after `from` and before `until`. Comments,
// "<!DOCTYPE ...>" and "<?...>" are skipped.
std::optional<Tag> NextTag(std::string_view page, std::size_t from, std::size_t until);

// An element: its start tag and the stretch between that tag and its end tag.
struct Element {
    Tag start;
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;  // at its end tag, or the end of the stretch when it has none

    std::string_view Content(std::string_view page) const {
        return page.substr(contentBegin, contentEnd - contentBegin);
    }
};

// The first element within page[from, until) whose start tag passes the test. Elements of the
// same name inside it are counted, so its own end tag ends it.
std::optional<Element> FindElement(std::string_view page, std::size_t from, std::size_t until,
                                   const std::function<bool(const Tag&)>& test);

// Every element within the stretch whose start tag is named `name` and that stands directly in
// it, not inside another element of that name, in page order.
std::vector<Element> ElementsNamed(std::string_view page, std::size_t from, std::size_t until,
                                   std::string_view name);

// "&lt;" gives "<", "&#60;" and "&#x3C;" too; an unknown or unterminated reference stays as it is.
std::string DecodeCharacterReferences(std::string_view text);

// The text on one line: each run of blanks and line breaks one blank, none at either end.
std::string CollapseBlanks(std::string_view text);

// The text of a stretch of HTML as a reader sees it, on one line: tags left out, character
// references decoded, each run of blanks and line breaks one blank, none at either end.
std::string TextContent(std::string_view html);

}  // namespace mivo::fetcher::html
