// The camp's skill command: the command menu's rows, the skill and magic
// lists with their cost columns, the magic use list's usable and grey rows,
// the target rows and the rules of using a magic outside battle.
#include <gtest/gtest.h>

#include <cmath>

#include "camp/camp_menu_phase.h"
#include "battle/presentation/comment_area.h"
#include "battle/system/calc/records.h"
#include "camp/camp_skill_phase.h"
#include "tests/camp/camp_fixture.h"

namespace {

using namespace ronsel;
using camptest::CampTest;
using camptest::g_sounds;

// Skill ids; their names in btText group 1.
constexpr int32_t kSlash = 0x01000001;    // element 2, second cost 3
constexpr int32_t kFocus = 0x01000002;    // element -1 (the unit's attack element), no costs
constexpr int32_t kHeal = 0x01000011;     // field magic on HP, first cost 5
constexpr int32_t kMind = 0x01000012;     // field magic on MP only, first cost 4
constexpr int32_t kBlast = 0x01000013;    // no field use
constexpr int32_t kCostly = 0x01000014;   // field magic with a second cost
constexpr int32_t kHealAll = 0x01000015;  // field magic on everybody
// Not in btSkill, so it stands for an id whose record can't be found. The plain lists show it as a
// nameless row with the neutral icon, and the magic use list drops it.
constexpr int32_t kNoRecord = 0x01000099;
constexpr uint32_t kUsePower = 0x40;

// Builds a record with everything else zero. The first cost goes to mp_cost, shown under MP, and
// the second to point_cost, shown under SP; kind and use fill flags and flags2.
bt_skill_t Skill(int32_t id, int32_t element, int32_t first, int32_t second, uint32_t kind, uint32_t use) {
    bt_skill_t s{};
    s.id = id;
    s.point_type = element;
    s.mp_cost = first;
    s.point_cost = second;
    s.flags = kind;
    s.flags2 = use;
    return s;
}

// A list phase whose ids are given by the test.
class fixed_exec_t : public camp::exec_magic_phase_t {
public:
    // has_system_t is a virtual base, so the most derived class has to initialise it itself; the
    // call made by exec_magic_phase_t's own constructor is skipped. In ids(std::move(ids)) the
    // inner name is the parameter, not the member.
    fixed_exec_t(const std::shared_ptr<camp::menu_phase_t>& self, camp::system_t* system,
                 std::shared_ptr<unit_dat_t> unit, std::vector<int32_t> ids)
        : has_system_t(system), exec_magic_phase_t(self, system, std::move(unit)), ids(std::move(ids)) {}
    // Takes the place of the unit's own magic, so that filtering, costs and colours can be tested
    // without giving the unit any gems.
    std::vector<int32_t> skill_ids() override { return ids; }
    std::vector<int32_t> ids;
};

// Replaces the tables of the plain camp fixture with ones that hold skills and texts, and puts
// races 1, 2 and 3 in the party.
class CampSkill : public CampTest {
protected:
    void SetUp() override {
        CampTest::SetUp();
        using battletest::Table;
        using battletest::WriteData;
        // Bit 0x200 is set on each of the field magics and missing from kBlast. Bits 0x10 and 0x20
        // go with HP and MP: 0x210 for kHeal, 0x220 for kMind. kHealAll differs from kHeal only in
        // its kind, 0x2000.
        WriteData("btSkill", Table<bt_skill_t>({
                                 Skill(kSlash, 2, 0, 3, 0, 0),
                                 Skill(kFocus, -1, 0, 0, 0, 0),
                                 Skill(kHeal, 1, 5, 0, 0, 0x210),
                                 Skill(kMind, 3, 4, 0, 0, 0x220),
                                 Skill(kBlast, 4, 2, 0, 0, 0x10),
                                 Skill(kCostly, 1, 1, 2, 0, 0x200),
                                 Skill(kHealAll, 1, 5, 0, 0x2000, 0x210),
                             }));
        std::vector<bt_unit_t> units;
        for (int32_t race : {1, 2, 3}) {
            bt_unit_t u{};
            u.race = race;
            u.picture = int16_t(10 + race);
            // Only race 1 gets skills. Race 3, the unit a new camp starts on, has none, so the
            // same command shows the placeholder for one unit and a filled list for the next.
            if (race == 1) {
                u.skills[1] = {kSlash, 0, 1.0f};
                u.skills[2] = {kFocus, 0, 1.0f};
            }
            units.push_back(u);
        }
        WriteData("btUnit", Table<bt_unit_t>(units));
        // Keys are decimal, so skill 0x01000001 appears as 16777217. Entries with two strings hold
        // a name and an explanation; a plain string is the name alone. Group 1 also holds the
        // units' names under their race numbers.
        WriteData("btText", battletest::Tree(R"j({
            "0": {"61": "SP", "62": "HP", "63": "MP", "67": "Skills", "68": "Magic", "73": "Skill list",
                  "74": "Magic list", "75": "Use magic", "76": "Equipment", "77": "Use on all", "78": "Cancel",
                  "103": "No skills", "104": "No magic", "105": "No magic to use",
                  "7": "+", "8": "-", "9": "=", "11": "%", "54": "and ", "65": "Restore"},
            "3": {"3": "Phys", "4": "Mag"},
            "1": {"16777217": ["Slash", "Cuts."], "16777218": "Focus", "16777233": ["Heal", "Restores HP."],
                  "16777234": "Mind", "1": "Aya", "2": "Ben", "3": "Cid"}
        })j"));
        // Drops what has been loaded so far, so that the party members and the camp are made from
        // the tables just written and not from those of the base fixture.
        battletest::ForgetBattleData();
        Party({1, 2, 3});
    }

