#include "fetcher/json_value.hpp"

#include <cctype>
#include <cstddef>
#include <utility>
#include <vector>

namespace mivo::fetcher::json {
namespace {

// Builds the value from the parser's events, refusing a container deeper than kMaxDepth at
// once: nothing of a hostile nesting is built. Any event it refuses, and any parse error, stops
// the parser, which then reports failure.
class BoundedBuilder final : public nlohmann::json_sax<Value> {
  public:
    bool null() override { return Put(nullptr); }
    bool boolean(bool value) override { return Put(value); }
    bool number_integer(number_integer_t value) override { return Put(value); }
    bool number_unsigned(number_unsigned_t value) override { return Put(value); }
    bool number_float(number_float_t value, const string_t&) override { return Put(value); }
    bool string(string_t& value) override { return Put(std::move(value)); }
    bool binary(binary_t&) override { return false; }  // not in JSON text
    bool start_object(std::size_t) override { return Open(Value::object()); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Value::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const Value::exception&) override {
        return false;
    }

    Value Take() { return std::move(root_); }

  private:
    // Where a new value goes: the root, the end of the open array or the member just named.
    // The containers on the open path stay where they are: only the innermost one grows.
    Value* Place(Value value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Value& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Value& member = parent[key_];
        member = std::move(value);
        return &member;
    }
    bool Put(Value value) {
        Place(std::move(value));
        return true;
    }
    bool Open(Value container) {
        if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) return false;
        open_.push_back(Place(std::move(container)));
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    Value root_;
    std::vector<Value*> open_;
    std::string key_;
};

// strict: the value must end the text (blanks aside); else what follows it is left unread.
std::optional<Value> ParseValue(std::string_view text, bool strict) {
    BoundedBuilder builder;
    if (!Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                          strict)) {
        return std::nullopt;
    }
    return builder.Take();
}

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

}  // namespace

std::optional<Value> Parse(std::string_view text) { return ParseValue(text, true); }

std::optional<Value> AssignedValue(std::string_view script, std::string_view namePrefix,
                                   std::string* nameRest) {
    for (std::size_t at = script.find(namePrefix); at != std::string_view::npos;
         at = script.find(namePrefix, at + 1)) {
        // The name must start there: "xalarmDZ" is another variable.
        if (at > 0 && IsNameCharacter(script[at - 1])) continue;
        std::size_t end = at + namePrefix.size();
        while (end < script.size() && IsNameCharacter(script[end])) ++end;
        std::size_t equals = end;
        while (equals < script.size() && (script[equals] == ' ' || script[equals] == '\t')) {
            ++equals;
        }
        if (equals >= script.size() || script[equals] != '=') continue;
        auto value = ParseValue(script.substr(equals + 1), false);
        if (!value) return std::nullopt;
        if (nameRest != nullptr) {
            *nameRest =
                std::string(script.substr(at + namePrefix.size(), end - at - namePrefix.size()));
        }
        return value;
    }
    return std::nullopt;
}

const Value* Member(const Value& value, std::string_view name) {
    if (!value.is_object()) return nullptr;
    const auto member = value.find(name);
    return member == value.end() ? nullptr : &*member;
}

std::string StringMember(const Value& value, std::string_view name) {
    const Value* member = Member(value, name);
    return member != nullptr && member->is_string() ? member->get_ref<const std::string&>()
                                                    : std::string();
}

}  // namespace mivo::fetcher::json
