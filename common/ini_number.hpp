#pragma once
// Numbers in the settings file, read the way the settings' flags have always been read.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivo {

// The integer an INI flag's text stands for: "0x"/"0X" and at least one more character read as
// hexadecimal; otherwise decimal with an optional sign, or hexadecimal after "$" (with an optional
// sign before it). Nothing when the text is no such number.
std::optional<std::int64_t> ParseIniInteger(std::string_view text);

// The flag rule of "大图标": true exactly when the text is a number other than 0.
bool IniFlag(std::string_view text);

}  // namespace mivo
