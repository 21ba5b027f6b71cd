// The café's settings keys: which 内容/mivo.ini and a zone may set, and which wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cafe_settings.hpp"

namespace mivo::platform {
namespace {

// Every key a zone sets over 内容's, and 内容's over nothing; the shared folder and the stamps are
// never the café's to set, from either place.
TEST(CafeSettings, KeysOfTheZoneWinOverTheContentsAndOnlyTheCafesKeysAreTaken) {
    const ZoneTable zones = ParseZones(
        "[包间]\n电脑=VIP*\n网吧名称=星光·包间\n填充方式=裁剪\n文字大小=1.5\n天气预警=1\n"
        "共享目录=\\\\evil\\share\n版权=x\nBUG=http://evil/\n");
    ASSERT_EQ(zones.zones.size(), 1u);
    const std::string content =
        "[mivo]\n网吧名称=星光\n城市=福州\n天气网址=http://mirror\n字体=黑体\n共享目录=D:\\x\n"
        "版权=y\n";
    const struct {
        const char* key;
        const char* value;  // nullptr: not taken
        const char* from;
    } cases[] = {
        {"网吧名称", "星光·包间", "分区 包间"},
        {"填充方式", "裁剪", "分区 包间"},
        {"文字大小", "1.5", "分区 包间"},
        {"天气预警", "1", "分区 包间"},
        {"城市", "福州", "内容/mivo.ini"},
        {"天气网址", "http://mirror", "内容/mivo.ini"},
        {"字体", "黑体", "内容/mivo.ini"},
        {"大图标", nullptr, ""},
        {"共享目录", nullptr, ""},
        {"版权", nullptr, ""},
        {"BUG", nullptr, ""},
    };
    std::vector<std::string> notes;
    const CafeKeys withZone = CafeKeysOf(content, &zones.zones[0], notes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto found = withZone.find(c.key);
        if (c.value == nullptr) {
            EXPECT_EQ(found, withZone.end());
            continue;
        }
        ASSERT_NE(found, withZone.end());
        EXPECT_EQ(found->second.value, c.value);
        EXPECT_EQ(found->second.from, c.from);
    }
    // Each key the zone may not set is said; 电脑 is the zone's own.
    EXPECT_EQ(notes, (std::vector<std::string>{"分区 包间: key 共享目录 is not one a zone sets",
                                               "分区 包间: key 版权 is not one a zone sets",
                                               "分区 包间: key BUG is not one a zone sets"}));

    // Without a zone, 内容's own.
    notes.clear();
    const CafeKeys withoutZone = CafeKeysOf(content, nullptr, notes);
    EXPECT_EQ(withoutZone.at("网吧名称").value, "星光");
    EXPECT_EQ(withoutZone.count("填充方式"), 0u);
    EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace mivo::platform
