#pragma once
// Just enough of JSON to read the weather site's data files: values, and the value a script
// assigns to a variable ("var fc ={...}"). Strict where it matters: a value cut short, a nesting
// deeper than kMaxDepth or a stray character is no value at all.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::fetcher::json {

inline constexpr int kMaxDepth = 32;

struct Value {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;          // a string's decoded text, a number's or a boolean's as written
    std::vector<Value> items;  // an array's
    // An object's members, in order: memberNames[i] names memberValues[i]. (A vector of pairs
    // would need Value complete here.)
    std::vector<std::string> memberNames;
    std::vector<Value> memberValues;

    // The member's value; nothing for a missing member or when this is no object.
    const Value* Member(std::string_view name) const;
    // A string member's text; empty when it is missing or not a string.
    std::string StringMember(std::string_view name) const;
};

// The one JSON value text holds, blanks around it allowed; nothing when it holds anything else.
std::optional<Value> Parse(std::string_view text);

// The value the script assigns to the variable whose name begins with namePrefix
// ("var alarmDZ101210301 ={...}" for "alarmDZ"); nameRest receives the rest of the name. Nothing
// when no such assignment holds a whole value.
std::optional<Value> AssignedValue(std::string_view script, std::string_view namePrefix,
                                   std::string* nameRest = nullptr);

}  // namespace mivo::fetcher::json
