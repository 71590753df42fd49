/*
 * Writes small binary tables as data files and checks what the battle's lookup functions make of
 * them. A table is read at its first use, sorted by id and then kept, so a test writes the file
 * before the first lookup and unloads the table before it expects new contents. Battle and common
 * info objects hold the loaded data and free them with their last holder. Skill costs, target
 * sides, icons and difficulty bonuses are checked on top of these tables. The last tests build
 * tables with fldtool from JSON and read them back, which ties the tool's schemas to the record
 * layouts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "battle/data/master_tables.h"
#include "contracts/scenario.h"
#include "media/sound/sound_names.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"

namespace {

using namespace ronsel;
using battletest::Count;
using battletest::Table;
using battletest::WriteData;

class MasterTables : public battletest::BattleDataTest {};

// Builds a race whose remaining fields are zero. base[0] serves as a marker: it tells a test which
// of several records a lookup returned.
bt_race_t VariantRace(int32_t id, int32_t variant, float hp = 0) {
    bt_race_t r{};
    r.id = id;
    r.variant = variant;
    r.base[0] = hp;
    r.position = -99;  // the loader writes the file position
    return r;
}

TEST_F(MasterTables, VariantLookupPicksTheLastVariantNotAboveTheWantedOne) {
    // File order unsorted: the loader sorts by (id, variant) and numbers in file order.
    WriteData("btRace", Table(std::vector<bt_race_t>{VariantRace(5, 10, 110), VariantRace(9, 0, 900), VariantRace(5, 0, 100)}));
    // Race 5 has variants 0 and 10. Variant 5 falls back to 0, and 11 and 1000 fall back to 10.
    // For -1 no variant is low enough, and the lowest one serves instead of null.
    struct {
        int32_t variant;
        float hp;
    } cases[] = {{-1, 100}, {0, 100}, {5, 100}, {10, 110}, {11, 110}, {1000, 110}};
    for (const auto& c : cases) {
        const bt_race_t* r = find_bt_race(5, c.variant);
        ASSERT_NE(r, nullptr) << c.variant;
        EXPECT_EQ(r->base[0], c.hp) << "variant " << c.variant;
    }
    // Only the variant falls back: an id that is not in the table gives null, even between the
    // existing ids 5 and 9.
    EXPECT_EQ(find_bt_race(6, 0), nullptr);
    // Position is the index in the file, not in the sorted table: sorted, this record comes
    // second, yet it was written first.
    EXPECT_EQ(find_bt_race(5, 10)->position, 0);  // first in the file
    EXPECT_EQ(find_bt_race(5, 0)->position, 2);
    EXPECT_EQ(find_bt_race(9, -1)->position, 1);
}

TEST_F(MasterTables, SortIsStableAndPositionsFollowTheFile) {
    // The cost numbers the records in file order, so it shows where each one went after sorting.
    auto skill = [](int32_t id, int32_t mp) {
        bt_skill_t s{};
        s.id = id;
        s.mp_cost = mp;
        return s;
    };
    // Sorted by id, the costs read 2, 4 (id 10), then 1, 3 (id 30): equal ids keep their file
    // order. An unstable sort could swap them, and the lookup of id 30 below would then find the
    // wrong record.
    WriteData("btSkill", Table(std::vector<bt_skill_t>{skill(30, 1), skill(10, 2), skill(30, 3), skill(10, 4)}));
    std::span<const bt_skill_t> all = bt_skills();
    ASSERT_EQ(all.size(), 4u);
    int32_t mp[4], pos[4];
    for (size_t i = 0; i < 4; ++i) {
        mp[i] = all[i].mp_cost;
        pos[i] = all[i].position;
    }
    EXPECT_EQ(std::vector<int32_t>(mp, mp + 4), (std::vector<int32_t>{2, 4, 1, 3}));
    EXPECT_EQ(std::vector<int32_t>(pos, pos + 4), (std::vector<int32_t>{1, 3, 0, 2}));
    EXPECT_EQ(find_bt_skill(30)->mp_cost, 1);  // the first of equal ids
    EXPECT_EQ(find_bt_skill(20), nullptr);

    bt_gem_t g{};
    g.id = 0x0B010001;
    g.icon = 77;
    WriteData("btGem", Table(std::vector<bt_gem_t>{g}));
    // The test sets no order for this gem; once loaded it must read 32767.
    EXPECT_EQ(find_bt_gem(g.id)->order, 32767);
}

TEST_F(MasterTables, LevelLookupWalksBackToAnExistingLevel) {
    std::vector<bt_exp_t> exps;
    // Levels 51 to 99 carry -1, which marks a level that does not exist for max_level and
    // experience_for_level.
    for (int32_t level = 1; level <= 99; ++level) exps.push_back({level, level <= 50 ? level * 100 : -1, level * 1.5});
    WriteData("btExp", Table(exps));
    EXPECT_EQ(max_level(), 50);
    // The plain lookup returns the record of level 70 although its experience is -1. Only
    // experience_for_level walks back, from 70 to 50, and gives 50 * 100 = 5000.
    EXPECT_EQ(find_bt_exp(70)->level, 70);
    EXPECT_EQ(experience_for_level(70), 5000);
    EXPECT_EQ(experience_for_level(20), 2000);
    EXPECT_EQ(find_bt_exp(500)->level, 99);  // past the end: the last record
    EXPECT_EQ(find_bt_exp(-3)->level, 1);

    WriteData("btGemExp", Table(std::vector<bt_gem_exp_t>{{1, 0}, {3, 30}}));
    // With records for levels 1 and 3 only, asking for 2 gives the second record; there is no
    // fallback to the lower level.
    EXPECT_EQ(find_bt_gem_exp(2)->level, 3);
}

// The walk back stops at the first record even if that one is negative too, so callers can receive
// a negative experience, here -5. max_level never falls below 1.
TEST_F(MasterTables, NoExistingLevelGivesLevelOneAndTheFirstRecord) {
    WriteData("btExp", Table(std::vector<bt_exp_t>{{1, -5, 0}, {2, -1, 0}}));
    EXPECT_EQ(max_level(), 1);
    EXPECT_EQ(experience_for_level(2), -5);
}

TEST_F(MasterTables, TablesReloadOnlyAfterAnUnload) {
    WriteData("btRace", Table(std::vector<bt_race_t>{VariantRace(1, 0, 10)}));
    // Dirty means that the next lookup has to read the file. The lookup clears the mark, and
    // rewriting the file does not set it again; only the unload does.
    EXPECT_TRUE(bt_table_dirty(bt_table::race));
    EXPECT_EQ(find_bt_race(1, 0)->base[0], 10);
    EXPECT_FALSE(bt_table_dirty(bt_table::race));
    WriteData("btRace", Table(std::vector<bt_race_t>{VariantRace(1, 0, 20)}));
    EXPECT_EQ(find_bt_race(1, 0)->base[0], 10);  // loaded once
    unload_bt_table(bt_table::race);
    EXPECT_EQ(find_bt_race(1, 0)->base[0], 20);
}

TEST_F(MasterTables, MissingAndMismatchedFilesGiveEmptyTables) {
    // A missing file is no failure for callers: single lookups give null and the whole table is an
    // empty span.
    EXPECT_EQ(find_bt_condition(1), nullptr);
    EXPECT_TRUE(bt_conditions().empty());
    EXPECT_EQ(find_bt_unit(1, 0), nullptr);
    // A game without battles lacks the tables: each is said once, as
    // information, even when it is looked for again after an unload.
    unload_bt_table(bt_table::condition);
    EXPECT_TRUE(bt_conditions().empty());
    const std::string told = Log();
    EXPECT_EQ(Count(told, "battle\\btData: information: the game has no battle table \"btCondition\""), 1u) << told;
    EXPECT_EQ(Count(told, "battle\\btData: information: the game has no battle table \"btUnit\""), 1u) << told;
    EXPECT_EQ(Count(told, "is not found"), 0u) << told;
    // A table written with another record size is refused by the header check.
    WriteData("btSingly", Table(std::vector<bt_race_t>{VariantRace(1, 0)}));
    // The log gives both sizes: 12 bytes wanted for a btSingly record, 140 found for a race.
    EXPECT_TRUE(bt_singlies().empty());
    EXPECT_NE(Log().find("element size. request size:12 recorded size:140 btSingly"), std::string::npos) << Log();
}

// Follows one battle info from its creation to its release. While it is held, further acquires
// return the same object and the tables stay loaded; the release runs the cleanups and makes the
// tables dirty again.
TEST_F(MasterTables, BattleInfoKeepsTablesUntilItsLastHolderGoes) {
    WriteData("btRace", Table(std::vector<bt_race_t>{VariantRace(1, 0, 10)}));
    bt_difficulty_t d{};
    d.id = 2;
    d.value[2] = 0.5f;
    WriteData("btDifficulty", Table(std::vector<bt_difficulty_t>{d}));
    // Set before the data are acquired, because this variable selects the difficulty record, here
    // the one with id 2.
    contracts::scenario().SetScriptVariable("Difficulty", 2);
    {
        auto battle = acquire_battle_info();
        EXPECT_EQ(acquire_battle_info(), battle);
        EXPECT_EQ(battle->common(), acquire_common_info());
        // No lookup has run yet, so it was acquiring the battle info that loaded both tables.
        EXPECT_FALSE(bt_table_dirty(bt_table::race));
        EXPECT_FALSE(bt_table_dirty(bt_table::difficulty));
        EXPECT_EQ(difficulty_record().value[2], 0.5f);
        EXPECT_EQ(difficulty_cache_number(), 2);
        std::vector<int> order;
        // The lambdas capture this pointer and the order vector by reference, so both must still
        // exist when the cleanups run.
        cleanup_list_t* list = &battle->cleanups();
        list->add([&] { order.push_back(1); });
        list->add([&] {
            order.push_back(2);
            list->add([&] { order.push_back(3); });  // added while running: runs too
        });
        WriteData("btRace", Table(std::vector<bt_race_t>{VariantRace(1, 0, 20)}));
        // Released by hand and not at the end of the scope: order is declared after battle and
        // would be destroyed first, while the cleanups still write to it.
        battle.reset();
        // The last one added runs first. Cleanup 2 adds 3 while it runs, and 3 goes ahead of 1,
        // which has been waiting since the start.
        EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    }
    // Nothing holds the battle data any more: the next read loads the file again.
    EXPECT_TRUE(bt_table_dirty(bt_table::race));
    EXPECT_TRUE(bt_table_dirty(bt_table::difficulty));
    // With no battle data held, the cache number goes back to 0x7FFFFFFF instead of keeping the 2
    // from above.
    EXPECT_EQ(difficulty_cache_number(), 0x7FFFFFFF);
    EXPECT_EQ(find_bt_race(1, 0)->base[0], 20);
}

int g_voice_loads = 0;
// Stands in for the voice table's loader and counts its calls. It reports success with one blank
// record, so the table counts as loaded. The counter is global because a plain function cannot
// capture one.
bool CountVoiceLoad(std::vector<sound::voice_record_t>& records) {
    ++g_voice_loads;
    records.assign(1, sound::voice_record_t{});
    return true;
}

// The battle data load the voice table when it is stale and free it with their last holder.
TEST_F(MasterTables, TheBattleDataLoadAndFreeTheVoiceTable) {
    sound::services_t services;
    services.load_voice_records = CountVoiceLoad;
    sound::set_services(services);
    // Makes the table stale, so that the first acquire has to read it whatever ran before. The
    // counter is global and is reset for the same reason.
    sound::unload_voice_table();
    g_voice_loads = 0;
    auto battle = acquire_battle_info();
    EXPECT_EQ(g_voice_loads, 1);
    sound::reload_voice_table();  // fresh: not read again
    EXPECT_EQ(g_voice_loads, 1);
    battle.reset();
    sound::reload_voice_table();  // freed with the battle data: read again
    EXPECT_EQ(g_voice_loads, 2);
    // The table is fresh at this point, so acquiring reads nothing and the count stays 2.
    // Releasing the battle info frees the voice table even though common info is still held, which
    // makes the reload the third read.
    battle = acquire_battle_info();
    auto common = acquire_common_info();
    battle.reset();
    sound::reload_voice_table();
    EXPECT_EQ(g_voice_loads, 3);
    common.reset();  // the unload of every table frees it too
    sound::reload_voice_table();
    EXPECT_EQ(g_voice_loads, 4);
    // The services are global: the counting loader is taken out again so that later tests do not
    // run into it.
    sound::unload_voice_table();
    sound::set_services({});
}

TEST_F(MasterTables, DifficultyWithoutRecordGivesNoBonus) {
    bt_difficulty_t d{};
    d.id = 1;
    // The factor is 1 + the entry at value[2 * side + kind - 1]. Side 1, kind 1 gives 10 * (1 + 1)
    // = 20, and kind 2 gives 10 * (1 + 3) = 40.
    d.value[2] = 1.0f;  // word 3: side 1, kind 1
    d.value[3] = 3.0f;  // word 4: side 1, kind 2
    d.value[4] = 0.25f; // word 5: side 2, kind 1
    WriteData("btDifficulty", Table(std::vector<bt_difficulty_t>{d}));
    contracts::scenario().SetScriptVariable("Difficulty", 1);
    EXPECT_EQ(difficulty_amplify(10.0f, 1, 1), 20.0f);
    EXPECT_EQ(difficulty_amplify(10.0f, 1, 2), 40.0f);
    // This form takes no kind. The three entries differ, so a wrong one would show as 40 or 12.5.
    EXPECT_EQ(difficulty_amplify_second(10.0f, 1), 20.0f);
    EXPECT_EQ(difficulty_amplify(-4.0f, 1, 1), -4.0f);  // x <= 0 unchanged
    EXPECT_EQ(difficulty_amplify(0.0f, 1, 2), 0.0f);

    // No record has id 7. The caller still gets a record, filled with zeros, and the factor
    // becomes 1 + 0. The change of the variable takes effect without unloading the table.
    contracts::scenario().SetScriptVariable("Difficulty", 7);
    const bt_difficulty_t& none = difficulty_record();
    EXPECT_EQ(none.id, 0);
    EXPECT_EQ(none.ep, 0);
    EXPECT_EQ(difficulty_amplify(10.0f, 1, 1), 10.0f);
}

TEST(DivideByTableEntry, DividesPositiveValuesByTheEntryPlusOne) {
    // Read as three rows of two columns, so the entry is pairs[2 * row + column]. Row 1, column 1
    // is 3.0 and gives 10 / 4 = 2.5; the negative entry in row 2 raises x, 10 / 0.5 = 20.
    const float pairs[6] = {0.5f, 0.0f, 1.0f, 3.0f, 0.25f, -0.5f};
    struct row_t {
        float x;
        int32_t row, column;
        float expected;
    } rows[] = {
        {10.0f, 1, 0, 5.0f},   {10.0f, 1, 1, 2.5f},  {10.0f, 2, 0, 8.0f},  {10.0f, 0, 0, 10.0f / 1.5f},
        {10.0f, 2, 1, 20.0f},  {10.0f, 0, 1, 10.0f},  // an entry of 0 gives x back
        {0.0f, 1, 1, 0.0f},    {-4.0f, 1, 1, -4.0f},  // x <= 0 unchanged
        {10.0f, 3, 0, 10.0f},  {10.0f, -1, 0, 10.0f}, {10.0f, 1, 2, 10.0f},  // outside the table
    };
    // Row and column are checked separately. Row 1, column 2 would otherwise land on index 4,
    // inside the array, and give 8 instead of 10.
    for (const row_t& r : rows)
        EXPECT_FLOAT_EQ(divide_by_table_entry(pairs, r.x, r.row, r.column), r.expected) << r.row << "," << r.column;
}

TEST_F(MasterTables, SkillCostsFollowTheElementBonuses) {
    bt_skill_t s{};
    s.id = 0x01000010;
    s.point_type = 2;
    s.mp_cost = 10;
    s.point_cost = 4;
    WriteData("btSkill", Table(std::vector<bt_skill_t>{s}));
    // Each bonus is a fixed amount and a share of the cost. The one under key 2, the skill's
    // point_type, counts, while the one under key 3 changes nothing. Halves round to the even
    // number, hence 10.5 to 10 but 11.5 to 12.
    struct {
        passiveinf::element_bonus_map_t bonuses;
        int32_t mp;
    } cases[] = {
        {{}, 10},
        {{{2, {-3.0f, -0.5f}}}, 2},   // 10 * -0.5 + -3 + 10
        {{{2, {-20.0f, -0.5f}}}, 1},  // at least 1
        {{{3, {-3.0f, -0.5f}}}, 10},  // another element
        {{{2, {0.5f, 0.0f}}}, 10},    // 10.5 rounds to the even 10
        {{{2, {1.5f, 0.0f}}}, 12},    // 11.5 rounds to 12
    };
    for (const auto& c : cases) {
        skill_t info(s.id, 3, c.bonuses, false);
        EXPECT_EQ(info.mp_cost, c.mp);
        // The bonuses touch mp_cost alone; the point cost stays 4 in each case.
        EXPECT_EQ(info.point_cost, 4);
        EXPECT_EQ(info.point_type, 2);
        EXPECT_EQ(info.level, 3);
        EXPECT_EQ(info.record, find_bt_skill(s.id));
    }
    // An unknown id is kept while the record is null and the costs are 0: the lower limit of 1
    // does not apply without a record. Code that uses a skill_t has to check the record before
    // reading through it.
    skill_t missing(0x0100FFFF, 1, {}, true);
    EXPECT_EQ(missing.id, 0x0100FFFF);
    EXPECT_EQ(missing.record, nullptr);
    EXPECT_EQ(missing.mp_cost, 0);
    EXPECT_EQ(missing.point_type, 0);
}

TEST_F(MasterTables, TargetSideRules) {
    // Without 0x100 the target is the other side, with it the user's own, and swap reverses this:
    // flags 0 from side 1 give 2, with swap 1. Flags 0x300 give 3, and 0x400 changes nothing in
    // these cases. A user side of 0 with swap gives 1.
    struct {
        uint32_t flags;
        bool swap;
        int user_side;
        int expected;
    } cases[] = {
        {0x000, false, 1, 2}, {0x000, false, 2, 1}, {0x000, true, 1, 1},  {0x100, false, 1, 1},
        {0x100, false, 2, 2}, {0x100, true, 1, 2},  {0x300, false, 2, 3}, {0x400, true, 1, 1},
        {0x500, false, 2, 2}, {0x000, true, 0, 1},
    };
    for (const auto& c : cases) {
        bt_skill_t r{};
        r.flags = c.flags;
        // This constructor takes the record directly, so no table file is needed here.
        skill_t info(&r, 1, {}, c.swap);
        EXPECT_EQ(target_side(info, c.user_side), c.expected)
            << std::hex << c.flags << " swap " << c.swap << " side " << c.user_side;
    }
    skill_t none;  // no record: an all-zero flag word
    EXPECT_EQ(target_side(none, 1), 2);
}

TEST_F(MasterTables, IconsAndShownConditions) {
    // Elements 1 to 4 map to 40 + element, while 5 takes 40 itself. Numbers outside 1 to 5 get the
    // neutral icon 39.
    EXPECT_EQ(element_icon(5), 40);
    EXPECT_EQ(element_icon(1), 41);
    EXPECT_EQ(element_icon(4), 44);
    EXPECT_EQ(element_icon(0), 39);
    EXPECT_EQ(element_icon(6), 39);
    EXPECT_EQ(neutral_element_icon(), 39);
    // The socket icons run against the numbers: 1 gives 46 and 2 gives 45. Another number falls
    // back to 39.
    EXPECT_EQ(socket_icon(1), 46);
    EXPECT_EQ(socket_icon(2), 45);
    EXPECT_EQ(socket_icon(3), 39);

    bt_gem_t g{};
    g.id = 0x0B010005;
    g.icon = 12;
    WriteData("btGem", Table(std::vector<bt_gem_t>{g}));
    // Only the first id is in the gem table. A gem id without a record and an id of another group
    // both get the neutral icon.
    EXPECT_EQ(data_id_icon(0x0B010005), 12);
    EXPECT_EQ(data_id_icon(0x0B010006), 39);
    EXPECT_EQ(data_id_icon(0x01010005), 39);

    bt_condition_t shown{}, hidden{};
    shown.id = 0x02000011;
    shown.flags = 0x6;
    hidden.id = 0x02000012;
    hidden.flags = 0x2;
    WriteData("btCondition", Table(std::vector<bt_condition_t>{shown, hidden}));
    // The result is the id itself, or 0 if the condition is hidden, unknown or 0. The two records
    // differ only in flag 0x4, so that bit decides.
    EXPECT_EQ(condition_is_shown(shown.id), shown.id);
    EXPECT_EQ(condition_is_shown(hidden.id), 0);
    EXPECT_EQ(condition_is_shown(0), 0);
    EXPECT_EQ(condition_is_shown(0x02000013), 0);
}

TEST_F(MasterTables, ItemListHoldsGemsAndEquipmentByIdAndGoesWithItsTables) {
    bt_gem_t g{};
    g.id = 0x0B010002;
    bt_equip_t a{}, b{};
    a.id = 0x0B030001;
    b.id = 0x0B000009;
    WriteData("btGem", Table(std::vector<bt_gem_t>{g}));
    WriteData("btEquip", Table(std::vector<bt_equip_t>{a, b}));
    // Kept as a reference on purpose, so that the check after the unload looks at the list itself
    // and not at a copy.
    const auto& items = bt_item_list();
    ASSERT_EQ(items.size(), 3u);
    // Gems and equipment are merged into one order by id: 0x0B000009, 0x0B010002, 0x0B030001. The
    // equipment was written the other way round.
    EXPECT_EQ(items[0].id, b.id);
    EXPECT_NE(items[0].equip, nullptr);
    EXPECT_EQ(items[1].gem, find_bt_gem(g.id));
    EXPECT_EQ(items[2].id, a.id);
    unload_bt_table(bt_table::equip);  // the list points into the table: it goes too
    EXPECT_TRUE(items.empty());
}

TEST_F(MasterTables, FixedSizeNamesAreReadWithinTheFieldAndMustBeBare) {
    bt_field_t ok{}, full{}, bad{};
    ok.id = 1;
    std::strcpy(ok.field_name, "field\\f01");
    std::strcpy(ok.camp_picture, "camp01");
    full.id = 2;
    // Fills the field to its last byte. The read has to stop at the field's size, since a search
    // for a terminator would run on into the bytes behind it.
    std::memset(full.field_name, 'a', sizeof full.field_name);  // no terminator in the field
    std::strcpy(full.camp_picture, "next");
    bad.id = 3;
    std::strcpy(bad.field_name, "..\\..\\secret");
    std::strcpy(bad.camp_picture, "c:\\x\x01");
    WriteData("btField", Table(std::vector<bt_field_t>{ok, full, bad}));
    EXPECT_EQ(field_name(*find_bt_field(1)), "field\\f01");
    EXPECT_EQ(camp_picture_name(*find_bt_field(1)), "camp01");
    EXPECT_EQ(field_name(*find_bt_field(2)), std::string(32, 'a'));
    // A refused name reads as empty while its record can still be found, so callers must be ready
    // for an empty name.
    EXPECT_EQ(field_name(*find_bt_field(3)), "");
    EXPECT_EQ(camp_picture_name(*find_bt_field(3)), "");
    std::string log = Log();
    EXPECT_NE(log.find("battle\\btData("), std::string::npos) << log;
    EXPECT_NE(log.find("refused name in btField. #3 \"..\" component \"..\\..\\secret\""), std::string::npos) << log;
    EXPECT_NE(log.find("c:\\x\\x01"), std::string::npos) << log;  // the control byte is escaped

    bt_image_t img{};
    img.id = 4;
    img.origin_x = NAN;
    std::strcpy(img.texture, "/etc/passwd");
    WriteData("btImage", Table(std::vector<bt_image_t>{img}));
    // An absolute path is refused like the names above. The NaN beside it passes through unchanged
    // and is tested with isnan, because NaN never equals itself.
    EXPECT_EQ(image_texture_name(*find_bt_image(4)), "");
    EXPECT_TRUE(std::isnan(find_bt_image(4)->origin_x));
}

// The shipped fldtool schemas describe the records the engine reads.
using testsupport::ToolPath;

// Builds two records for each table and then single records with chosen fields. The first part
// compares record sizes, the second shows that named fields land where the engine reads them.
TEST_F(MasterTables, ShippedSchemasMatchTheRecordLayouts) {
    struct stat st;
    ASSERT_EQ(stat(ToolPath("fldtool").c_str(), &st), 0) << "fldtool is built with this test program";
    testsupport::ScratchDir dir;
    // Turns JSON into the bytes of a table file. Each call reuses the same two file names, so the
    // result is returned as a string before the next build overwrites it.
    auto build = [&](const char* table, const std::string& json) {
        dir.Write("in.json", json);
        std::string cmd = ToolPath("fldtool") + " build " + table + " " + dir.path() + "/in.json " + dir.path() +
                          "/out.dat 2>&1";
        int status = std::system(cmd.c_str());
        EXPECT_EQ(status, 0) << cmd;
        return dir.Read("out.dat");
    };
    for (int t = 0; t < int(bt_table::count); ++t) {
        const bt_table_info_t& info = bt_table_info(bt_table(t));
        // The key has another name in some schemas: race for units, level for the two experience
        // tables and id for the others.
        const char* id_field = bt_table(t) == bt_table::unit ? "race"
                               : bt_table(t) == bt_table::exp || bt_table(t) == bt_table::gem_exp ? "level"
                                                                                                  : "id";
        std::string bytes = build(info.name, std::string("[{\"") + id_field + "\": 3}, {\"" + id_field + "\": 4}]");
        WriteData(info.name, bytes);
        // Exactly two records must come back. A schema with another record size would be refused
        // on loading and leave the table empty.
        EXPECT_EQ(bt_table_bytes(bt_table(t)).size(), 2 * info.record_size) << info.name;
    }
    WriteData("btUnit", build("btUnit", R"([{"race": 7, "variant": 2, "picture": -5, "size": 1.5,
        "formation_column": 1, "formation_row": 2, "front_counter": 11, "skill_0": 16777217,
        "skill_15_weight": 0.25, "flags": 133}])"));
    WriteData("btSkill", build("btSkill", R"([{"id": 5, "flags": 768, "kind": 16, "gem_rate_4": 2.5,
        "monster": 9, "flags2": 4096}])"));
    WriteData("btField", build("btField", R"([{"id": 8, "field_name": "f08", "camp_picture": "c08"}])"));
    WriteData("btMonster", build("btMonster", R"([{"id": 6, "presentation": 3, "flags": 4}])"));
    // A digit picture: its advance (the float after the rectangle) and its
    // marker, then the texture's name.
    WriteData("btImage", build("btImage", R"([{"id": 9, "origin_x": "nan", "left": 8, "right": 16, "bottom": 12,
        "advance": 7.5, "marker": -1, "texture": "battle\\digits"}])"));
    // The loop above has loaded these tables with its two small records. Without the unloads the
    // lookups below would still see those instead of the new files.
    unload_bt_table(bt_table::image);
    unload_bt_table(bt_table::unit);
    unload_bt_table(bt_table::skill);
    unload_bt_table(bt_table::field);
    unload_bt_table(bt_table::monster);
    // Asks for variant 5 and gets 2, the highest one not above it.
    const bt_unit_t* u = find_bt_unit(7, 5);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->variant, 2);
    EXPECT_EQ(u->picture, -5);
    EXPECT_EQ(u->size, 1.5f);
    EXPECT_EQ(u->formation_column, 1);
    EXPECT_EQ(u->formation_row, 2);
    EXPECT_EQ(u->front_counter, 11);
    // 16777217 in the JSON is 0x01000001. The skill names count from 0, so skill_0 is skills[0],
    // whereas gem_rate_4 further down is gem_rate[3].
    EXPECT_EQ(u->skills[0].skill, 0x01000001);
    EXPECT_EQ(u->skills[15].weight, 0.25f);
    EXPECT_EQ(u->flag_byte(), 0x85);
    const bt_skill_t* s = find_bt_skill(5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, 0x300u);
    EXPECT_EQ(s->kind, 0x10u);
    EXPECT_EQ(s->gem_rate[3], 2.5f);
    EXPECT_EQ(s->monster, 9);
    EXPECT_EQ(s->flags2, 0x1000u);
    EXPECT_EQ(field_name(*find_bt_field(8)), "f08");
    EXPECT_EQ(camp_picture_name(*find_bt_field(8)), "c08");
    EXPECT_EQ(find_bt_monster(6)->presentation, 3);
    EXPECT_EQ(find_bt_monster(6)->flags, 4u);
    const bt_image_t* image = find_bt_image(9);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(std::isnan(image->origin_x));
    // The rectangle is stored as left, top, right, bottom, so right is index 2 and bottom index 3.
    EXPECT_EQ(image->rect[0], 8.0f);
    EXPECT_EQ(image->rect[2], 16.0f);
    EXPECT_EQ(image->rect[3], 12.0f);
    float advance = 0;
    // The slot is an integer field that holds the bits of a float. They are copied, since a
    // conversion would turn the bit pattern into a large number.
    std::memcpy(&advance, &image->reserved[0], sizeof advance);
    EXPECT_EQ(advance, 7.5f);
    EXPECT_EQ(image->reserved[1], -1);
    EXPECT_EQ(image_texture_name(*image), "battle\\digits");
}

// fldtool writes a btCondition record as the engine reads it: the duration
// range of unit class k at 8k - 4 and 8k (4/8, 12/16, 20/24), the class
// chances at 28, 32 and 36, the field condition at 40 and the flags at 44
// (values by hand). A table written for one range (no class 2 and 3 fields)
// still builds, with 0 at 12 to 27.
TEST_F(MasterTables, TheConditionSchemaWritesTheRecordLayout) {
    testsupport::ScratchDir dir;
    const std::string cmd = ToolPath("fldtool") + " build btCondition " + dir.path() + "/in.json " + dir.path() +
                            "/out.dat 2>&1";
    auto build = [&](const char* json) {
        dir.Write("in.json", json);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string bytes = dir.Read("out.dat");
        // The callers cut off the last 48 bytes. These checks report a file that is too short for
        // that or not made of whole words.
        EXPECT_EQ(bytes.size() % 4, 0u);
        EXPECT_GE(bytes.size(), 48u);
        return bytes;
    };
    const std::string bytes = build(R"([{"id": 33554464, "min_turns": 2, "max_turns": 3, "min_turns_2": 4,
        "max_turns_2": 6, "min_turns_3": 7, "max_turns_3": 9, "chance_1": 0.5, "chance_2": 0.25,
        "chance_3": 0.75, "field_condition": 37748737, "flags": 6}])");
    // The only record ends the file, so counting from the end skips the header without knowing its
    // size.
    const std::string record = bytes.substr(bytes.size() - 48);
    // Copies the four bytes because an offset in a string need not be aligned for an int32_t. The
    // string is a parameter since two different records are read this way.
    auto word = [&](const std::string& r, size_t at) {
        int32_t v;
        std::memcpy(&v, r.data() + at, 4);
        return v;
    };
    auto real = [&](size_t at) {
        float v;
        std::memcpy(&v, record.data() + at, 4);
        return v;
    };
    EXPECT_EQ(word(record, 0), 0x2000020);
    const int32_t turns[6] = {2, 3, 4, 6, 7, 9};
    // The six turn values fill the words at 4, 8, 12, 16, 20 and 24, minimum and maximum in turn.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(word(record, 4 + 4 * i), turns[i]) << 4 + 4 * i;
    EXPECT_EQ(real(28), 0.5f);
    EXPECT_EQ(real(32), 0.25f);
    EXPECT_EQ(real(36), 0.75f);
    EXPECT_EQ(word(record, 40), 0x2400001);
    EXPECT_EQ(word(record, 44), 6);

    // The same bytes now go through the engine's loader, so the offsets checked by hand and the
    // fields of the struct must agree.
    WriteData("btCondition", bytes);
    const bt_condition_t* c = find_bt_condition(0x2000020);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->min_turns, 2);
    EXPECT_EQ(c->max_turns, 3);
    EXPECT_EQ(c->min_turns_2, 4);
    EXPECT_EQ(c->max_turns_2, 6);
    EXPECT_EQ(c->min_turns_3, 7);
    EXPECT_EQ(c->max_turns_3, 9);
    // Classes count from 1: class_chance(1) is the float at 28.
    EXPECT_EQ(c->class_chance(1), 0.5f);
    EXPECT_EQ(c->class_chance(2), 0.25f);
    EXPECT_EQ(c->class_chance(3), 0.75f);
    EXPECT_EQ(c->field_condition, 0x2400001);
    EXPECT_EQ(c->flags, 6u);

    // Leaves out the fields of classes 2 and 3: the tool must accept that and write zeros, so that
    // the offsets of the later fields do not move.
    const std::string one_range = build(R"([{"id": 33554464, "min_turns": 2, "max_turns": 3, "chance_1": 0.5}])");
    const std::string old = one_range.substr(one_range.size() - 48);
    EXPECT_EQ(word(old, 4), 2);
    EXPECT_EQ(word(old, 8), 3);
    for (size_t at = 12; at < 28; at += 4) EXPECT_EQ(word(old, at), 0) << at;
}

}  // namespace
