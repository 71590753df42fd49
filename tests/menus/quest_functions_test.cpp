// The BTL_ script functions: weighted draws, quests, feats, cell codes and
// the fixed answers, called from Lua; and curve texts that name a script
// function.
#include <cstring>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "field/interpolation_curves.h"
#include "foundation/system/random.h"
#include "menus/game_data_store.h"
#include "tests/support/script_fixture.h"

namespace {

// The tests call the BTL_ functions through Lua with Run and Eval, and compare the answers as
// text. Quests, feats and cleared quests live in the global game data store, which the tests also
// fill or inspect directly from C++, so both sides see the same data. Party questions go to
// whichever battle contract is installed, and the draws use the global random generator, whose
// state a test sets to make the result predictable.
class QuestFunctions : public scripttest::ScriptTest {
protected:
    std::string ErrorOf(const std::string& call) {
        // Skips the status that pcall returns first, so that the message remains.
        return Eval("select(2, pcall(function() " + call + " end))");
    }
    menus::CGameDataStore& store() { return menus::game_data_store(); }
};

TEST_F(QuestFunctions, DrawByWeightFromTheGlobalGenerator) {
    // Each lot is a weight and then a value. The weights 0, 5, 0, 5 add up to 10: value 8 owns r
    // from 0 to 4, value 10 owns 5 to 9, and the lots of weight 0 can never be drawn.
    ASSERT_TRUE(Run("BTL_InitLots() _BTL_AddLots(0, 7) _BTL_AddLots(5, 8) _BTL_AddLots(0, 9) _BTL_AddLots(5, 10)"));
    EXPECT_EQ(Eval("BTL_GetTotalLots()"), "10");
    // A state whose next output is w: r = (w >> 1) mod 10.
    global_xorshift128() = xorshift128_t(0, 0, 0, 8);  // r = 4
    // 4 is the last r that belongs to the first lot of weight 5.
    EXPECT_EQ(Eval("BTL_GetLots()"), "8");
    // The output 10 gives r = 5, the first one past that lot; the zero-weight 9 in between is
    // passed over.
    global_xorshift128() = xorshift128_t(0, 0, 0, 10);  // r = 5
    EXPECT_EQ(Eval("BTL_GetLots()"), "10");
}

TEST_F(QuestFunctions, AnEmptyDrawAnswersMinusOneWithoutDrawing) {
    // BTL_InitLots comes last here, so it discards the lot just added and the draw finds none.
    ASSERT_TRUE(Run("_BTL_AddLots(4, 1) BTL_InitLots()"));
    global_xorshift128() = xorshift128_t(1, 2, 3, 4);
    EXPECT_EQ(Eval("BTL_GetLots()"), "-1");
    // Lots exist now, but their total weight is 0, which is answered like an empty list.
    ASSERT_TRUE(Run("_BTL_AddLots(0, 1) _BTL_AddLots(0, 2)"));
    EXPECT_EQ(Eval("BTL_GetLots()"), "-1");
    const xorshift128_t& g = global_xorshift128();
    // The state is still the one set above, so neither empty draw advanced the generator and later
    // random results do not shift.
    EXPECT_EQ((std::vector<uint32_t>{g.x, g.y, g.z, g.w}), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(QuestFunctions, QuestParametersAndClearedQuests) {
    ASSERT_TRUE(Run("BTL_SetQuestParam(5, 7) BTL_SetQuestParam(-3, 1) BTL_SetClearQuest(3) BTL_SetClearQuest(3)"));
    // The digits are parameters 0, 4, 5 and 6 in turn; only 5 was set, and its neighbours still
    // read 0.
    EXPECT_EQ(Eval("BTL_GetQuestParam(0) .. BTL_GetQuestParam(4) .. BTL_GetQuestParam(5) .. BTL_GetQuestParam(6)"),
              "0070");
    // Setting -3 raised no error, but the value 1 cannot be read back.
    EXPECT_EQ(Eval("BTL_GetQuestParam(-3)"), "0");
    EXPECT_EQ(Eval("BTL_IsClearQuest(3)"), "true");
    // Quest 3 was marked as cleared twice and is stored once.
    EXPECT_EQ(store().cleared_quests.size(), 1u);
    ASSERT_TRUE(Run("BTL_InitQuestParam()"));
    EXPECT_EQ(Eval("BTL_GetQuestParam(5)"), "0");
}

TEST_F(QuestFunctions, QuestGettersAnswerEmptyForUnknownIds) {
    menus::SQuestData quest{};
    quest.id = 42;
    std::strcpy(quest.name, "Lost ring");
    std::strcpy(quest.client, "Miller");
    std::strcpy(quest.script_file, "q042");
    quest.map_no = 3, quest.level = 12, quest.reward = 500;
    store().quests = {quest};
    // Index 1 lies past the single quest and gives id 0 instead of an error.
    EXPECT_EQ(Eval("BTL_GetQuestDataCount() .. ',' .. BTL_GetQuestDataID(0) .. ',' .. BTL_GetQuestDataID(1)"),
              "1,42,0");
    EXPECT_EQ(Eval("BTL_GetQuestName(42) .. '|' .. BTL_GetQuestClient(42) .. '|' .. BTL_GetQuestScriptFilename(42)"),
              "Lost ring|Miller|q042");
    // The sum checks three getters at once: 3 + 12 + 500.
    EXPECT_EQ(Eval("BTL_GetQuestMapNo(42) + BTL_GetQuestLevel(42) + BTL_GetQuestReward(42)"), "515");
    // An unknown id has to give an empty string, not nil, because joining nil with .. would raise
    // an error in Lua. The brackets make the empty result visible.
    EXPECT_EQ(Eval("'[' .. BTL_GetQuestName(7) .. BTL_GetQuestClient(7) .. BTL_GetQuestScriptFilename(7) .. "
                   "BTL_GetAwardFeatName(7) .. BTL_GetAwardFeatComment(7) .. ']'"),
              "[]");
    EXPECT_EQ(Eval("BTL_GetQuestMapNo(7) + BTL_GetQuestLevel(7) + BTL_GetQuestReward(7)"), "0");
}

TEST_F(QuestFunctions, FeatsAndTransfers) {
    menus::SFeatData feat{};
    feat.id = 5;
    std::strcpy(feat.name, "Explorer");
    // The slash separates the lines of the comment, so this one has two: "Walked" and "every
    // floor".
    std::strcpy(feat.comment, "Walked/every floor");
    store().feats = {feat};
    // The comment is the feat's description text: the name, then each line, each followed by "\n　".
    EXPECT_EQ(Eval("BTL_GetAwardFeatComment(5)"), "Explorer\n\x81@Walked\n\x81@every floor\n\x81@");
    // No feat has id 6, so awarding it does not count and the total stays at 1.
    ASSERT_TRUE(Run("BTL_SetAwardFeat(5) BTL_SetAwardFeat(6)"));
    EXPECT_EQ(Eval("BTL_GetAwardFeatTotal() .. tostring(BTL_IsAwardFeat(5)) .. BTL_GetAwardFeatName(5)"),
              "1trueExplorer");
    // With false the awarded feats stay; with true, below, they are cleared.
    ASSERT_TRUE(Run("_BTL_TransferData(false)"));
    EXPECT_EQ(Eval("BTL_GetAwardFeatTotal()"), "1");
    ASSERT_TRUE(Run("_BTL_TransferData(true)"));
    EXPECT_EQ(Eval("BTL_GetAwardFeatTotal()"), "0");
}

TEST_F(QuestFunctions, AMissingQuestScriptNameStandsForTheRunningScript) {
    AddScript("script\\quest07.scb",
              "function _quest07_jump_(label) end function _quest07_exist_(label) return true end");
    // Pushing the script makes it the running one. Its name is then reported without folder and
    // extension, as "quest07".
    ASSERT_TRUE(host->Push("script\\quest07.scb", "top"));
    ASSERT_TRUE(Run("BTL_SetQuestScript(nil)"));
    EXPECT_EQ(Eval("BTL_GetQuestScript()"), "quest07");
    ASSERT_TRUE(Run("BTL_SetQuestScript('q_main')"));
    EXPECT_EQ(Eval("BTL_GetQuestScript()"), "q_main");
    // "*" stands for the running script just as nil does, and replaces the name set before.
    ASSERT_TRUE(Run("BTL_SetQuestScript('*')"));
    EXPECT_EQ(Eval("BTL_GetQuestScript()"), "quest07");
}

// A party of members 10 and 20 holding three of item 7.
class FakeParty : public contracts::BattleStandIn {
public:
    // Answers the count it was given for item 7 and keeps no stock, so the item count stays 3
    // whatever is added.
    int32_t PartyAddItem(int32_t item, int32_t count) override { return item == 7 ? count : 0; }
    int32_t PartyItemCount(int32_t item) override { return item == 7 ? 3 : 0; }
    // The limit is 99 pieces: with 3 held, 96 more still fit, while the 97 used in the test make
    // 100 and overflow.
    bool PartyItemOverflow(int32_t item, int32_t count) override { return item == 7 && 3 + count > 99; }
    std::vector<int32_t> PartyMemberIds() override { return {10, 20}; }
    // Serves both member and item names: the script's item name for 7 comes from here as "Herb",
    // and an unknown id gives an empty name.
    std::string PartyNameOf(int32_t id) override { return id == 10 ? "Aria" : id == 7 ? "Herb" : ""; }
    void PartyResetStatus() override { ++resets; }
    int resets = 0;
};

// Installs the party for the test's duration, also when it ends early.
struct Installed {
    explicit Installed(contracts::Battle* battle) { contracts::install_battle(battle); }
    ~Installed() { contracts::install_battle(nullptr); }
};

TEST_F(QuestFunctions, ItemsAndMembersAreThePartyDatas) {
    FakeParty party;
    // Declared after party and therefore destroyed first, so the contract never points at a party
    // that is gone.
    Installed installed(&party);
    EXPECT_EQ(Eval("BTL_GetPlayerNum() .. ',' .. BTL_GetPlayerID(0) .. ',' .. BTL_GetPlayerID(1) .. ',' .. "
                   "BTL_GetPlayerID(2)"),
              "2,10,20,0");
    EXPECT_EQ(Eval("BTL_GetPlayerName(10) .. '|' .. BTL_GetItemName(7) .. '|' .. BTL_GetItemName(8)"), "Aria|Herb|");
    EXPECT_EQ(Eval("BTL_GetItemCount(7) .. ',' .. BTL_AddItem(7, 2) .. ',' .. tostring(BTL_IsItemOverflow(7, 97))"),
              "3,2,true");
    ASSERT_TRUE(Run("BTL_ResetStatus()"));
    EXPECT_EQ(party.resets, 1);
}

TEST_F(QuestFunctions, CellCodesThroughTheScript) {
    // One code can answer to two kinds: this one is both an exit and an area change, while the
    // 0xC9 code below is a door and no area change.
    EXPECT_EQ(Eval("tostring(BTL_IsExit(0x20000065)) .. tostring(BTL_IsAreaChange(0x20000065))"), "truetrue");
    EXPECT_EQ(Eval("tostring(BTL_IsAreaChange(0x200000C9)) .. tostring(BTL_IsDoor(0x200000C9))"), "falsetrue");
    // The low digits match the area change above, but the top byte is 0x21 instead of 0x20, so the
    // low part alone does not decide.
    EXPECT_EQ(Eval("tostring(BTL_IsAreaChange(0x21000065))"), "false");
    EXPECT_EQ(Eval("tostring(BTL_IsHealPoint(0x20000385)) .. tostring(BTL_IsSwitch(0x200003A2))"), "truetrue");
}

// No party is installed here, so these are the answers a script gets without one; the quest count
// of 0 also needs an empty store.
TEST_F(QuestFunctions, FixedAnswersAndTheDoubleRegistrations) {
    const std::pair<const char*, const char*> cases[] = {
        {"BTL_IsHealItem(1)", "true"},   {"BTL_IsCureItem(1)", "false"},      {"BTL_IsItemCollect(1)", "false"},
        {"BTL_IsHealSkill(1)", "true"},  {"BTL_IsCureSkill(1)", "false"},     {"BTL_GetSkillName(1)", ""},
        {"BTL_GetMoney()", "0"},         {"BTL_MaxMoney()", "0"},             {"BTL_IsMoneyOverflow(5)", "false"},
        {"BTL_GetHuntCount(2)", "0"},    {"BTL_GetBattleCount()", "0"},       {"BTL_GetShinAiCount()", "0"},
        {"BTL_GetLevel(10)", "0"},       {"BTL_GetStatusHp(10)", "0"},        {"BTL_IsPoison(10)", "false"},
        {"BTL_AddItem(0, 5)", "0"},      {"BTL_GetPlayerID(-1)", "0"},        {"BTL_GetQuestDataCount()", "0"},
    };
    for (const auto& [call, answer] : cases) EXPECT_EQ(Eval(call), answer) << call;
    // The two counters differ in what they take: the battle count refuses any argument, while the
    // hunt count requires a number.
    EXPECT_EQ(ErrorOf("BTL_GetBattleCount(1)"),
              "error in function 'BTL_GetBattleCount'.\n     argument #1 is 'number'; '[no object]' expected.\n");
    EXPECT_EQ(ErrorOf("BTL_GetHuntCount()"),
              "error in function 'BTL_GetHuntCount'.\n     argument #1 is '[no object]'; 'number' expected.\n");
}

TEST_F(QuestFunctions, ACurveTextThatIsNoCurveCallsTheScriptFunction) {
    ASSERT_TRUE(Run("function twice(p) return 2 * p end"));
    // The script function gets the curve's position and its result is the curve value: 2 * 0.25 =
    // 0.5.
    EXPECT_FLOAT_EQ(field::EvaluateNamedCurve("twice", 0.25), 0.5f);
    EXPECT_FLOAT_EQ(field::EvaluateCurveText("twice", 0.25), 0.5f);
    // A built-in curve name is worked out without the script: 0.5 squared is 0.25.
    EXPECT_FLOAT_EQ(field::EvaluateCurveText("t_pow2", 0.5), 0.25f);
    // An empty name, like an unknown one below, gives the position back unchanged, which amounts
    // to a straight line.
    EXPECT_FLOAT_EQ(field::EvaluateNamedCurve("", 0.4), 0.4f);
    EXPECT_FLOAT_EQ(field::EvaluateNamedCurve("no_such_function", 0.4), 0.4f);
}

}  // namespace
