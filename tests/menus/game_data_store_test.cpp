// The game-data store: quests, feats, the draw table, the dungeon-unit table
// and the progress block of save files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "contracts/field.h"
#include "foundation/files/path_keys.h"
#include "menus/game_data_store.h"
#include "menus/menus_contract.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_platform.h"

namespace {

using menus::CGameDataStore;

// Tests fill the store that game_data_store() returns, then compare its public lists, or the block
// that Written gives, with what they expect. The block tests build whole or damaged bytes with
// Words and Append and hand them to ReadProgress, which answers the position after the block, or
// nullptr when it fails. They put other values in the store, or reset it, before reading, so that
// what they find afterwards shows whether the bytes were taken. Some refusals are also looked for
// in the log text.
class GameDataStore : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    CGameDataStore& store() { return menus::game_data_store(); }
    // Only the id is set; the other fields stay zero, which is enough for the award tests because
    // they tell feats apart by id.
    static menus::SFeatData Feat(int32_t id) {
        menus::SFeatData f{};
        f.id = id;
        return f;
    }
    std::vector<uint8_t> Written() {
        std::vector<uint8_t> blob;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; a failed write is reported and the blob is returned all the same.
        EXPECT_TRUE(store().WriteProgress(blob));
        return blob;
    }
};

// Lays each word out low byte first, whatever the host's byte order: 7 becomes 07 00 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(w >> (8 * k)));
    return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

TEST_F(GameDataStore, DrawWalksTheWeightsAndSkipsEmptyEntries) {
    // The first element names std::pair so that the type of the whole braced list can be deduced.
    // The weights are 0, 5, 0 and 5, with a zero before each real entry.
    for (auto [weight, value] : {std::pair{0, 7}, {5, 8}, {0, 9}, {5, 10}}) ASSERT_TRUE(store().AddLots(weight, value));
    EXPECT_EQ(store().GetTotalLots(), 10);
    struct Case {
        int32_t r, value;
    };
    // The weights cover 0 to 4 for value 8 and 5 to 9 for value 10. The cases sit on both ends of
    // each range, and 10, which equals the total, lies past the last one and answers -1.
    for (Case c : {Case{0, 8}, {4, 8}, {5, 10}, {9, 10}, {10, -1}}) EXPECT_EQ(store().LotFor(c.r), c.value) << c.r;
}

TEST_F(GameDataStore, DrawTableStoresIndicesForNegativeValuesAndRefusesPastItsCapacity) {
    ASSERT_TRUE(store().AddLots(3, -1));
    EXPECT_EQ(store().LotFor(0), 0);  // the first entry's own index
    // Starts at 1 because the entry added above already takes one of the 32 places. The 31 entries
    // added here weigh 1 each, so the total is 3 + 31 = 34, and the refused entry adds nothing to
    // it.
    for (int i = 1; i < CGameDataStore::kLotCapacity; ++i) ASSERT_TRUE(store().AddLots(1, 100 + i));
    EXPECT_FALSE(store().AddLots(1, 999));
    EXPECT_EQ(store().lot_count(), 32);
    EXPECT_EQ(store().GetTotalLots(), 3 + 31);
    EXPECT_NE(testsupport::LogText().find("draw table is full"), std::string::npos);
}

TEST_F(GameDataStore, QuestParametersGrowWithZerosAndRefuseNegativeIndices) {
    // Setting index 4 in an empty list makes five elements, the four before it zero.
    store().SetQuestParam(4, 9);
    EXPECT_EQ(store().quest_params, (std::vector<int32_t>{0, 0, 0, 0, 9}));
    // 65536 is refused along with -1, so a large index cannot make the list grow; the size stays
    // 5.
    for (int32_t index : {-1, 65536, 2147483647}) store().SetQuestParam(index, 3);
    EXPECT_EQ(store().quest_params.size(), 5u);
    EXPECT_NE(testsupport::LogText().find("error. invalid quest-param index 2147483647"), std::string::npos);
    // Reading outside the list answers 0 and does not grow it. Index 5 is the first one past the
    // end.
    for (int32_t index : {-1, 5, 7}) EXPECT_EQ(store().GetQuestParam(index), 0) << index;
    store().SetClearQuest(3);
    // A quest cleared twice is listed once.
    store().SetClearQuest(3);
    EXPECT_EQ(store().cleared_quests, std::vector<int32_t>{3});
}

