// The settings file's keys against the places the operator reads about them: the README's key
// table, the guide's settings section and the starter kit's mivo.ini each list every key, in the
// order of kSettingsKeys, and no key the programs do not know.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "platform/settings_keys.hpp"
#include "tests/support/test_support.hpp"

namespace mivo::platform {
namespace {

std::string SourceFileText(std::string_view relative) {
    return test::ReadText(PathFromUtf8(MIVO_SOURCE_DIR) / PathFromUtf8(relative));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
        parts.emplace_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    parts.emplace_back(text);
    return parts;
}

std::vector<std::string> AllKeyNames() {
    std::vector<std::string> names;
    for (const SettingsKey& key : kSettingsKeys) names.emplace_back(key.name);
    return names;
}

// The first cell of each row of the table under "`data/mivo.ini`, section `[mivo]`"; a cell may
// name more than one key ("版权, BUG").
std::vector<std::string> ReadmeTableKeys(const std::string& readme) {
    const std::vector<std::string> lines = Lines(readme);
    std::size_t row = 0;
    while (row < lines.size() && !lines[row].starts_with("`data/mivo.ini`, section `[mivo]`"))
        ++row;
    while (row < lines.size() && !lines[row].starts_with("| Key |")) ++row;
    std::vector<std::string> keys;
    for (row += 2; row < lines.size() && lines[row].starts_with("| "); ++row) {
        const std::string_view cells = std::string_view(lines[row]).substr(2);
        for (auto& key : Split(cells.substr(0, cells.find(" |")), ", ")) keys.push_back(key);
    }
    return keys;
}

// The headings of the guide's settings section: the lines there that start at the margin and are
// no sentence; a heading may name more than one key ("版权、BUG").
std::vector<std::string> GuideSectionKeys(const std::string& guide) {
    const std::vector<std::string> lines = Lines(guide);
    std::size_t row = 0;
    while (row < lines.size() && !lines[row].starts_with("三、设置")) ++row;
    std::vector<std::string> keys;
    for (++row; row < lines.size() && !lines[row].starts_with("四、"); ++row) {
        const std::string& line = lines[row];
        if (line.empty() || line.starts_with(' ') || line.starts_with('-') ||
            line.find("。") != std::string::npos) {
            continue;
        }
        for (auto& key : Split(line, "、")) keys.push_back(key);
    }
    return keys;
}

// The starter file's "key=value" lines, and whether each key is explained in a ";" line.
struct StarterFile {
    std::vector<std::string> keyLines;
    std::vector<std::string> comments;
};

StarterFile ReadStarterFile(const std::string& text) {
    StarterFile starter;
    for (const std::string& line : Lines(text)) {
        if (line.starts_with(';')) {
            starter.comments.push_back(line);
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            starter.keyLines.push_back(line.substr(0, equals));
        }
    }
    return starter;
}

bool Explains(const StarterFile& starter, std::string_view key) {
    for (const std::string& comment : starter.comments) {
        if (comment.find(key) != std::string::npos) return true;
    }
    return false;
}

TEST(SettingsKeys, EveryKeyIsInTheReadmeTheGuideAndTheStarterFileAndNoOther) {
    EXPECT_EQ(ReadmeTableKeys(SourceFileText("README.md")), AllKeyNames()) << "README.md";
    EXPECT_EQ(GuideSectionKeys(SourceFileText("guide/使用说明.txt")), AllKeyNames())
        << "guide/使用说明.txt";

    const StarterFile starter = ReadStarterFile(SourceFileText("demo/data/mivo.ini"));
    std::vector<std::string> setByTheOperator;
    for (const SettingsKey& key : kSettingsKeys) {
        EXPECT_TRUE(Explains(starter, key.name)) << key.name;
        if (!key.stamp) setByTheOperator.emplace_back(key.name);
    }
    // The keys mivodesk writes itself are explained there, and written at the first start.
    EXPECT_EQ(starter.keyLines, setByTheOperator) << "demo/data/mivo.ini";
}

// The one way to read a key: its default when the file or the key is missing, the value as
// written when it is present, even empty.
TEST(SettingsKeys, ReadSettingGivesTheDefaultOnlyForAMissingKeyOrFile) {
    test::TempDir dir;
    const auto file = dir / "mivo.ini";
    EXPECT_EQ(ReadSetting(file, settings_key::kFontName), "宋体");
    test::WriteBytes(file, "[mivo]\r\n网吧名称=\r\n城市=福州\r\n[other]\r\n字体=黑体\r\n");
    EXPECT_EQ(ReadSetting(file, settings_key::kCafeName), "");
    EXPECT_EQ(ReadSetting(file, settings_key::kCity), "福州");
    EXPECT_EQ(ReadSetting(file, settings_key::kFontName), "宋体");
}

}  // namespace
}  // namespace mivo::platform
