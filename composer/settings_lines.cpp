/*
 * Checks the settings text line by line and returns a note in Chinese for each line that would not
 * be read, with the corrected form where one can be built. The overload-like entry for a path
 * reads and decodes the file, then hands its text on. The loop trims each line, asks WhatIsWrong
 * for a verdict and carries one piece of state from line to line: whether a header has been met.
 */
#include "composer/settings_lines.hpp"

#include "common/text.hpp"
#include "composer/notice_text.hpp"
#include "platform/whole_file.hpp"

namespace mivo::composer {
namespace {

constexpr std::string_view kFullWidthEquals = "＝";
constexpr std::string_view kFullWidthBrackets[][2] = {{"【", "】"}, {"［", "］"}};

// from must not be empty, or the loop would never end. The search resumes after the inserted text,
// so a replacement is not matched again.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A header that is meant as one: "[mivo", "【mivo】", "［mivo］"; the header it should be.
std::string IntendedHeader(std::string_view line) {
    std::string name(line);
    if (name.starts_with('[')) name.erase(0, 1);
    // Opening and closing marks are stripped independently, so a mixed "[mivo】" loses both and
    // comes back as "[mivo]".
    for (const auto& brackets : kFullWidthBrackets) {
        if (name.starts_with(brackets[0])) name.erase(0, brackets[0].size());
        if (name.ends_with(brackets[1])) name.erase(name.size() - brackets[1].size());
    }
    return "[" + std::string(TrimBlanks(name)) + "]";
}

bool StartsWithFullWidthBracket(std::string_view line) {
    for (const auto& brackets : kFullWidthBrackets) {
        if (line.starts_with(brackets[0])) return true;
    }
    return false;
}

// What is wrong with the line and how to write it; empty for a line the functions read.
std::string WhatIsWrong(std::string_view line, bool inSection) {
    if (line.empty() || line.starts_with(';')) return {};
    if (line.starts_with('[')) {
        if (line.find(']') != std::string_view::npos) return {};
        return "节名缺少“]”，请改成：" + IntendedHeader(line);
    }
    if (StartsWithFullWidthBracket(line)) {
        return "节名的括号是全角的，请改成半角：" + IntendedHeader(line);
    }
    // The half-width "=" is looked for before the full-width one, so "a=b＝c" counts as a key whose
    // value holds "＝".
    if (line.find('=') != std::string_view::npos) {
        if (inSection) return {};
        return "它在第一个节名之前，不属于任何节，请移到 [mivo] 下面";
    }
    if (line.find(kFullWidthEquals) != std::string_view::npos) {
        return "等号是全角的“＝”（中文输入法），请改成半角：" +
               ReplaceAll(std::string(line), kFullWidthEquals, "=");
    }
    return "它既不是“名称=值”，也不是“[节名]”";
}

}  // namespace

std::vector<std::string> UnreadableSettingsLines(std::string_view text) {
    std::vector<std::string> notes;
    bool inSection = false;
    int number = 0;
    for (const std::string_view raw : SplitLines(text)) {
        ++number;
        const std::string_view line = TrimBlanks(raw);
        const std::string wrong = WhatIsWrong(line, inSection);
        // Set after the check, and even for a header that lacks its "]". A full-width header does
        // not set it, so with no earlier "[" line the keys below it are noted too.
        if (line.starts_with('[')) inSection = true;
        if (wrong.empty()) continue;
        notes.push_back("mivo.ini 第 " + std::to_string(number) + " 行没有读：“" +
                        std::string(line) + "”，" + wrong);
    }
    return notes;
}

std::vector<std::string> UnreadableSettingsLinesIn(const std::filesystem::path& settingsFile) {
    std::string bytes;
    if (platform::ReadWholeFile(settingsFile, bytes, platform::FilePlace::DataFolder)) return {};
    return UnreadableSettingsLines(DecodeNoticeText(bytes));
}

}  // namespace mivo::composer