    // Gives a camp that already takes input, or null when it didn't start; each test asserts on
    // the result before using it.
    std::shared_ptr<camp::system_t> Camp() {
        auto camp = StartCamp(camptest::kNoField);
        if (camp) Settle(*camp);
        return camp;
    }

    static std::vector<int32_t> Commands(const camp::menu_phase_t::list_t& list) {
        std::vector<int32_t> out;
        // The cast to a reference throws for a row of another type, so a wrong row fails the test
        // instead of being skipped.
        for (const auto& r : list.items) out.push_back(dynamic_cast<const camp::skill_phase_t::item_t&>(*r).command);
        return out;
    }
    // Drops any fraction, as the expected texts show whole numbers.
    static int32_t MaxHp(unit_dat_t& u) { return int32_t(u.total_status().max_hp); }
    static int32_t MaxMp(unit_dat_t& u) { return int32_t(u.total_status().max_mp); }
};

// Equipment, command 4, is offered only when the menu was opened by a character, and commands 4
// and 3 both disappear in a camp for a single unit, even if a character opened it. The menu has no
// header in any of the cases.
TEST_F(CampSkill, TheCommandMenuRowsFollowTheCampAndHowItWasOpened) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    struct case_t {
        bool single_unit, by_character;
        std::vector<int32_t> commands;
    };
    const case_t cases[] = {
        {false, false, {3, 2, 1}},
        {false, true, {4, 3, 2, 1}},
        {true, false, {2, 1}},
        {true, true, {2, 1}},
    };
    for (const case_t& c : cases) {
        camp->single_unit = c.single_unit;
        auto phase = pre_shared_make<camp::skill_phase_t>(camp.get(), c.by_character);
        const camp::menu_phase_t::list_t list = phase->make_list();
        EXPECT_EQ(Commands(list), c.commands) << c.single_unit << c.by_character;
        EXPECT_FALSE(list.has_header());
    }
    camp->single_unit = false;
    auto phase = pre_shared_make<camp::skill_phase_t>(camp.get(), true);
    const camp::menu_phase_t::list_t list = phase->make_list();
    EXPECT_EQ(list.items[0]->left, std::vector<std::string>{"Equipment"});
    EXPECT_EQ(list.items[3]->left, std::vector<std::string>{"Skill list"});
    // skill_position holds a command number and not a row index: with the rows 4, 3, 2, 1 the
    // value 2 matches items[2], whose command is 2, and not items[1], whose command is 3.
    camp->unit_memory.skill_position = 2;
    EXPECT_TRUE(phase->is_initial(*list.items[2]));
    EXPECT_FALSE(phase->is_initial(*list.items[1]));
    // The menu never pages by the toolkit's page movements.
    for (int id = 5; id <= 8; ++id) EXPECT_FALSE(phase->accepts(menu2::Input_ID(id)));
    // An ordinary movement is still accepted, so the refusals above are limited to the paging ids.
    EXPECT_TRUE(phase->accepts(menu2::Input_ID(1)));
}

