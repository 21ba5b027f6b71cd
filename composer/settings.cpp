#include "composer/settings.hpp"

#include <charconv>
#include <limits>

#include "common/urls.hpp"
#include "platform/profile.hpp"

namespace mivo::composer {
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

Settings ReadAndStampSettings(const std::filesystem::path& settingsFile,
                              std::string_view helpPageURL) {
    platform::ProfileFile profile(settingsFile);
    Settings settings;
    settings.sCity = profile.ReadString(kSettingsSection, "城市", "");
    settings.sBarName = profile.ReadString(kSettingsSection, "网吧名称", "mivo");
    settings.bBig = IniFlag(profile.ReadString(kSettingsSection, "大图标", ""));
    settings.sFontName = profile.ReadString(kSettingsSection, "字体", "宋体");
    profile.WriteString(kSettingsSection, "版权", CreditLine);
    profile.WriteString(kSettingsSection, "BUG", helpPageURL);
    return settings;
}

}  // namespace mivo::composer