TEST_F(GameDataStore, FeatsAreAwardedOnceInTableOrderAndUnknownOnesAreLogged) {
    // The table order 30, 10, 20 differs from both the id order and the order of the awards below.
    // Awarding 20 and then 30 must therefore give 30, 20, and the second award of 20 adds nothing.
    store().feats = {Feat(30), Feat(10), Feat(20)};
    store().AwardFeat(20);
    store().AwardFeat(30);
    store().AwardFeat(20);
    EXPECT_EQ(store().award_feats, (std::vector<int32_t>{30, 20}));
    store().AwardFeat(99);
    EXPECT_EQ(store().award_feats, (std::vector<int32_t>{30, 20}));
    EXPECT_NE(testsupport::LogText().find("error. invalid feat-id 99"), std::string::npos);
    // Feat 10 is in the table but was not awarded, so deleting it leaves the list alone.
    store().DeleteAwardFeat(10);
    EXPECT_EQ(store().award_feats, (std::vector<int32_t>{30, 20}));
    store().DeleteAwardFeat(30);
    EXPECT_EQ(store().award_feats, std::vector<int32_t>{20});
}

TEST_F(GameDataStore, QuestScriptNamesAreCutAtACharacterBoundary) {
    const std::string kana = "\x82\xa0";  // one double-byte character
    // The name field has room for 31 bytes and the terminator. 29 letters and the two-byte
    // character make exactly 31, so nothing is cut.
    store().SetQuestScript((std::string(29, 'a') + kana).c_str());
    EXPECT_EQ(std::string(store().GetQuestScript()), std::string(29, 'a') + kana);
    // Here the character would need bytes 31 and 32. Only its first half would fit, so the whole
    // character is dropped and 30 letters remain.
    store().SetQuestScript((std::string(30, 'a') + kana).c_str());
    EXPECT_EQ(std::string(store().GetQuestScript()), std::string(30, 'a'));
    store().SetQuestScript(std::string(40, 'b').c_str());
    EXPECT_EQ(std::string(store().GetQuestScript()), std::string(31, 'b'));
}

TEST_F(GameDataStore, ResetKeepsTheAwardedFeatsOnlyWhenAsked) {
    store().feats = {Feat(1)};
    store().AwardFeat(1);
    store().SetClearQuest(2);
    store().SetQuestParam(0, 5);
    store().SetQuestScript("q");
    // The false argument spares only award_feats; cleared quests, parameters and the script name
    // are emptied either way.
    store().Reset(false);
    EXPECT_TRUE(store().cleared_quests.empty());
    EXPECT_TRUE(store().quest_params.empty());
    EXPECT_STREQ(store().GetQuestScript(), "");
    EXPECT_EQ(store().award_feats, std::vector<int32_t>{1});
    store().Reset(true);
    EXPECT_TRUE(store().award_feats.empty());
}

TEST_F(GameDataStore, ProgressBlockHasItsLayoutAndReadsBack) {
    store().SetClearQuest(3);
    store().SetQuestParam(1, 7);
    store().SetQuestScript("q1");
    // After the leading 1 come the cleared-quest count 1 and id 3, the parameter count 2 with
    // values 0 and 7, and the name length 32. The name bytes and the awarded-feat count follow.
    // That makes 28 + 32 + 4 = 64 bytes. Files already saved depend on this order and these
    // widths.
    std::vector<uint8_t> expected = Words({1, 1, 3, 2, 0, 7, 32});
    std::vector<uint8_t> name(32, 0);
    name[0] = 'q', name[1] = '1';
    Append(expected, name);
    Append(expected, Words({0}));
    const std::vector<uint8_t> blob = Written();
    ASSERT_EQ(blob, expected);

    store().Reset(true);
    store().feats = {Feat(4)};
    // The result must be the end of the block, since a caller reads on from there.
    EXPECT_EQ(store().ReadProgress(blob.data(), blob.data() + blob.size()), blob.data() + blob.size());
    EXPECT_EQ(store().cleared_quests, std::vector<int32_t>{3});
    EXPECT_EQ(store().quest_params, (std::vector<int32_t>{0, 7}));
    EXPECT_STREQ(store().GetQuestScript(), "q1");
    EXPECT_TRUE(store().award_feats.empty());
}

TEST_F(GameDataStore, AnEmptyQuestScriptStillCarriesThirtyTwoZeroBytes) {
    const std::vector<uint8_t> blob = Written();
    // With nothing stored, both counts are 0, yet the name length is still 32, so the name part
    // has a fixed size when written.
    std::vector<uint8_t> expected = Words({1, 0, 0, 32});
    Append(expected, std::vector<uint8_t>(32, 0));
    Append(expected, Words({0}));
    EXPECT_EQ(blob, expected);
}

