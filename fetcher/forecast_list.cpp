/*
 * Reads up to three days from a page by narrowing it down: the div with the id "7d", the list
 * inside it, then the list's items. ReadDay takes the values of one item through Inside, which
 * searches only the content of the element it is given. Offsets count from the start of the page,
 * so the same page text must go along with every Element. A missing container ends the reading
 * with nothing, while a missing value within an item leaves only that value without its text.
 */
#include "fetcher/forecast_list.hpp"

#include "fetcher/html_text.hpp"

namespace mivo::fetcher {
namespace {

using html::Element;
using html::Tag;

constexpr std::string_view kDegrees = "°C";
constexpr std::string_view kDegreesSign = "℃";

// The element inside the other one whose start tag passes the test.
std::optional<Element> Inside(std::string_view page, const Element& outer,
                              const std::function<bool(const Tag&)>& test) {
    return html::FindElement(page, outer.contentBegin, outer.contentEnd, test);
}

// The test keeps a view of the name, not a copy, so the text must outlive it; the callers here
// pass literals.
auto Named(std::string_view name) {
    return [name](const Tag& tag) { return tag.name == name; };
}

auto NamedWithClass(std::string_view name, std::string_view word) {
    return [name, word](const Tag& tag) { return tag.name == name && tag.HasClass(word); };
}

// Takes the optional as Inside returns it, so callers need no check of their own: a missing
// element reads as empty text.
std::string TextOf(std::string_view page, const std::optional<Element>& element) {
    return element ? html::TextContent(element->Content(page)) : std::string();
}

// The number alone: the page writes "28", "28℃" or "28°C".
std::string Number(std::string_view text) {
    std::string number(text);
    // Each unit is removed wherever it stands, and what is left is not checked to be a number.
    for (const std::string_view unit : {kDegreesSign, kDegrees}) {
        for (std::size_t at; (at = number.find(unit)) != std::string::npos;)
            number.erase(at, unit.size());
    }
    return html::CollapseBlanks(number);
}

std::string Condition(std::string_view page, const Element& item) {
    const auto weather = Inside(page, item, NamedWithClass("p", "wea"));
    if (!weather) return {};
    const std::string title = html::CollapseBlanks(weather->start.Attribute("title").value_or(""));
    // A title of blanks alone is empty after collapsing, so it too gives way to the element's
    // text.
    return title.empty() ? TextOf(page, weather) : title;
}

std::string Temperature(std::string_view page, const Element& item) {
    const auto temperatures = Inside(page, item, NamedWithClass("p", "tem"));
    if (!temperatures) return TemperatureText({}, {});
    return TemperatureText(TextOf(page, Inside(page, *temperatures, Named("span"))),
                           TextOf(page, Inside(page, *temperatures, Named("i"))));
}

std::string Wind(std::string_view page, const Element& item) {
    const auto wind = Inside(page, item, NamedWithClass("p", "win"));
    return wind ? TextOf(page, Inside(page, *wind, Named("i"))) : std::string();
}

ForecastDay ReadDay(std::string_view page, const Element& item) {
    // The values fill ForecastDay by position, and all are strings: a changed order here or in the
    // struct would still compile and swap them.
    return {TextOf(page, Inside(page, item, Named("h1"))), Condition(page, item),
            Temperature(page, item), Wind(page, item)};
}

}  // namespace

std::string TemperatureText(std::string_view high, std::string_view low) {
    const std::string highNumber = Number(high);
    const std::string lowNumber = Number(low);
    const std::string joiner = std::string(kDegrees) + "~";
    if (!highNumber.empty() && !lowNumber.empty())
        return lowNumber + joiner + highNumber + std::string(kDegrees);
    if (highNumber.empty() && lowNumber.empty()) return joiner + std::string(kDegrees);
    // Exactly one of the two is filled here, so joining them yields that one: no high and a low of
    // "19℃" give "19°C".
    return highNumber + lowNumber + std::string(kDegrees);
}

std::optional<std::array<ForecastDay, 3>> ReadForecastList(std::string_view page) {
    // A div without an id gives an empty optional, which equals no text, so it is passed over.
    const auto week = html::FindElement(page, 0, page.size(), [](const Tag& tag) {
        return tag.name == "div" && tag.Attribute("id") == "7d";
    });
    if (!week) return std::nullopt;
    const auto list = Inside(page, *week, [](const Tag& tag) {
        return tag.name == "ul" && tag.HasClass("t") && tag.HasClass("clearfix");
    });
    if (!list) return std::nullopt;
    const auto items = html::ElementsNamed(page, list->contentBegin, list->contentEnd, "li");
    if (items.empty()) return std::nullopt;

    std::array<ForecastDay, 3> days;
    for (std::size_t day = 0; day < days.size(); ++day) {
        // With two items in the list, days 0 and 1 are read and day 2 gets the filler, whose
        // temperature is "°C~°C".
        days[day] = day < items.size() ? ReadDay(page, items[day])
                                       : ForecastDay{{}, {}, TemperatureText({}, {}), {}};
    }
    return days;
}

}  // namespace mivo::fetcher
