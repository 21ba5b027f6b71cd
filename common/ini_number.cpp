#include "common/ini_number.hpp"

#include <charconv>
#include <limits>

namespace mivo {
namespace {

// The digits alone, in the given base, all of them consumed and within 32 bits as the setting's
// integer type holds them.
std::optional<std::int64_t> ParseDigits(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::int64_t> ParseIniInteger(std::string_view text) {
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        return ParseDigits(text.substr(2), 16);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const bool hexadecimal = text.starts_with('$');
    if (hexadecimal) text.remove_prefix(1);
    // from_chars would take its own sign; a second one is no number.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    const auto value = ParseDigits(text, hexadecimal ? 16 : 10);
    if (!value) return std::nullopt;
    if (!hexadecimal && *value > (negative ? 0x80000000LL : 0x7FFFFFFFLL)) return std::nullopt;
    return negative ? -*value : *value;
}

bool IniFlag(std::string_view text) { return ParseIniInteger(text).value_or(0) != 0; }

}  // namespace mivo