TEST_F(GameDataStore, CutOrOversizedProgressBlocksFailAndChangeNothing) {
    store().SetClearQuest(3);
    store().SetQuestParam(0, 7);
    const std::vector<uint8_t> blob = Written();
    store().Reset(true);
    store().SetClearQuest(5);
    // Tries each shorter prefix of the 60-byte block, from no bytes to 59, so the cut falls inside
    // each count, list and name in turn. Quest 5 must survive each time, while the block itself
    // holds quest 3.
    for (size_t size = 0; size < blob.size(); ++size) {
        EXPECT_EQ(store().ReadProgress(blob.data(), blob.data() + size), nullptr) << size;
        EXPECT_EQ(store().cleared_quests, std::vector<int32_t>{5}) << size;
    }
    // Counts larger than the data that follow.
    for (const std::vector<uint8_t>& bad : {Words({1, 0xFFFFFFFFu}), Words({1, 0, 2, 1}), Words({1, 0, 0, 33}),
                                            Words({1, 0, 0, 0, 0x40000000u})}) {
        EXPECT_EQ(store().ReadProgress(bad.data(), bad.data() + bad.size()), nullptr);
        EXPECT_EQ(store().cleared_quests, std::vector<int32_t>{5});
    }
}

// A dungeon block that does not read after whole progress blocks.
struct RefusingDungeonField : contracts::FieldStandIn {
    const uint8_t* ReadDungeonProgress(const uint8_t*, const uint8_t*) override { return nullptr; }
};

TEST_F(GameDataStore, EveryBlockIsReadBeforeTheListsAreReplaced) {
    store().SetClearQuest(3);
    // Written before the refusing field is installed, so the menus' own part is whole and only the
    // dungeon part can make the reading fail.
    const std::vector<uint8_t> blob = Written();
    const uint8_t* end = blob.data() + blob.size();
    store().Reset(true);
    store().SetClearQuest(5);
    RefusingDungeonField field;
    contracts::install_field(&field);
    EXPECT_EQ(store().ReadProgress(blob.data(), end), nullptr);
    // The field is a local object, so it is taken out before the test ends; the check below also
    // runs without it.
    contracts::install_field(nullptr);
    EXPECT_EQ(store().cleared_quests, std::vector<int32_t>{5});
    // The check-only reading finds the block's end and changes nothing.
    EXPECT_EQ(menus::services().CheckProgressData(blob.data(), end), end);
    EXPECT_EQ(menus::services().CheckProgressData(blob.data(), end - 1), nullptr);
    EXPECT_EQ(store().cleared_quests, std::vector<int32_t>{5});
}

TEST_F(GameDataStore, AStoredScriptNameLongerThanTheFieldKeepsWhatFits) {
    // The stored length 40 is more than the 31 bytes the field keeps. The reader must still step
    // over all 40, or the feat count 1 and id 6 behind the name would be read from the wrong
    // place.
    std::vector<uint8_t> blob = Words({1, 0, 0, 40});
    Append(blob, std::vector<uint8_t>(40, 'c'));
    Append(blob, Words({1, 6}));
    EXPECT_EQ(store().ReadProgress(blob.data(), blob.data() + blob.size()), blob.data() + blob.size());
    EXPECT_EQ(std::string(store().GetQuestScript()), std::string(31, 'c'));
    EXPECT_EQ(store().award_feats, std::vector<int32_t>{6});
}

TEST_F(GameDataStore, SaveFilesCarryTheBlockThroughTheMenusContract) {
    store().SetClearQuest(8);
    std::vector<uint8_t> data = {0xAB};  // what the save file holds before the block
    ASSERT_TRUE(menus::services().WriteProgressData(data));
    // The byte already there stays and the block is appended: 16 bytes for the leading 1, the
    // count 1, id 8 and the parameter count 0, then 4 for the name length, 32 for the name and 4
    // for the feat count, 57 in all.
    EXPECT_EQ(data.size(), 1u + 16u + 4u + 32u + 4u);
    store().Reset(true);
    const uint8_t* end = data.data() + data.size();
    // Reading starts at the block and not at the file's first byte; skipping what lies before it
    // is the caller's task.
    EXPECT_EQ(menus::services().ReadProgressData(data.data() + 1, end), end);
    EXPECT_EQ(store().cleared_quests, std::vector<int32_t>{8});
    EXPECT_EQ(menus::services().ReadProgressData(data.data() + 1, end - 1), nullptr);
}

