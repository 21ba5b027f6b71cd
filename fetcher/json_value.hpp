#pragma once
// The JSON of the weather site's data files, read with nlohmann's parser: a value, and the value a
// script assigns to a variable ("var fc ={...}"). Strict where it matters: a value cut short, a
// nesting deeper than kMaxDepth or a stray character is no value at all. No exception leaves these
// calls for anything the site sends.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mivo::fetcher::json {

using Value = nlohmann::json;

// Containers inside each other that a value may hold: the site's files hold three or four; a
// deeper one is no data of the site's, and is refused before it is built.
inline constexpr int kMaxDepth = 32;

// The one JSON value text holds, blanks around it allowed; nothing when it holds anything else.
std::optional<Value> Parse(std::string_view text);

// The value the script assigns to the variable whose name begins with namePrefix
// ("var alarmDZ101210301 ={...}" for "alarmDZ"); nameRest receives the rest of the name. What
// follows the value (";var ...") is not read. Nothing when no such assignment holds a whole value.
std::optional<Value> AssignedValue(std::string_view script, std::string_view namePrefix,
                                   std::string* nameRest = nullptr);

// The member of an object; nothing for a missing member or when value is no object.
const Value* Member(const Value& value, std::string_view name);

// A string member's text; empty when it is missing or not a string, or value is no object.
std::string StringMember(const Value& value, std::string_view name);

}  // namespace mivo::fetcher::json
