// INI text over memory: sections compared without ASCII case (the first of
// equal names answers), entries split at the first '=', blanks trimmed while
// full-width spaces stay, comments left out, trail bytes never brackets, and
// no length limit.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/ini.h"
#include "platform/win32/text.h"

namespace {

using win::IniDocument;

TEST(IniDocument, SectionsEntriesAndLines) {
    IniDocument ini("stray=1\r\n[Map]\r\n  row one  \r\n; comment\r\n\r\nkey = a = b \r\n[unit]\n01=x\n[map]\nsecond\n");
    ASSERT_EQ(ini.SectionNames(), (std::vector<std::string>{"Map", "unit", "map"}));
    const IniDocument::Section* map = ini.FindSection("MAP");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->name, "Map");  // the first of equal names
    EXPECT_EQ(map->lines, (std::vector<std::string>{"row one", "key = a = b"}));
    ASSERT_EQ(map->entries.size(), 1u);
    EXPECT_EQ(map->entries[0].key, "key");
    EXPECT_EQ(map->entries[0].value, "a = b");
    std::string v;
    EXPECT_TRUE(ini.Value("UNIT", "01", &v));
    EXPECT_EQ(v, "x");
    EXPECT_FALSE(ini.Value("unit", "02", &v));
    EXPECT_FALSE(ini.Value("data", "01", &v));
    EXPECT_TRUE(ini.KeyNames("none").empty());
}

TEST(IniDocument, FullWidthSpacesStayAndTrailBytesAreNoBrackets) {
    const std::string space = win::text::Utf8ToCp932("　");
    const std::string so = win::text::Utf8ToCp932("ソ");      // trail byte 0x5C
    const std::string bracket = win::text::Utf8ToCp932("ー");  // 0x81 0x5B
    ASSERT_EQ(static_cast<unsigned char>(so[1]), 0x5C);
    ASSERT_EQ(static_cast<unsigned char>(bracket[1]), 0x5B);
    const std::string text = "[" + so + "]\r\n" + space + "x" + space + "\r\n" + bracket + "y]\r\n";
    IniDocument ini(text);
    ASSERT_EQ(ini.sections().size(), 1u);
    EXPECT_EQ(ini.sections()[0].name, so);
    EXPECT_EQ(ini.sections()[0].lines, (std::vector<std::string>{space + "x" + space, bracket + "y]"}));
    // A section name whose trail byte is 0x5D reads to its real bracket.
    const std::string dash = win::text::Utf8ToCp932("‐");  // 0x81 0x5D
    ASSERT_EQ(static_cast<unsigned char>(dash[1]), 0x5D);
    IniDocument named("[" + dash + "x]\r\nk=v\r\n");
    ASSERT_EQ(named.sections().size(), 1u);
    EXPECT_EQ(named.sections()[0].name, dash + "x");
    EXPECT_EQ(named.sections()[0].entries.size(), 1u);
}

TEST(IniDocument, LongSectionsAndValuesAreNotCut) {
    std::string row(40000, 'x');
    std::string value(3000, 'v');
    IniDocument ini("[map]\n" + row + "\n" + row + "\n[unit]\nk=" + value + "\n");
    EXPECT_EQ(ini.FindSection("map")->lines.size(), 2u);
    EXPECT_EQ(ini.FindSection("map")->lines[1].size(), row.size());
    std::string v;
    ASSERT_TRUE(ini.Value("unit", "k", &v));
    EXPECT_EQ(v.size(), value.size());
}

}  // namespace