// Follows one visit through the stack of phases: command menu, skill list, a change of unit with
// the list open, back to the menu, and a refused command. Each step checks which phase is on top
// through master->current, a weak pointer.
TEST_F(CampSkill, TheSkillCommandOpensEachListForTheCurrentUnit) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    camp->command_selector->on_click(camp->command_selector->buttons[1], inputter::device::mouse);
    auto skill = std::dynamic_pointer_cast<camp::skill_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(skill);
    // Viewers are dimmed to 0.65 step by step: the name viewer once the command menu is open, the
    // status viewer once a list is open as well.
    EXPECT_EQ(camp->name_viewer->attributes.brightness, 0.65);

    g_sounds.clear();
    // A row made by hand is enough here, since only its command is set before it goes to decide; 1
    // is the skill list.
    camp::skill_phase_t::item_t row;
    row.command = 1;
    skill->decide(&row, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(camp->unit_memory.skill_position, 1);
    auto list = std::dynamic_pointer_cast<camp::show_skill_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->unit, Member(3)) << "the first unit in the race records' order";
    EXPECT_EQ(camp->status_viewer->attributes.brightness, 0.65);
    ASSERT_EQ(list->items.size(), 1u) << "the placeholder";
    // Race 3 has no skills, so the list holds a single row with the neutral icon and the text for
    // an empty list, and never has zero rows.
    EXPECT_EQ(list->items[0]->left, (std::vector<std::string>{"  ", "{27}No skills"}));
    EXPECT_TRUE(list->menu) << "the list window is open";

    // Page Down closes the list and the command menu reopens it for the next unit.
    g_sounds.clear();
    // Lets go of the test's own hold on the list, which would otherwise keep the old phase alive
    // after the camp has closed it.
    list.reset();
    NewPoll();
    g_DIApplication->keyRepeat[0xD1] = -1.0;
    // Uses update and not Frame, whose new poll would wipe the page key set above.
    camp->update(1.0 / 60.0);
    EXPECT_EQ(camp->current_unit, Member(1));
    // The requested shift must be back at 0 once it has been carried out, or it would still be
    // pending after the unit has changed.
    EXPECT_EQ(camp->unit_memory.unit_shift, 0);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    list = std::dynamic_pointer_cast<camp::show_skill_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(list) << "the same list kind for the next unit";
    EXPECT_EQ(list->unit, Member(1));
    // Two rows are the skills that SetUp gave to race 1, which shows that the list was built anew
    // and not just relabelled.
    ASSERT_EQ(list->items.size(), 2u);

    // An unknown command and a missing unit are refused.
    list.reset();
    // Escape closes the list and the next frame releases the key. The command menu below must then
    // be the same object as before, not a fresh one.
    EXPECT_TRUE(Frame(*camp, {0x01}));
    EXPECT_TRUE(Frame(*camp));
    ASSERT_EQ(camp->master->current.lock(), skill);
    g_sounds.clear();
    row.command = 9;
    skill->decide(&row, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
}