TEST_F(GameDataStore, CellCodesAreClassifiedByTheirLowBitsUnderTopByte0x20) {
    struct Case {
        int32_t code;
        bool area, exit, updown, hole, door, box, heal, sw;
    };
    // The notes give the low part in decimal: 0x20000065 holds 0x65 = 101, an exit, which also
    // counts as an area change. 200 is an area change of none of the three narrower kinds, and 201
    // is already a door. The last two rows hold 101 under top bytes 0x21 and 0, and no test
    // accepts them.
    const Case cases[] = {
        {0x20000065, true, true, false, false, false, false, false, false},   // n 101
        {0x20000070, true, false, true, false, false, false, false, false},   // n 112
        {0x2000007A, true, false, false, true, false, false, false, false},   // n 122
        {0x200000C8, true, false, false, false, false, false, false, false},  // n 200
        {0x200000C9, false, false, false, false, true, false, false, false},  // n 201
        {0x20000190, false, false, false, false, false, true, false, false},  // n 400
        {0x20000385, false, false, false, false, false, false, true, false},  // n 901
        {0x200003A2, false, false, false, false, false, false, false, true},  // n 930
        {0x21000065, false, false, false, false, false, false, false, false},
        {101, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menus::IsAreaChangeCell(c.code), c.area) << std::hex << c.code;
        EXPECT_EQ(menus::IsExitCell(c.code), c.exit) << std::hex << c.code;
        EXPECT_EQ(menus::IsUpDownCell(c.code), c.updown) << std::hex << c.code;
        EXPECT_EQ(menus::IsHoleCell(c.code), c.hole) << std::hex << c.code;
        EXPECT_EQ(menus::IsDoorCell(c.code), c.door) << std::hex << c.code;
        EXPECT_EQ(menus::IsBoxCell(c.code), c.box) << std::hex << c.code;
        EXPECT_EQ(menus::IsHealPointCell(c.code), c.heal) << std::hex << c.code;
        EXPECT_EQ(menus::IsSwitchCell(c.code), c.sw) << std::hex << c.code;
    }
}

TEST_F(GameDataStore, DungeonUnitsLoadFromWholeRecordsAndAreFoundByIdAndName) {
    // Two records of 180 bytes, each with its id at offset 0 and its name at offset 4, so the
    // second record starts at 180 and its name at 184. The zero fill ends the names.
    std::string file(360, '\0');
    const int32_t ids[2] = {11, 12};
    std::memcpy(&file[0], &ids[0], 4);
    std::memcpy(&file[4], "slime", 5);
    std::memcpy(&file[180], &ids[1], 4);
    std::memcpy(&file[184], "bat", 3);
    // Written under the path that make_path(10, "dunUnit") gives, which is where the store looks
    // for the table.
    platform::fake::Files().WriteFile(make_path(10, "dunUnit"), file);
    ASSERT_TRUE(store().EnsureDunUnits(false));
    ASSERT_NE(store().FindDunUnit(12), nullptr);
    EXPECT_EQ(menus::DunUnitName(*store().FindDunUnit(12)), "bat");
    // Both searches must give the same address, so they find the same record and not two equal
    // copies.
    EXPECT_EQ(store().FindDunUnitByName("slime"), store().FindDunUnit(11));
    EXPECT_EQ(store().FindDunUnit(13), nullptr);

    // A reload reads the file again (and empties the feat table); a size
    // that is no multiple of 180 leaves the table empty.
    store().feats = {Feat(1)};
    platform::fake::Files().WriteFile(make_path(10, "dunUnit"), file + "x");
    EXPECT_FALSE(store().EnsureDunUnits(true));
    EXPECT_TRUE(store().dun_units.empty());
    EXPECT_TRUE(store().feats.empty());
}

TEST_F(GameDataStore, UnknownIdsAnswerNothingAndSynthesisNeedsARecipe) {
    EXPECT_EQ(store().FindQuest(1), nullptr);
    EXPECT_EQ(store().GetQuestDataID(0), 0);
    // An index with no quest, negative or past the end, answers 0.
    EXPECT_EQ(store().GetQuestDataID(-1), 0);
    EXPECT_FALSE(store().can_synthesize(5, false));
    menus::SRecipeData recipe{};
    recipe.id = 5;  // no used material slot
    // All material slots of the zeroed recipe are unused, so there is nothing that could be
    // lacking.
    store().recipes = {recipe};
    EXPECT_TRUE(store().can_synthesize(5, true));
}

}  // namespace
