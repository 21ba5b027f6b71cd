#pragma once
// The weather website's pages as they stand today carry no marker lines: the forecast is a list,
// <div id="7d"> holding <ul class="t clearfix">, whose first three items are today, tomorrow and
// the day after. Line breaks inside the list vary from copy to copy, so it is read as HTML.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace mivo::fetcher {

// One day as the weather file holds it.
struct ForecastDay {
    std::string heading;      // the <h1> text, "30日（今天）"
    std::string condition;    // <p class="wea">: its title, else its text
    std::string temperature;  // "<low>°C~<high>°C", or the one the item has followed by "°C"
    std::string wind;         // the wind force, the <i> of <p class="win">
};

// The three days of the page's forecast list, or nothing when the page has no such list with at
// least one item. A day the list lacks has empty values and "°C~°C" as its temperature.
std::optional<std::array<ForecastDay, 3>> ReadForecastList(std::string_view page);

// The temperature text from the item's high and low, each with or without "℃" or "°C".
std::string TemperatureText(std::string_view high, std::string_view low);

}  // namespace mivo::fetcher