// A cost column appears when at least one row needs it, and then every row fills it, with 0 where
// the skill has no such cost. kSlash costs 3 SP and no MP, so next to kHeal it shows 3 and 0, but
// alone it shows only the 3.
TEST_F(CampSkill, SkillRowsHaveOnlyTheCostColumnsTheListNeeds) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    std::shared_ptr<unit_dat_t> hero = Member(1);
    auto phase = pre_shared_make<camp::show_skill_phase_t>(camp.get(), hero);
    // Both costs: the rows end with the first cost, then the second.
    camp::menu_phase_t::list_t both = phase->build_rows({kSlash, kHeal});
    ASSERT_EQ(both.items.size(), 2u);
    EXPECT_EQ(both.items[0]->left, (std::vector<std::string>{"  ", "{2a}Slash"}));
    EXPECT_EQ(both.items[0]->right, (std::vector<std::string>{"", " 3", " 0"}));
    EXPECT_EQ(both.items[1]->right, (std::vector<std::string>{"", " 0", " 5"}));
    EXPECT_EQ(both.header.left, std::vector<std::string>{""});
    EXPECT_EQ(both.header.right, (std::vector<std::string>{"  ", " SP", "MP"}));
    // Only second costs.
    camp::menu_phase_t::list_t second = phase->build_rows({kSlash});
    // The SP label loses its leading space when no MP column follows it in the list, so the labels
    // depend on the set of columns and not only on the cost.
    EXPECT_EQ(second.items[0]->right, (std::vector<std::string>{"", " 3"}));
    EXPECT_EQ(second.header.right, (std::vector<std::string>{"  ", "SP"}));
    // No costs: no column and no label; element -1 takes the attack element.
    camp::menu_phase_t::list_t none = phase->build_rows({kFocus, kNoRecord});
    EXPECT_EQ(none.items[0]->right, std::vector<std::string>{""});
    EXPECT_EQ(none.header.right, std::vector<std::string>{"  "});
    // Element -1 stands for the unit's own attack element, so the icon is worked out from the unit
    // here instead of being written as a constant.
    const int32_t icon = element_icon(hero->attack_element());
    // Sixteen bytes are just enough: two braces, up to eight hex digits, the five letters of the
    // name and the closing zero.
    char expected[16];
    std::snprintf(expected, sizeof expected, "{%x}Focus", icon);
    EXPECT_EQ(none.items[0]->left.at(1), expected);
    EXPECT_EQ(none.items[1]->left.at(1), "{27}") << "no record: neutral icon, no name";

    // The skill list of the unit, with its title.
    camp::menu_phase_t::list_t list = phase->make_list();
    // build_rows leaves the left header empty, as seen above; make_list adds the title.
    EXPECT_EQ(list.header.left, (std::vector<std::string>{"", "Skills"}));
    ASSERT_EQ(list.items.size(), 2u);
    // The remembered position is a skill id, so it keeps pointing at the same skill even if the
    // rows change places.
    camp->unit_memory.skill_list_position = kFocus;
    EXPECT_TRUE(phase->is_initial(*list.items[1]));
    // The magic list of a unit without gems shows its placeholder.
    auto magic = pre_shared_make<camp::show_magic_phase_t>(camp.get(), hero);
    camp::menu_phase_t::list_t empty = magic->make_list();
    EXPECT_EQ(empty.header.left, (std::vector<std::string>{"", "Magic"}));
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_EQ(empty.items[0]->left, (std::vector<std::string>{"  ", "{27}No magic"}));
}

