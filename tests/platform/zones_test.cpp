// The café's zones: the computer-name patterns and the zones file, with its bad entries.
#include <gtest/gtest.h>

#include <string>

#include "platform/zones.hpp"

namespace mivo::platform {
namespace {

// A pattern has to cover the whole name, with letter case ignored. `*` may stand for nothing, so
// "VIP*" takes "vip", while `?` needs exactly one character. A range compares numbers of equal
// width: "B01-B12" takes "B07" but neither "B7" nor "B007". A hyphen alone makes no range, so
// "PC-01" is a plain name, and "PC-B01-PC-B12" has hyphens inside its prefix. A malformed range
// matches nothing.
TEST(Zones, ComputerNamePatterns) {
    const struct {
        const char* pattern;
        const char* computer;
        bool matches;
    } cases[] = {
        {"VIP*", "VIP01", true},   {"VIP*", "vip", true},      {"vip*", "VIP12", true},
        {"VIP*", "XVIP01", false}, {"E?", "E1", true},         {"E?", "E12", false},
        {"*-0?", "PC-05", true},   {"*", "ANY", true},         {"B01-B12", "B01", true},
        {"B01-B12", "b12", true},  {"B01-B12", "B07", true},   {"B01-B12", "B13", false},
        {"B01-B12", "B00", false}, {"B01-B12", "B7", false},   {"B01-B12", "B007", false},
        {"B01-B12", "C07", false}, {"B01-B12", "B01X", false}, {"PC-B01-PC-B12", "pc-b10", true},
        {"PC-01", "PC-01", true},  {"PC-01", "PC-02", false},  {"B12-B01", "B05", false},
        {"B1-B012", "B5", false},  {"A01-B12", "A05", false},  {"01-20", "07", true},
        {"包间?", "包间1", true},  {"包间?", "包间12", false}, {"E*", "XE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.computer);
        EXPECT_EQ(ComputerNameMatches(c.pattern, c.computer), c.matches);
    }
}

// An empty text means the pattern is usable. For the others only a telling part of the message is
// looked for, so the rest of the wording can change freely.
TEST(Zones, BadRangesAreNamed) {
    EXPECT_EQ(PatternProblem("B01-B12"), "");
    EXPECT_EQ(PatternProblem("PC-01"), "");
    EXPECT_EQ(PatternProblem("VIP*"), "");
    EXPECT_NE(PatternProblem("B12-B01").find("起点大于终点"), std::string::npos);
    EXPECT_NE(PatternProblem("B1-B012").find("位数"), std::string::npos);
    EXPECT_NE(PatternProblem("A01-B12").find("前缀"), std::string::npos);
    EXPECT_NE(PatternProblem("B*1-B12").find("*"), std::string::npos);
}

// Order in the file decides: B05 fits both "B01-B12" and the later "B*" and gets the first
// section, while B13 is past the range and falls through to the second.
TEST(Zones, FirstMatchingSectionIsTheZone) {
    // The second list is separated by a full-width comma, the first by an ASCII one and a blank;
    // both must split into clean patterns.
    const ZoneTable table = ParseZones(
        "; 例子\r\n"
        "[包间]\r\n"
        "电脑=VIP*, B01-B12\r\n"
        "网吧名称=星光网吧·包间\r\n"
        "[电竞区]\r\n"
        "电脑=E*，B*\r\n"
        "字体=黑体\r\n");
    EXPECT_TRUE(table.problems.empty());
    ASSERT_EQ(table.zones.size(), 2u);
    EXPECT_EQ(table.zones[0].patterns, (std::vector<std::string>{"VIP*", "B01-B12"}));
    EXPECT_EQ(table.zones[1].patterns, (std::vector<std::string>{"E*", "B*"}));
    // The computer list goes into the patterns, so the café name is the only key left.
    ASSERT_EQ(table.zones[0].keys.size(), 1u);
    EXPECT_EQ(table.zones[0].keys[0].second, "星光网吧·包间");
    const struct {
        const char* computer;
        const char* zone;
    } cases[] = {
        {"VIP3", "包间"}, {"B05", "包间"}, {"B13", "电竞区"}, {"e7", "电竞区"}, {"A01", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.computer);
        const Zone* zone = ZoneOf(table, c.computer);
        if (!c.zone) {
            EXPECT_EQ(zone, nullptr);
        } else {
            ASSERT_NE(zone, nullptr);
            EXPECT_EQ(zone->name, c.zone);
        }
    }
}

TEST(Zones, BadEntriesAreSaidOnceAndLeftOut) {
    const ZoneTable table = ParseZones(
        "电脑=X*\n"  // before any section
        "[包间]\n"
        "电脑=B12-B01\n"  // a reversed range: the zone matches nothing
        "[电竞区]\n"
        "电脑=E*\n"
        "[电竞区]\n"  // named twice: the second one is left out
        "电脑=*\n"
        "[空区]\n"  // no computers at all
        "[a/b]\n"   // cannot be a folder's name
        "电脑=AB*\n");
    // The four are 包间, the first 电竞区, 空区 and a/b: a zone without usable patterns stays in the
    // table, and only the repeated section is dropped.
    EXPECT_EQ(table.zones.size(), 4u);
    // Counts the problems that contain the text, so 1 also proves that nothing is reported twice.
    const auto said = [&](const std::string& part) {
        int count = 0;
        for (const auto& problem : table.problems) count += problem.find(part) != std::string::npos;
        return count;
    };
    EXPECT_EQ(said("第 1 行"), 1);
    EXPECT_EQ(said("起点大于终点"), 1);
    EXPECT_EQ(said("“电竞区” 重复了"), 1);
    // The reversed range leads to two problems: its own, and this one for the zone it leaves
    // without patterns.
    EXPECT_EQ(said("分区 “包间” 没有可用的"), 1);
    EXPECT_EQ(said("分区 “空区” 没有可用的"), 1);
    EXPECT_EQ(said("不能作文件夹名"), 1);
    // The second 电竞区 would have taken every computer.
    EXPECT_EQ(ZoneOf(table, "Z9"), nullptr);
    EXPECT_EQ(ZoneOf(table, "B05"), nullptr);
    ASSERT_NE(ZoneOf(table, "AB1"), nullptr);
    // The zone still matches its computers; only its folder name is missing.
    EXPECT_FALSE(ZoneOf(table, "AB1")->folderName);
}

TEST(Zones, SampleNamesMatchTheirZone) {
    const ZoneTable table = ParseZones("[a]\n电脑=B01-B12\n[b]\n电脑=VIP*\n[c]\n电脑=E?x\n");
    for (const Zone& zone : table.zones) {
        const std::string sample = SampleComputerName(zone);
        SCOPED_TRACE(zone.name + " " + sample);
        ASSERT_FALSE(sample.empty());
        // Compares addresses, so the loop must take the zones by reference and ZoneOf must point
        // into the table itself.
        EXPECT_EQ(ZoneOf(table, sample), &zone);
    }
    EXPECT_EQ(SampleComputerName(table.zones[0]), "B01");
}

}  // namespace
}  // namespace mivo::platform
