// The profile-file text on any bytes, in either encoding: read and written back unchanged the file
// keeps its bytes; whatever it holds, a key written reads back, a key that was not written keeps
// its value, and the written bytes read the same once parsed again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "common/text.hpp"
#include "platform/profile_ini_text.hpp"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A name the profile functions can store and find again: one line, no blanks at its ends, and
// none of the characters that end a name or begin a section.
bool IsPlainName(std::string_view name) {
    if (name.empty() || IsBlank(name.front()) || IsBlank(name.back())) return false;
    if (!mivo::IsValidUtf8(name)) return false;
    return name.find_first_of("\r\n=[];\"'") == std::string_view::npos;
}

// A value that reads back as written: one line, no blanks at its ends, not in matching quotes.
bool IsPlainValue(std::string_view value) {
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) return false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return false;
    }
    return mivo::IsValidUtf8(value) && value.find_first_of("\r\n") == std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using mivo::platform::IniEncoding;
    using mivo::platform::IniText;
    FuzzedDataProvider input(data, size);
    const IniEncoding encoding = input.ConsumeBool() ? IniEncoding::Utf16Le : IniEncoding::Utf8;
    const std::string section = input.ConsumeRandomLengthString(32);
    const std::string key = input.ConsumeRandomLengthString(32);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string otherSection = input.ConsumeRandomLengthString(32);
    const std::string otherKey = input.ConsumeRandomLengthString(32);
    const std::string file = input.ConsumeRemainingBytesAsString();

    IniText ini(file, encoding);
    if (ini.Bytes() != file) __builtin_trap();

    if (!IsPlainName(section) || !IsPlainName(key) || !IsPlainValue(value)) return 0;
    const std::optional<std::string> otherBefore = ini.Read(otherSection, otherKey);
    ini.Write(section, key, value);
    const std::string bytes = ini.Bytes();
    const IniText written(bytes, encoding);
    if (written.Bytes() != bytes) __builtin_trap();
    for (const IniText* profile : {static_cast<const IniText*>(&ini), &written}) {
        if (profile->Read(section, key) != value) __builtin_trap();
        const bool sameKey = SameName(section, otherSection) && SameName(key, otherKey);
        if (!sameKey && profile->Read(otherSection, otherKey) != otherBefore) __builtin_trap();
    }
    return 0;
}