// Filtering and greying are two separate steps: magic without field use or without a record is
// left out, while field magic that can't be used now stays in the list, grey and refused.
TEST_F(CampSkill, TheMagicUseListKeepsFieldMagicAndGreysWhatCannotBeUsed) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    std::shared_ptr<unit_dat_t> hero = Member(1);
    // 4.9 is just below kHeal's cost of 5. MP is cut to a whole number before it is compared, so 4
    // is left: enough for kMind at 4, too little for kHeal.
    hero->set_mp(4.9f);  // truncated to 4
    auto phase = pre_shared_make<fixed_exec_t>(camp.get(), hero,
                                               std::vector<int32_t>{kBlast, kHeal, kMind, kCostly, kNoRecord});
    camp::menu_phase_t::list_t list = phase->make_list();
    std::vector<int32_t> ids;
    std::vector<bool> usable;
    std::vector<int32_t> colours;
    for (const auto& r : list.items) {
        const auto& row = dynamic_cast<const camp::show_any_skill_phase_t::item_t&>(*r);
        ids.push_back(row.info.id);
        usable.push_back(row.usable);
        colours.push_back(row.colour);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{kHeal, kMind, kCostly}));
    EXPECT_EQ(usable, (std::vector<bool>{false, true, false})) << "5 > 4 MP; 4 fits; a second cost blocks";
    // The colour is a signed 32-bit value, so -1 is 0xFFFFFFFF, opaque white, and a grey row has
    // 0x808080 with full alpha.
    EXPECT_EQ(colours, (std::vector<int32_t>{int32_t(0xFF808080), -1, int32_t(0xFF808080)}));
    // The cost columns are decided over all the unit's magic.
    EXPECT_EQ(list.header.right, (std::vector<std::string>{"  ", " SP", "MP"}));

    // A grey row is refused; a usable row opens the targets.
    camp->master->push(phase);
    g_sounds.clear();
    // Row 0 is kHeal, which costs 5 with 4 to spend. The phase was pushed first, because a
    // successful decide opens the target phase above it.
    phase->decide(list.items[0].get(), inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
    phase->decide(list.items[1].get(), inputter::device::keyboard);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003", "se001"}));
    // The row chosen is remembered by skill id, like the position in the plain skill list.
    EXPECT_EQ(camp->unit_memory.magic_use_position, kMind);
    auto targets = std::dynamic_pointer_cast<camp::magic_suffer_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->targets.size(), 3u) << "the party handed over by the list";
    EXPECT_EQ(targets->targets[0], Member(3)) << "in the race records' order";

    // Nothing usable in the field: the placeholder.
    auto none = pre_shared_make<fixed_exec_t>(camp.get(), hero, std::vector<int32_t>{kBlast});
    camp::menu_phase_t::list_t empty = none->make_list();
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_EQ(empty.items[0]->left, (std::vector<std::string>{"  ", "{27}No magic to use"}));
    camp->master->push(none);
    g_sounds.clear();
    // The placeholder is a row the cursor can stand on, so choosing it has to be refused like a
    // grey row, and must not open targets for a skill that isn't there.
    none->decide(empty.items[0].get(), inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
}

// The pair given to fill_target_row says whether HP and MP are concerned; the two flags after it
// say whether the caster can pay and whether the magic would do anything. Colours are part of the
// text as an [aarrggbb] prefix.
TEST_F(CampSkill, TargetRowsShowTheConcernedVitalsAndTheirColours) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    std::shared_ptr<unit_dat_t> ben = Member(2);
    const int32_t hp = MaxHp(*ben), mp = MaxMp(*ben);
    // The checks that follow need room: with a maximum above 8, a quarter plus one is still well
    // below the maximum, and the division by four must leave no remainder for HP to be exactly at
    // a quarter.
    ASSERT_GT(hp, 8);
    ASSERT_GT(mp, 8);
    ASSERT_EQ(hp % 4, 0) << "the quarter is a whole number";
    // Pins the edge of the low colour: exactly a quarter is still low and turns orange, while one
    // point above a quarter is white. With a maximum of 40, 10 would be orange and 11 white.
    ben->set_hp(float(hp / 4));      // exactly a quarter: low
    ben->set_mp(float(mp / 4 + 1));  // above a quarter: white
    camp::menu_phase_t::item_t row;
    camp::fill_target_row(row, *ben, {true, true}, true, true);
    EXPECT_EQ(row.left, std::vector<std::string>{"[ffffffff]Ben"});
    const std::string h = std::to_string(hp), m = std::to_string(mp);
    // The right side lists MP before HP, and within each the maximum with its slash before the
    // current value. The two values of one vital share a colour, so low HP also colours its
    // maximum.
    EXPECT_EQ(row.right, (std::vector<std::string>{"[ffffffff]/" + m, "  [ffffffff]" + std::to_string(mp / 4 + 1),
                                                   "[ffff8000]/" + h, "  [ffff8000]" + std::to_string(hp / 4)}));
    // MP only; the caster cannot pay: grey everywhere.
    camp::menu_phase_t::item_t grey;
    // Grey for a caster who can't pay overrides the colour of the vitals, and the HP entries are
    // missing because only MP is concerned.
    camp::fill_target_row(grey, *ben, {false, true}, false, false);
    EXPECT_EQ(grey.left, std::vector<std::string>{"[ff808080]Ben"});
    EXPECT_EQ(grey.right.size(), 2u);
    EXPECT_EQ(grey.right[0], "[ff808080]/" + m);
    // Payable but nothing to restore.
    camp::menu_phase_t::item_t full;
    // HP is still at a quarter, which would be orange, but a target the magic does nothing for
    // takes the lighter grey, distinct from the grey for a cost that can't be paid.
    camp::fill_target_row(full, *ben, {true, false}, true, false);
    EXPECT_EQ(full.right[0], "[ffa1a1a1]/" + h);

    // The MP-only magic's header has only the MP label.
    std::shared_ptr<unit_dat_t> aya = Member(1);
    auto phase = pre_shared_make<camp::magic_suffer_phase_t>(camp.get(), aya, camp::camp_skill_info(*aya, kMind));
    // Targets are set directly because this phase is never activated; make_list needs only these
    // and the skill.
    phase->targets = {ben};
    camp::menu_phase_t::list_t list = phase->make_list();
    EXPECT_EQ(list.header.left, std::vector<std::string>{"Mind "});
    EXPECT_EQ(list.header.right, (std::vector<std::string>{"MP", ""}));
}

