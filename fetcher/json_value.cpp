#include "fetcher/json_value.hpp"

#include <cctype>
#include <cstdint>

#include "common/text.hpp"

namespace mivo::fetcher::json {
namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Value> ReadValue(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        SkipBlanks();
        if (at_ >= text_.size()) return std::nullopt;
        switch (text_[at_]) {
            case '{':
                return ReadObject(depth);
            case '[':
                return ReadArray(depth);
            case '"': {
                auto text = ReadString();
                if (!text) return std::nullopt;
                return Value{Value::Kind::String, std::move(*text), {}, {}, {}};
            }
            default:
                return ReadWord();
        }
    }

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }

    std::size_t At() const { return at_; }

  private:
    bool Take(char c) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    std::optional<Value> ReadObject(int depth) {
        ++at_;
        Value object{Value::Kind::Object, {}, {}, {}, {}};
        if (Take('}')) return object;
        do {
            SkipBlanks();
            if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
            auto name = ReadString();
            if (!name || !Take(':')) return std::nullopt;
            auto value = ReadValue(depth + 1);
            if (!value) return std::nullopt;
            object.memberNames.push_back(std::move(*name));
            object.memberValues.push_back(std::move(*value));
        } while (Take(','));
        if (!Take('}')) return std::nullopt;
        return object;
    }

    std::optional<Value> ReadArray(int depth) {
        ++at_;
        Value array{Value::Kind::Array, {}, {}, {}, {}};
        if (Take(']')) return array;
        do {
            auto value = ReadValue(depth + 1);
            if (!value) return std::nullopt;
            array.items.push_back(std::move(*value));
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
        return array;
    }

    std::optional<unsigned> ReadHex4() {
        if (text_.size() - at_ < 4) return std::nullopt;
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return unit;
    }

    // A \u escape, with the second half of a surrogate pair when the first calls for it; a lone
    // half becomes U+FFFD.
    std::optional<std::string> ReadUnicodeEscape() {
        const auto unit = ReadHex4();
        if (!unit) return std::nullopt;
        std::u16string units(1, static_cast<char16_t>(*unit));
        if (*unit >= 0xD800 && *unit < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            const std::size_t before = at_;
            at_ += 2;
            const auto low = ReadHex4();
            if (low && *low >= 0xDC00 && *low < 0xE000) {
                units += static_cast<char16_t>(*low);
            } else {
                at_ = before;
            }
        }
        return Utf16ToUtf8(units);
    }

    std::optional<std::string> ReadString() {
        ++at_;
        std::string text;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return text;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at_ >= text_.size()) return std::nullopt;
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                    text += '"';
                    break;
                case '\\':
                    text += '\\';
                    break;
                case '/':
                    text += '/';
                    break;
                case 'b':
                    text += '\b';
                    break;
                case 'f':
                    text += '\f';
                    break;
                case 'n':
                    text += '\n';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'u': {
                    auto decoded = ReadUnicodeEscape();
                    if (!decoded) return std::nullopt;
                    text += *decoded;
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A number, true, false or null, kept as written.
    std::optional<Value> ReadWord() {
        const std::size_t begin = at_;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
                text_[at_] == '+' || text_[at_] == '.')) {
            ++at_;
        }
        const std::string_view word = text_.substr(begin, at_ - begin);
        if (word == "null") return Value{};
        if (word == "true" || word == "false")
            return Value{Value::Kind::Boolean, std::string(word), {}, {}, {}};
        if (word.empty()) return std::nullopt;
        for (const char c : word) {
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != '.' &&
                c != 'e' && c != 'E') {
                return std::nullopt;
            }
        }
        return Value{Value::Kind::Number, std::string(word), {}, {}, {}};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

}  // namespace

const Value* Value::Member(std::string_view name) const {
    for (std::size_t i = 0; i < memberNames.size(); ++i) {
        if (memberNames[i] == name) return &memberValues[i];
    }
    return nullptr;
}

std::string Value::StringMember(std::string_view name) const {
    const Value* value = Member(name);
    return value != nullptr && value->kind == Kind::String ? value->text : std::string();
}

std::optional<Value> Parse(std::string_view text) {
    Reader reader(text);
    auto value = reader.ReadValue(0);
    reader.SkipBlanks();
    if (!value || reader.At() != text.size()) return std::nullopt;
    return value;
}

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
        Reader reader(script.substr(equals + 1));
        auto value = reader.ReadValue(0);
        if (!value) return std::nullopt;
        if (nameRest != nullptr) {
            *nameRest =
                std::string(script.substr(at + namePrefix.size(), end - at - namePrefix.size()));
        }
        return value;
    }
    return std::nullopt;
}

}  // namespace mivo::fetcher::json
