// The description texts of items, feats, quests and skills, worked out by
// hand from their formats; texts compared in the game's code page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/system/safe_format.h"
#include "menus/description_texts.h"
#include "platform/win32/text.h"

namespace {

using namespace menus;

// Checks the description builders by filling records by hand and comparing whole result strings,
// line breaks, indents and colour tags included. Literals are written in UTF-8 and pass through
// this conversion on both sides, into the record fields and into the expected text, so comparisons
// are byte for byte in code page 932. The item and skill helpers start from zeroed records, and
// each test sets only the fields its case depends on.
std::string DescSj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

// Copies at most N bytes into a zeroed field. A shorter text ends in zeros, while one of N bytes
// or more leaves no terminator, so readers must stop at the field's size.
template <size_t N>
void DescPut(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

SItemData DescItem(int32_t kind, const char* name, const char* description) {
    SItemData item{};
    // The kind sits in the top byte and a fixed number below it: kind 10 gives 0x0A000007. The
    // shift is done unsigned to keep large kinds clear of signed overflow.
    item.id = int32_t(uint32_t(kind) << 24 | 7u);
    DescPut(item.name, DescSj(name));
    DescPut(item.description, DescSj(description));
    return item;
}

// A slash in the description starts a new indented line. Bonuses carry their sign and share one
// line, and those left at zero are not listed.
TEST(DescriptionTexts, StatBonusesOfAnEquipmentItem) {
    SItemData item = DescItem(10, "鉄の剣", "よく切れる/重い");
    item.stat_bonus[0] = 20;   // HP
    item.stat_bonus[2] = -5;   // attack
    EXPECT_EQ(ItemDescription(item), DescSj("鉄の剣\n　よく切れる\n　重い\n　ＨＰ+20　攻撃-5　\n　"));
}

// Rates are fractions shown as whole percentages, 0.15 as +15 and -0.1 as -10, each behind its
// element's colour tag. The empty description adds no line of its own.
TEST(DescriptionTexts, ElementRatesWithColoursSignsAndTheSpaceBetween) {
    SItemData item = DescItem(13, "盾", "");
    item.element_attack[1] = 0.15;    // fire
    item.element_defence[2] = -0.1;   // water
    EXPECT_EQ(ItemDescription(item), DescSj("盾\n　[ff4040]火攻+15％  [4040ff]水防-10％ "));
}

TEST(DescriptionTexts, LapisHolesSubtitleAndInfiniteBonus) {
    SItemData item = DescItem(8, "赤石", "光る");
    DescPut(item.subtitle, DescSj("火"));
    item.stat_bonus[6] = std::numeric_limits<double>::infinity();
    item.stat_bonus[1] = std::nan("");  // no number: left out
    EXPECT_EQ(ItemDescription(item), DescSj("赤石[707070](火)（ラピス穴:0）　\n　光る\n　ダミー∞　\n　"));
}

// Kind 4 has both a stat bonus and an element rate set, yet only its description may appear.
TEST(DescriptionTexts, OnlyEquipmentLapisAndArmourKindsListBonuses) {
    SItemData item = DescItem(4, "薬草", "ＨＰを回復");
    item.stat_bonus[0] = 50;
    item.element_attack[0] = 1.0;
    EXPECT_EQ(ItemDescription(item), DescSj("薬草\n　ＨＰを回復\n　"));
    // A bonus past the int range stops at its end instead of being undefined.
    SItemData big = DescItem(10, "", "");
    big.stat_bonus[3] = 1e300;
    EXPECT_EQ(ItemDescription(big), DescSj("\n　防御+2147483647　\n　"));
    // An empty record gives the fixed parts only.
    EXPECT_EQ(ItemDescription(SItemData{}), DescSj("\n　"));
}

// The second argument is added to the quest's level: 3 + 2 shows Lv 5, and 0 shows Lv 3. The
// request's CR LF splits it into two lines, and two blank indented lines bring it up to four.
TEST(DescriptionTexts, QuestRequestAlwaysTakesFourLines) {
    SQuestData q{};
    q.id = 5, q.level = 3, q.reward = 1200;
    DescPut(q.name, DescSj("森の異変"));
    DescPut(q.client, DescSj("村長"));
    DescPut(q.request, DescSj("森を調べて\r\nほしい"));
    DescPut(q.monsters, DescSj("スライム/ゴブリン"));
    EXPECT_EQ(QuestDescription(q, 2), DescSj("Lv 5 『森の異変』\n　\n報酬：1200Ｇ\n　\n依頼主：村長\n　\n"
                                         "依頼内容：\n　森を調べて\n　ほしい\n　\n　\n　"
                                         "　\n出現魔物：\n　スライム\n　ゴブリン\n　"));
    // The reward text takes the place of the amount although the reward is still 1200. Only the
    // start is compared, since the rest was checked above.
    DescPut(q.reward_text, DescSj("謎の鍵"));
    const std::string with_text = QuestDescription(q, 0);
    EXPECT_EQ(with_text.substr(0, DescSj("Lv 3 『森の異変』\n　\n報酬：謎の鍵\n").size()),
              DescSj("Lv 3 『森の異変』\n　\n報酬：謎の鍵\n"));
}

// The name fills all 32 bytes without a zero, so reading has to end at the field's edge instead of
// running into the next field.
TEST(DescriptionTexts, AFullRecordTextIsReadWithinItsField) {
    SQuestData q{};
    std::memset(q.name, 'A', sizeof q.name);  // no terminator
    std::memset(q.reward_text, 0, sizeof q.reward_text);
    EXPECT_EQ(RecordText(q.name), std::string(32, 'A'));
    const std::string title = DescSj("Lv 0 『") + std::string(32, 'A') + DescSj("』\n");
    EXPECT_EQ(QuestDescription(q, 0).substr(0, title.size()), title);
}

SSkillData DescSkill(uint8_t flags, const char* description) {
    SSkillData s{};
    s.id = 3;
    s.flags = flags;
    DescPut(s.name, DescSj("斬撃"));
    DescPut(s.description, DescSj(description));
    return s;
}

// Bit 0x10 selects attack and 0x20 intelligence; both multipliers are set in each case, so only
// the flag decides between 150 and 200 percent. A zero base drops the parentheses, 12.9 is cut to
// 12, and zero hits drop the Hit suffix.
TEST(DescriptionTexts, PowerLineFormsByHitsAndBase) {
    struct Case {
        uint8_t flags;
        double attack_base, intelligence_base;
        int hits;
        const char* power;
    };
    const Case cases[] = {
        {0x10, 0, 0, 3, "威力:攻撃x150％x3Hit"},
        {0x10, 12.9, 0, 3, "威力:(攻撃+12)x150％x3Hit"},
        {0x20, 0, 0, 0, "威力:知力x200％"},
        {0x20, 0, 30, 0, "威力:(知力+30)x200％"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        SSkillData s = DescSkill(c.flags, "一閃");
        s.attack_base = c.attack_base, s.intelligence_base = c.intelligence_base;
        s.attack_multiplier = 1.5, s.intelligence_multiplier = 2.0, s.rate = 1.0, s.hits = c.hits;
        // The format's first "%s" gets the empty text, the second the label.
        EXPECT_EQ(SkillLines(s, nullptr, false), DescSj("一閃\n　") + DescSj(c.power));
    }
}

// 0x31 carries both growth bits, but bit zero still suppresses the line; 0x0c shows that other
// bits do not bring it in. The multiplier, rate and hits are non-zero, so the flags alone explain
// the absence.
TEST(DescriptionTexts, NoPowerLineWithBitZeroOrWithoutAGrowthBit) {
    for (uint8_t flags : {uint8_t(0x31), uint8_t(0x01), uint8_t(0x00), uint8_t(0x0c)}) {
        SSkillData s = DescSkill(flags, "一閃");
        s.attack_multiplier = 1.5, s.rate = 1.0, s.hits = 3;
        EXPECT_EQ(SkillLines(s, nullptr, false), DescSj("一閃\n　")) << int(flags);
    }
}

// The prefix comes before the icon on the first line and after the indent on later ones, the power
// line included. Multiplier and rate multiply: 1.0 x 0.5 gives 50 percent.
TEST(DescriptionTexts, SkillLinesWithPrefixAndIcon) {
    SSkillData s = DescSkill(0x10, "一閃/二閃");
    s.attack_multiplier = 1.0, s.rate = 0.5, s.hits = 2;
    EXPECT_EQ(SkillLines(s, "[707070]", true),
              DescSj("[707070]{00}一閃\n　[707070]　二閃\n　[707070]　威力:攻撃x50％x2Hit"));
}

// Bit zero is set, so the skill's text ends after its description with no power line.
TEST(DescriptionTexts, SkillDescriptionFeatCommentAndIconCode) {
    SSkillData s = DescSkill(0x01, "一閃");
    DescPut(s.sub_text, DescSj("剣技"));
    EXPECT_EQ(SkillDescription(s), DescSj("{00}斬撃[707070](剣技)\n　一閃\n　"));
    SFeatData f{};
    DescPut(f.name, DescSj("探検家"));
    DescPut(f.comment, DescSj("迷宮を/踏破した"));
    EXPECT_EQ(FeatComment(f), DescSj("探検家\n　迷宮を\n　踏破した\n　"));
    EXPECT_EQ(IconCode(), "{00}");
}

TEST(DescriptionTexts, RowFormatsPadByBytesOfTheCodePage) {
    // "%-20s" pads a name of five full-width characters (10 bytes) with 10 spaces.
    const std::string name = DescSj("ポーション");
    // Pins the byte count the padding rests on: the same name is 15 bytes in UTF-8 and would get
    // only 5 spaces.
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(foundation::safe_format("%s %-20s %3d", {"[a0a0a0]", name, 7}),
              "[a0a0a0] " + name + std::string(10, ' ') + "   7");
    // The width of 2 supplies the space before a single digit, as the format has none after Lv.
    EXPECT_EQ(foundation::safe_format(DescSj("Lv%2d 『%s』"), {5, name}), DescSj("Lv 5 『ポーション』"));
}

}  // namespace