// Covers one use from start to end: which rows are enabled, a refused target, a paid use, the
// phase replacing itself, and a refusal for lack of MP.
TEST_F(CampSkill, UsingAMagicFollowsTheTargetRules) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    std::shared_ptr<unit_dat_t> aya = Member(1), ben = Member(2), cid = Member(3);
    // 20 MP pays for kHeal at 5, leaving 15. The later 4 MP is one short.
    aya->set_mp(20.0f);
    ben->set_hp(float(MaxHp(*ben)));  // full HP
    cid->set_hp(0.0f);                // down
    auto phase = pre_shared_make<camp::magic_suffer_phase_t>(camp.get(), aya, camp::camp_skill_info(*aya, kHeal));
    EXPECT_FALSE(phase->all_targets);
    auto data = std::make_shared<camp::exec_magic_phase_t::data_t>();
    // The null entry stays in the phase's targets, so the count is 3, but gets no row. Row numbers
    // and target numbers therefore differ: Cid is target 2 and row 1.
    data->targets = {ben, nullptr, cid};
    camp->master->push(phase);
    phase->activate(data);  // the hold a magic use list hands over
    ASSERT_EQ(phase->targets.size(), 3u);
    ASSERT_EQ(phase->items.size(), 2u) << "the empty entry is skipped";
    // Both references point into phase->items, so they are good only while the phase lives, and
    // are last used before phase.reset() below.
    const auto& ben_row = dynamic_cast<const camp::magic_suffer_phase_t::item_t&>(*phase->items[0]);
    const auto& cid_row = dynamic_cast<const camp::magic_suffer_phase_t::item_t&>(*phase->items[1]);
    EXPECT_FALSE(ben_row.enabled) << "HP magic on a full target";
    EXPECT_TRUE(cid_row.enabled) << "a target that is down counts as not full";

    g_sounds.clear();
    phase->decide(&ben_row, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
    EXPECT_EQ(aya->current_mp(), 20.0f);

    // The magic acts on living units: MP is spent on the fallen one without healing it.
    std::weak_ptr<camp::magic_suffer_phase_t> old = phase;
    // The fallen target still counts as usable, so the cost of 5 is taken from 20, although its HP
    // stays at 0. An accepted use plays its own sound, ef071, in place of the usual se001.
    phase->decide(&cid_row, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003", "ef071"}));
    EXPECT_EQ(aya->current_mp(), 15.0f);
    EXPECT_EQ(cid->current_hp(), 0.0f);
    // What is remembered is Cid's race, 3, and not his row index, 1; the fresh phase finds its
    // starting row by it.
    EXPECT_EQ(camp->unit_memory.magic_phase_memory, 3);
    // The camp began on race 3, and after the use the caster is the current unit.
    EXPECT_EQ(camp->current_unit, aya);
    // The test's hold has to go before the frame, or the weak pointer could never expire and the
    // check that the used phase closed would fail.
    phase.reset();
    // The used phase is gone after this frame and a new one stands in its place, with its rows
    // built from the vitals as they are after the magic.
    EXPECT_TRUE(Frame(*camp));
    EXPECT_TRUE(old.expired()) << "the used phase closed";
    auto again = std::dynamic_pointer_cast<camp::magic_suffer_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(again) << "a fresh target phase with the same targets";
    EXPECT_EQ(again->targets.size(), 3u);
    ASSERT_EQ(again->items.size(), 2u);
    EXPECT_TRUE(again->is_initial(*again->items[1])) << "the cursor stays on the same target";

    // Not enough MP: refused, nothing changes.
    aya->set_mp(4.0f);
    camp::magic_suffer_phase_t::item_t row;
    // The row is marked enabled on purpose, so that the refusal must come from decide checking the
    // MP itself, 4 against a cost of 5, and not from the row's flag.
    row.enabled = true;
    row.target = cid;
    g_sounds.clear();
    again->decide(&row, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
    EXPECT_EQ(aya->current_mp(), 4.0f);
}

// A magic on everybody has no row per target, only one to use it and one to cancel. Both are cmd_t
// rows, told apart by their execute flag.
TEST_F(CampSkill, AllTargetMagicOffersExecuteAndCancel) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    std::shared_ptr<unit_dat_t> aya = Member(1), ben = Member(2);
    aya->set_mp(20.0f);
    // Both targets begin at full HP, so the magic would do nothing and the use row starts
    // disabled.
    aya->set_hp(float(MaxHp(*aya)));
    ben->set_hp(float(MaxHp(*ben)));
    auto phase = pre_shared_make<camp::magic_suffer_phase_t>(camp.get(), aya, camp::camp_skill_info(*aya, kHealAll));
    EXPECT_TRUE(phase->all_targets);
    phase->targets = {aya, ben};
    camp::menu_phase_t::list_t list = phase->make_list();
    EXPECT_TRUE(list.header.plain);
    EXPECT_EQ(list.header.left.size(), 1u) << "the name alone";
    ASSERT_EQ(list.items.size(), 2u);
    // These references belong to the rows of the current list. The next make_list result replaces
    // those rows, so the later checks go through list.items again.
    const auto& execute = dynamic_cast<const camp::magic_suffer_phase_t::cmd_t&>(*list.items[0]);
    const auto& cancel = dynamic_cast<const camp::magic_suffer_phase_t::cmd_t&>(*list.items[1]);
    EXPECT_TRUE(execute.execute);
    EXPECT_FALSE(execute.enabled) << "everybody is full";
    EXPECT_EQ(execute.left, std::vector<std::string>{"[ffa1a1a1]Use on all"});
    EXPECT_TRUE(cancel.enabled);
    EXPECT_EQ(cancel.left, std::vector<std::string>{"Cancel"});

    // One wounded target is enough to enable the use on all; Aya is still full.
    ben->set_hp(1.0f);
    list = phase->make_list();
    EXPECT_TRUE(dynamic_cast<const camp::magic_suffer_phase_t::base_item_t&>(*list.items[0]).enabled);
    EXPECT_EQ(list.items[0]->left, std::vector<std::string>{"[ffffffff]Use on all"});
    // Ben is still wounded, so only the cost of 5 against 4 MP disables the row now. It takes the
    // darker grey for a cost that can't be paid, not the lighter one for nothing to do.
    aya->set_mp(4.0f);
    list = phase->make_list();
    EXPECT_FALSE(dynamic_cast<const camp::magic_suffer_phase_t::base_item_t&>(*list.items[0]).enabled);
    EXPECT_EQ(list.items[0]->left, std::vector<std::string>{"[ff808080]Use on all"});

    camp->master->push(phase);
    g_sounds.clear();
    // The list was built with 4 MP, so the use row is disabled and refused; cancel answers with
    // its own sound, se002.
    phase->decide(list.items[0].get(), inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
    phase->decide(list.items[1].get(), inputter::device::keyboard);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003", "se002"}));
}

// The percentage is 1 plus the rate: 0 gives 100%, 0.5 gives 150%. The flat power is cut to a
// whole number, so 12.5 becomes +12. A rate of -1 makes 0%, and that term is dropped, leaving only
// -7. For a restoring magic the factor is shown bare, 1 + 2 = 3. With both summary factors in
// play, 2 and 0.5 give 200% and 50% in brackets, and the rate 0.25 follows as 125%.
TEST_F(CampSkill, PowerLines) {
    auto camp = Camp();  // loads the texts
    ASSERT_TRUE(camp);
    // Rates that aren't finite can't be printed as a percentage, so their lines carry no number
    // for the rate, but the flat power is still shown when there is one.
    const float nan = std::nanf(""), inf = INFINITY;
    struct case_t {
        uint32_t kind;
        float power, rate;
        bool restores;
        float factor, amount;
        const char* line;
    } cases[] = {
        {0, 0, 0, false, 1, 0, "[ffff4020]Mag 100%"},
        {0x8000, 12.5f, 0.5f, false, 1, 0, "[ff4020ff]Phys 150%+12"},
        {0, 0, 2, true, 1, 0, "[ff129124]Restore=3"},
        {0, -7, -1, false, 1, 0, "[ffff4020]-7"},
        {0, 0, 0, false, 1.5f, 0, "[ffff4020]Mag 150%"},
        {0, 3, 0.25f, false, 2, 0.5f, "[ffff4020](Mag 200%+and Mag 50%) =125%+3"},
        {0, 5, nan, false, 1, 1, "[ffff4020]and Mag +5"},
        {0, 0, inf, false, 1, 0, "[ffff4020]Mag"},
        {0, 4, -inf, false, 1, 0, "[ffff4020]Mag 4"},  // not modified: no joiner
    };
    // The text is made of pieces from btText, which is why a camp has to be started first although
    // no phase is used here.
    for (const case_t& c : cases) {
        bt_skill_t record = Skill(kHeal, 1, 0, 0, c.kind, kUsePower);
        record.power_add = c.power;
        record.power_scale = c.rate;
        // The skill is built over the address of the local record, so the record is declared first
        // and outlives it.
        const skill_t info(&record, 100, {}, false);
        battle::calculator::skill_summary_t summary;
        summary.level_based = c.restores;
        summary.factor = c.factor;
        summary.target_factor = c.amount;
        EXPECT_EQ(camp::skill_power_line(info, summary), c.line) << c.power << " " << c.rate;
    }
    // A skill without a record gives an empty line, so callers needn't check for one first.
    EXPECT_EQ(camp::skill_power_line(skill_t(), {}), "") << "no record, no line";
}

TEST_F(CampSkill, TheExplanationShowsThePowerLineOnlyWhenAsked) {
    auto camp = Camp();
    ASSERT_TRUE(camp);
    // kHeal's use flags are 0x210, which don't contain kUsePower, 0x40, so the right side must
    // stay empty.
    const skill_t heal = camp::camp_skill_info(*Member(1), kHeal);  // no power-line flag
    std::shared_ptr<comment_item_t> detail = camp::make_skill_detail(heal);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->left.at(0).size(), 1u);
    EXPECT_EQ(std::string(detail->left.at(0)[0].first.view()), "{29}Heal");
    EXPECT_EQ(std::string(detail->left.at(2)[0].first.view()), "Restores HP.");
    EXPECT_EQ(detail->left.at(2)[0].second, 14);
    EXPECT_TRUE(detail->right.empty());
    // The same id keeps the name and the explanation; only the flag is new. Power and rate are
    // zero, so the line is the plain 100% of a magic skill.
    bt_skill_t record = Skill(kHeal, 1, 0, 0, 0, kUsePower);
    const skill_t shown(&record, 100, {}, false);
    detail = camp::make_skill_detail(shown);
    ASSERT_EQ(detail->right.count(0), 1u);
    EXPECT_EQ(detail->right.at(0)[0].second, 511);
    EXPECT_EQ(std::string(detail->right.at(0)[0].first.view()), "[ffff4020]Mag 100%");
}

}  // namespace
