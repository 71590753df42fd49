// The player's command input over battles made from group files: the cell
// cursor's key moves (a table of moves), the pick cache and the choice's
// diagnostic line; the dialogue from the unit through the command and the
// target to the order, silent and undoing cancels, the automatic orders, the
// notices, the grey escape, the test words behind their setting, the element
// labels, and the battle camp's failure and return; where a grid cursor
// starts (weight, the camera goal's view, the pointer) and the pointer's
// glide there; the skill window's place and scroll, and the hovered skill's
// information.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/presentation/battle_camp.h"
#include "battle/system/calc/aim.h"
#include "battle/system/calc/calculation.h"
#include "battle/presentation/choice_cursor.h"
#include "battle/presentation/choice_point.h"
#include "battle/presentation/command_input.h"
#include "battle/presentation/input_top_level.h"
#include "battle/system/grid.h"
#include "battle/system/port.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_conditions.h"
#include "battle/data/unit_data.h"
#include "contracts/camp.h"
#include "media/input/di_application.h"
#include "rlib/phase_choice_menu.h"
#include "rlib/phase_message.h"
#include "rlib/phase_services.h"
#include "rlib/renderer.h"
#include "tests/rlib/fake_menu_widget.h"
#include "battle/presentation/field_panels.h"
#include "battle/presentation/order_bar.h"
#include "rlib/input_tree.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/process.h"
#include "shell/window_services.h"
#include "tests/battle/system/group_fixture.h"
#include "tests/rlib/bare_core.h"

namespace cmdinput {

using namespace ronsel;
using namespace ronsel::battle;
using phase::command_input_t;
using phase::cursor_cells_t;
using phase::cursor_field_t;
using inputter::device;

// ---- the cursor's key moves

// Side 1: columns 0..2, rows 0..3; side 2: columns 0..3, rows 0..2.
cursor_field_t Field(std::vector<grid_t> blocked = {}, int32_t side_code = 3) {
    cursor_field_t f;
    f.rects = {field_rect_t{0, 0, 2, 3}, field_rect_t{0, 0, 3, 2}};
    f.side_code = side_code;
    if (!blocked.empty())
        f.test = [blocked](const grid_t& c) { return std::find(blocked.begin(), blocked.end(), c) == blocked.end(); };
    return f;
}

struct move_case_t {
    const char* name;
    grid_t from, remembered;
    int32_t direction;
    bool first_press;
    std::vector<grid_t> blocked;
    grid_t expected;  // z 0: the cursor stays
    int32_t side_code = 3;
};

TEST(ChoiceCursor, KeyMovesFollowTheTable) {
    const move_case_t cases[] = {
        {"up from the first row wraps on a first press", {1, 0, 1}, {1, 0, 1}, 0, true, {}, {1, 3, 1}},
        {"up from the first row stays on a repeat", {1, 0, 1}, {1, 0, 1}, 0, false, {}, {}},
        {"down from the last row wraps on a first press", {1, 3, 1}, {1, 3, 1}, 2, true, {}, {1, 0, 1}},
        {"down moves one row", {1, 1, 1}, {1, 1, 1}, 2, false, {}, {1, 2, 1}},
        {"a blocked row is skipped", {1, 1, 1}, {1, 1, 1}, 2, false, {{0, 2, 1}, {1, 2, 1}, {2, 2, 1}}, {1, 3, 1}},
        {"the nearest free cell in a row is found left first", {1, 1, 1}, {1, 1, 1}, 2, false, {{1, 2, 1}},
         {0, 2, 1}},
        {"the current column is tried before the remembered one", {0, 1, 1}, {2, 1, 1}, 2, false, {}, {0, 2, 1}},
        {"the remembered column is kept when the current is blocked", {0, 1, 1}, {2, 1, 1}, 2, false, {{0, 2, 1}},
         {2, 2, 1}},
        {"left from side 1's first column enters side 2's first column", {0, 1, 1}, {0, 1, 1}, 3, false, {},
         {0, 1, 2}},
        {"right from side 1's last column reaches side 2's last on a first press", {2, 1, 1}, {2, 1, 1}, 1, true, {},
         {3, 1, 2}},
        {"right from side 1's last column does nothing on a repeat", {2, 1, 1}, {2, 1, 1}, 1, false, {}, {}},
        {"right on side 1 moves one column", {0, 1, 1}, {0, 1, 1}, 1, false, {}, {1, 1, 1}},
        {"left on side 2 moves towards the far column", {1, 1, 2}, {1, 1, 2}, 3, false, {}, {2, 1, 2}},
        {"right from side 2's first column enters side 1", {0, 2, 2}, {0, 2, 2}, 1, false, {}, {0, 2, 1}},
        {"a side-2-only region skips side 1's columns", {0, 1, 2}, {0, 1, 2}, 1, true, {}, {3, 1, 2}, 2},
        {"a column without a free cell is passed", {0, 1, 1}, {0, 1, 1}, 1, false,
         {{1, 0, 1}, {1, 1, 1}, {1, 2, 1}, {1, 3, 1}}, {2, 1, 1}},
        {"the row of the remembered cell is preferred sideways", {0, 1, 1}, {0, 3, 1}, 1, false, {{1, 1, 1}},
         {1, 3, 1}},
    };
    for (const move_case_t& c : cases) {
        cursor_cells_t cells{c.from, c.remembered};
        const bool moved = phase::move_cursor(Field(c.blocked, c.side_code), cells, c.direction, c.first_press);
        if (!c.expected.valid()) {
            EXPECT_FALSE(moved) << c.name;
            EXPECT_EQ(cells.current, c.from) << c.name;
        } else {
            EXPECT_TRUE(moved) << c.name;
            EXPECT_EQ(cells.current, c.expected) << c.name << " got " << cells.current.x << "," << cells.current.y
                                                 << "," << cells.current.z;
        }
    }
}

TEST(ChoiceCursor, UpAndDownKeepReturningToTheColumnOfTheLastSidewaysMove) {
    const cursor_field_t field = Field({{2, 2, 1}, {1, 3, 1}});
    cursor_cells_t cells{{0, 1, 1}, {0, 1, 1}};
    ASSERT_TRUE(phase::move_cursor(field, cells, 1, true));
    ASSERT_TRUE(phase::move_cursor(field, cells, 1, true));
    EXPECT_EQ(cells.current, (grid_t{2, 1, 1}));
    EXPECT_EQ(cells.remembered.x, 2);
    ASSERT_TRUE(phase::move_cursor(field, cells, 2, false));  // (2, 2) is blocked: its neighbour
    EXPECT_EQ(cells.current, (grid_t{1, 2, 1}));
    ASSERT_TRUE(phase::move_cursor(field, cells, 2, false));  // (1, 3) is blocked: the remembered column
    EXPECT_EQ(cells.current, (grid_t{2, 3, 1}));
}

TEST(ChoiceCursor, FindsAllowedRowsBeyondAndFromTheEdge) {
    const cursor_field_t field = Field({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}});
    EXPECT_FALSE(phase::allowed_cell_beyond(field, {1, 1, 1}, 0));
    EXPECT_TRUE(phase::allowed_cell_beyond(field, {1, 1, 1}, 2));
    EXPECT_EQ(phase::first_allowed_from_edge(field, 1, 1, 2), (grid_t{1, 1, 1}));
    EXPECT_EQ(phase::first_allowed_from_edge(field, 1, 1, 0), (grid_t{1, 3, 1}));
}

TEST(ChoiceCursor, ThePickCacheAnswersAPointInTheSameCellWithOneTest) {
    phase::cell_picker_t picker;
    const field_rects_t rects = {field_rect_t{0, 0, 2, 3}, field_rect_t{0, 0, 3, 2}};
    grid_t under{1, 2, 2};
    auto contains = [&](const grid_t& c) { return c == under; };
    EXPECT_EQ(picker.pick(rects, contains), under);
    EXPECT_EQ(picker.tests, 12 + 4 * 2 + 2);  // side 1 whole, side 2 rows 0 and 1, then (0..1, 2)
    picker.tests = 0;
    EXPECT_EQ(picker.pick(rects, contains), under);
    EXPECT_EQ(picker.tests, 1);
    under = {9, 9, 1};  // off the fields
    EXPECT_EQ(picker.pick(rects, contains), std::nullopt);
}

TEST(ChoiceCursor, TheDiagnosticLineNamesTheSides) {
    EXPECT_EQ(phase::describe_choice({1, 2, 1}, {3, 0, 2}, {}),
              "logical(PC,1,2) visual(En,3,0) hover(Unknown,0,0)");
}

TEST(ChoiceCursor, RecentCellsKeepTheTenLatestOnce) {
    phase::recent_cells().clear();
    for (int32_t i = 0; i < 12; ++i) phase::remember_cell({i, 0, 1});
    phase::remember_cell({5, 0, 1});
    ASSERT_EQ(phase::recent_cells().size(), 10u);
    EXPECT_EQ(phase::recent_cells().front(), (grid_t{5, 0, 1}));
    EXPECT_EQ(phase::recent_cells()[1], (grid_t{11, 0, 1}));
    EXPECT_EQ(phase::recent_cells().back(), (grid_t{2, 0, 1}));
    phase::recent_cells().clear();
}

TEST(ElementLabels, FactorsFollowTheCycleAndZeroShowsNothing) {
    // The first factor three steps on round the cycle, the second two steps on.
    EXPECT_EQ(phase::element_modifier(1, 4, 1.25, 0.5), 1.25);
    EXPECT_EQ(phase::element_modifier(1, 3, 1.25, 0.5), 0.5);
    EXPECT_EQ(phase::element_modifier(4, 2, 1.25, 0.5), 1.25);
    EXPECT_EQ(phase::element_modifier(1, 2, 1.25, 0.5), 0.0);
    EXPECT_EQ(phase::element_modifier(0, 3, 1.25, 0.5), 0.0);
    EXPECT_EQ(phase::element_modifier(1, 0, 1.25, 0.5), 0.0);
    EXPECT_EQ(phase::element_label(1.25), 125);
    EXPECT_EQ(phase::element_label(0.0), std::nullopt);
    EXPECT_EQ(phase::element_label(0.625), 62);  // 62.5 to the even neighbour
}

TEST(ElementLabels, OnlyAttackKindSkillsOfBothSidesLabelTheSidesTheyReach) {
    struct label_case_t {
        uint32_t kind, flags;
        int32_t skill_element, side, unit_element;
        std::optional<int32_t> label;
    };
    // Factors 1.25 (three steps on) and 0.5 (two steps on).
    const label_case_t cases[] = {
        {0x10, 0x300, 1, 1, 4, 125},           // side 1 reached by 0x100
        {0x10, 0x200, 1, 1, 4, std::nullopt},  // side 1 not reached
        {0x10, 0x200, 1, 2, 3, 50},            // the other side by 0x200
        {0x10, 0x200, 1, 2, 2, std::nullopt},  // one step on: no factor
        {0x00, 0x300, 1, 2, 4, std::nullopt},  // not of the attack kind
        {0x10, 0x100, 1, 1, 4, std::nullopt},  // without 0x200 no labels at all
        {0x10, 0x200, 6, 2, 4, std::nullopt},  // no element of the cycle
    };
    for (const label_case_t& c : cases)
        EXPECT_EQ(phase::element_label_value(c.kind, c.flags, c.skill_element, c.side, c.unit_element, 1.25, 0.5),
                  c.label)
            << c.kind << " " << c.flags << " " << c.side << " " << c.unit_element;
}

TEST(SkillMenu, TwoColumnsStartEachSkillGroupOnANewRow) {
    struct layout_case_t {
        std::vector<int32_t> ids;
        std::vector<int32_t> cells;
    };
    const layout_case_t cases[] = {
        {{}, {}},
        {{0x1000101, 0x1000102, 0x1000103}, {0, 1, 2}},
        // The third starts group 2 while the right cell of row 1 is free: a blank.
        {{0x1010101, 0x1010102, 0x1020101, 0x1020102}, {0, 1, 2, 3}},
        {{0x1010101, 0x1020101, 0x1020102}, {0, -1, 1, 2}},
        // A new subgroup (second byte) starts a row too; bit 15 makes subgroup 128.
        {{0x1000101, 0x1000201, 0x1000202}, {0, -1, 1, 2}},
        {{0x1008001, 0x1008102, 0x1000103}, {0, 1, 2}},
        {{0x1000101, 0x1000102, 0x1000103, 0x1010101}, {0, 1, 2, -1, 3}},
    };
    for (const layout_case_t& c : cases) EXPECT_EQ(phase::skill_menu_cells(c.ids), c.cells) << c.ids.size();
}

TEST(TargetChoice, ThePreferredFirstTargetIsTheFirstCellOfHighestPriority) {
    // Preferred side 2: 1000 - x there, 100 - x on side 1.
    EXPECT_EQ(phase::target_priority(true, {2, 0, 2}, 2), 998);
    EXPECT_EQ(phase::target_priority(true, {0, 3, 1}, 2), 100);
    EXPECT_EQ(phase::target_priority(true, {1, 3, 1}, 0), 999);
    EXPECT_EQ(phase::target_priority(false, {0, 0, 2}, 2), 0);
    const std::vector<grid_t> targetable = {{2, 0, 2}, {0, 1, 2}, {0, 0, 2}};
    auto priority = [&](const grid_t& c) {
        const bool may = std::find(targetable.begin(), targetable.end(), c) != targetable.end();
        return phase::target_priority(may, c, 2);
    };
    // 998, 0 (not targetable), 1000, 1000: the first of the two at 1000.
    EXPECT_EQ(phase::preferred_first_target({{2, 0, 2}, {0, 0, 1}, {0, 1, 2}, {0, 0, 2}}, priority),
              (grid_t{0, 1, 2}));
    EXPECT_EQ(phase::preferred_first_target({{0, 0, 1}, {3, 3, 2}}, priority), std::nullopt);
    EXPECT_EQ(phase::preferred_first_target({}, priority), std::nullopt);
}

// ---- the dialogue on a battle

constexpr int32_t kAttack = 0x1000001;
constexpr int32_t kHero = 1;  // agility 20
constexpr int32_t kMage = 2;  // agility 10
constexpr int32_t kFoe = 50;  // agility 4

std::vector<std::string> g_sounds;

class sounds_t : public common::phase::phase_services_t {
public:
    void play_se(const char* name) override { g_sounds.push_back(name); }
    std::shared_ptr<common::phase::menu_widget_t> new_menu() override { return nullptr; }
};

inline bt_race_t InputRace(int32_t id, uint32_t flags, float agility) {
    bt_race_t r{};
    r.id = id;
    r.element = 1;
    const float base[9] = {100000, 20, 10, 8, 6, 5, agility, 3, 3};
    for (int i = 0; i < 9; ++i) r.base[i] = base[i];
    r.flags = flags;
    return r;
}

inline bt_skill_t InputSkill(int32_t id, uint32_t flags) {
    bt_skill_t s{};
    s.id = id;
    s.point_type = id == kAttack ? 1 : 0;
    s.flags = flags;
    return s;
}

// A camp that runs as the process "Camp" above the battle.
class camp_contract_t : public contracts::Camp {
public:
    void ResetCamp() override {}
    bool StartCamp(const std::shared_ptr<void>& unit, int32_t) override {
        if (!unit) return false;
        auto camp = pre_shared_make<rlibtest::bare_core_t>("Camp");
        camp->liveness.push_back(alive);  // the camp runs until it is terminated
        core::process_t::create(camp);
        ++started;
        return true;
    }
    int started = 0;
    std::shared_ptr<int> alive = std::make_shared<int>(1);
};

class CommandInput : public grouptest::GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        using battletest::Table;
        using battletest::WriteData;
        std::vector<bt_race_t> races = {InputRace(kHero, 1, 20), InputRace(kMage, 1, 10), InputRace(kFoe, 0, 4)};
        std::vector<bt_unit_t> units;
        for (const bt_race_t& r : races) {
            bt_unit_t u = grouptest::UnitRecord(r.id, int16_t(r.id == kMage ? 1 : 0), int16_t(r.id == kMage ? 1 : 0));
            u.skills[0] = {kAttack, 0, 1.0f};
            units.push_back(u);
        }
        WriteData("btRace", Table<bt_race_t>(races));
        WriteData("btUnit", Table<bt_unit_t>(units));
        WriteData("btSkill", Table<bt_skill_t>({InputSkill(kAttack, 0x8000), InputSkill(phase::kWaitSkillId, 0x400),
                                                InputSkill(phase::kEscapeSkillId, 0x400 | 0x4000000)}));
        WriteData("btActive", battletest::Tree(R"([[16777217, [], [1]]])"));
        WriteData("btConfig", grouptest::ConfigTree({{8, "5"}}));  // five rows on the party's side
        g_sounds.clear();
        common::phase::install_phase_services(&sounds);
        phase::test_all_skills() = false;
        phase::test_camp_command() = false;
        shell::game_settings().BattleTestWords = 0;
        shell::typed_word_entered(nullptr);
    }
    void TearDown() override {
        // The units and the input go before the battle's tables they read.
        top.reset();
        input.reset();
        hero.reset();
        mage.reset();
        foe.reset();
        contracts::install_camp(nullptr);
        common::phase::install_phase_services(nullptr);
        shell::reset_game_settings();
        phase::test_all_skills() = false;
        phase::test_camp_command() = false;
        DIApplication::Destroy();
        GroupBattleTest::TearDown();
    }

    std::shared_ptr<system_t> Fight() {
        user_dat_t::instance()->set_exist(kHero, true);
        user_dat_t::instance()->set_exist(kMage, true);
        auto b = Battle("[[2, 5], [3, 50, 0, 0, 0, 0]]");
        hero = Of(*b, kHero);
        mage = Of(*b, kMage);
        foe = Of(*b, kFoe);
        return b;
    }
    void Start(system_t& b) {
        top = std::dynamic_pointer_cast<phase::input_top_level_t>(phase::make_input_top_level(b, device::keyboard));
        ASSERT_NE(top, nullptr);
        ASSERT_FALSE(top->stack().empty());
        input = std::dynamic_pointer_cast<command_input_t>(top->stack().back());
        ASSERT_NE(input, nullptr);
    }
    static std::shared_ptr<unit::unit_t> Of(const system_t& b, int32_t race) {
        for (const auto& u : b.units)
            if (u->unit_id == race) return u;
        return nullptr;
    }
    template <class T>
    std::shared_ptr<T> Top() const {
        return top->stack().empty() ? nullptr : std::dynamic_pointer_cast<T>(top->stack().front());
    }
    std::shared_ptr<phase::user_t> UserOf(const std::shared_ptr<unit::unit_t>& u) const {
        auto it = input->actionable->find(calculator::position_of(*u));
        return it == input->actionable->end() ? nullptr : it->second;
    }
    static grid_t Cell(const std::shared_ptr<unit::unit_t>& u) { return calculator::position_of(*u); }
    // One frame of the battle's input tree with the keys down (all others up).
    static void KeyFrame(system_t& b, const std::vector<unsigned>& down) {
        DIApplication& in = *g_DIApplication;
        std::copy(std::begin(in.keys), std::end(in.keys), std::begin(in.prevKeys));
        std::fill(std::begin(in.keys), std::end(in.keys), BYTE(0));
        for (unsigned k : down) in.keys[k] = 0x80;
        inputter::state_t s;
        s.root = &b.input;
        s.input_available = s.on_top = s.running = s.window_active = true;
        s.frame_elapsed = s.elapsed = 1.0 / 60.0;
        b.input.update(s);
    }
    // The unit's command menu, opened from the unit choice.
    std::shared_ptr<common::phase::choice_menu_t> CommandMenuOf(const std::shared_ptr<unit::unit_t>& who) {
        auto choice = Top<phase::choice_point_t>();
        if (!choice) return nullptr;
        inputter::state_t s;
        s.input_available = true;
        input->decide_user(*choice, device::keyboard, s, Cell(who));
        return Top<common::phase::choice_menu_t>();
    }
    // A command of the menu, chosen with the sounds heard before forgotten.
    void Command(common::phase::choice_menu_t& menu, const std::shared_ptr<unit::unit_t>& who, int32_t code) {
        g_sounds.clear();
        inputter::state_t s;
        s.input_available = true;
        input->decide_command(menu, device::keyboard, s, UserOf(who), code);
    }
    // Unit, attack, target: the order of one unit through the three choices.
    void OrderAttack(const std::shared_ptr<unit::unit_t>& who, const std::shared_ptr<unit::unit_t>& target) {
        auto choice = Top<phase::choice_point_t>();
        ASSERT_NE(choice, nullptr);
        auto user = UserOf(who);
        ASSERT_NE(user, nullptr);
        inputter::state_t s;
        s.input_available = true;
        input->decide_user(*choice, device::keyboard, s, Cell(who));
        auto menu = Top<common::phase::choice_menu_t>();
        ASSERT_NE(menu, nullptr);
        s.input_available = true;
        input->decide_command(*menu, device::keyboard, s, user, phase::kCommandAttack);
        auto aim = Top<phase::choice_point_t>();
        ASSERT_NE(aim, nullptr);
        ASSERT_NE(aim, choice);
        s.input_available = true;
        input->decide_target(*aim, device::keyboard, s, user, command_input_t::attack_skill_of(*user),
                             phase::kCommandAttack, Cell(target));
    }

    sounds_t sounds;
    std::shared_ptr<phase::input_top_level_t> top;
    std::shared_ptr<command_input_t> input;
    std::shared_ptr<unit::unit_t> hero, mage, foe;
};

TEST_F(CommandInput, AnOrderGoesFromTheUnitThroughTheCommandToTheTarget) {
    auto b = Fight();
    Start(*b);
    // "choice user" over the two party units, the cursor on the quicker.
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->is_return_point());
    EXPECT_EQ(choice->cursor().current, Cell(hero));
    EXPECT_EQ(choice->allowed_cells(), (std::vector<grid_t>{std::min(Cell(hero), Cell(mage)), std::max(Cell(hero), Cell(mage))}));
    EXPECT_TRUE(g_sounds.empty());

    inputter::state_t s;
    s.input_available = true;
    input->decide_user(*choice, device::keyboard, s, Cell(hero));
    EXPECT_FALSE(s.input_available);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    auto menu = Top<common::phase::choice_menu_t>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(top->stack().size(), 2u) << "the command menu replaces the unit choice";

    s.input_available = true;
    input->decide_command(*menu, device::keyboard, s, UserOf(hero), phase::kCommandAttack);
    auto aim = Top<phase::choice_point_t>();
    ASSERT_NE(aim, nullptr);
    EXPECT_FALSE(aim->is_return_point());
    EXPECT_EQ(aim->cursor().current, Cell(foe)) << "the only unit the attack may target";
    EXPECT_EQ(top->stack().size(), 3u);

    g_sounds.clear();
    s.input_available = true;
    input->decide_target(*aim, device::keyboard, s, UserOf(hero), command_input_t::attack_skill_of(*UserOf(hero)),
                         phase::kCommandAttack, Cell(foe));
    ASSERT_EQ(top->orders.size(), 1u);
    EXPECT_EQ(top->orders[0]->user.lock(), hero);
    EXPECT_EQ(top->orders[0]->aim, Cell(foe));
    EXPECT_EQ(top->orders[0]->replan, 0);
    // Back to the command input, which acknowledges and asks for the mage.
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    auto next = Top<phase::choice_point_t>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(top->stack().size(), 2u);
    EXPECT_EQ(next->cursor().current, Cell(mage));
    EXPECT_EQ(input->actionable->size(), 1u);

    // The last order: the input ends on the next advance step, not at once.
    OrderAttack(mage, foe);
    ASSERT_EQ(top->orders.size(), 2u);
    EXPECT_EQ(top->stack().size(), 1u);
    EXPECT_TRUE(input->is_open());
    EXPECT_EQ(input->finishing, device::keyboard);
}

TEST_F(CommandInput, CancelIsSilentWithoutOrdersAndUndoesTheLastOrderWithThem) {
    auto b = Fight();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    inputter::state_t s;
    s.input_available = true;
    input->cancel_user(*choice, device::keyboard, s);
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_TRUE(s.input_available);
    EXPECT_EQ(Top<phase::choice_point_t>(), choice);

    OrderAttack(hero, foe);
    ASSERT_EQ(top->orders.size(), 1u);
    g_sounds.clear();
    choice = Top<phase::choice_point_t>();
    s.input_available = true;
    input->cancel_user(*choice, device::keyboard, s);
    EXPECT_TRUE(top->orders.empty());
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se002"}));
    EXPECT_FALSE(choice->is_open());
    ASSERT_NE(Top<phase::choice_point_t>(), nullptr);
    EXPECT_EQ(input->actionable->size(), 2u) << "the hero can take an order again";
}

// A choice point registers its description with the battle's developer
// overlay while it lives: the remembered, current and hovered cells.
TEST_F(CommandInput, TheUnitChoiceDescribesItsCellsOnTheDeveloperOverlay) {
    auto b = Fight();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(b->debug);
    auto lines = [&] {
        b->debug->inner().collect_lines();
        return std::vector<std::string>(b->debug->inner().lines.begin(), b->debug->inner().lines.end());
    };
    const grid_t at = Cell(hero);
    const std::string hero_at = "PC," + std::to_string(at.x) + "," + std::to_string(at.y);
    const std::string line = "logical(" + hero_at + ") visual(" + hero_at + ") hover(" + hero_at + ")";
    const std::vector<std::string> shown = lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << testing::PrintToString(shown);
    EXPECT_EQ(choice->describe(), line);
    // Gone with the choice.
    std::weak_ptr<phase::choice_point_t> weak = choice;
    choice.reset();
    OrderAttack(hero, foe);
    ASSERT_TRUE(weak.expired());
    const std::vector<std::string> after = lines();
    EXPECT_EQ(std::find(after.begin(), after.end(), line), after.end()) << testing::PrintToString(after);
}

// What a member shows of the dialogue: raised while the cursor is on it
// (its hover token), chosen while its command is chosen (its selection
// marker), ordered while its order stands (its ordered token).
TEST_F(CommandInput, AMemberShowsTheCursorAndItsStandingOrder) {
    auto b = Fight();
    Start(*b);
    ASSERT_TRUE(hero->faced_indicator() && mage->faced_indicator());
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->cursor().current, Cell(hero));
    EXPECT_TRUE(hero->faced_indicator()->raise_held());
    EXPECT_FALSE(mage->faced_indicator()->raise_held());
    EXPECT_FALSE(hero->faced_indicator()->update_held());

    OrderAttack(hero, foe);
    ASSERT_EQ(top->orders.size(), 1u);
    EXPECT_TRUE(hero->faced_indicator()->update_held()) << "ordered";
    EXPECT_FALSE(mage->faced_indicator()->update_held());
    EXPECT_FALSE(hero->faced_indicator()->raise_held()) << "the cursor went on to the mage";
    EXPECT_TRUE(mage->faced_indicator()->raise_held());

    // Taking the order back takes the ordered look with it.
    inputter::state_t s;
    s.input_available = true;
    input->cancel_user(*Top<phase::choice_point_t>(), device::keyboard, s);
    ASSERT_TRUE(top->orders.empty());
    EXPECT_FALSE(hero->faced_indicator()->update_held());
}

// The first cursor of "choice user" goes to the member of the highest
// priority: agility, 10000 more with the member's priority flag (its
// one-turn flag, which puts it first in the acting order), capped at 30000.
TEST_F(CommandInput, TheFirstCursorGoesToTheMemberWithThePriorityFlag) {
    EXPECT_EQ(phase::user_priority(20.0f, false, 2), (20 + 10000 + 1) * int64_t(32767) - 2);
    EXPECT_EQ(phase::user_priority(10.0f, true, 1), (10 + 20000 + 1) * int64_t(32767) - 1);
    EXPECT_EQ(phase::user_priority(25000.0f, true, 1), (30000 + 1) * int64_t(32767) - 1);
    EXPECT_EQ(phase::user_priority(std::numeric_limits<float>::quiet_NaN(), false, 1), 10001 * int64_t(32767) - 1);
    auto b = Fight();
    mage->turn_flag = true;  // the slower mage guarded last turn
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->cursor().current, Cell(mage));
}

// A member standing below the rows the configuration gives its side (the
// formation puts a party of two in rows 3 and 4 of a grid of three) is on
// the battle's field all the same: the unit choice offers it.
TEST_F(CommandInput, AMemberBelowTheConfiguredRowsCanBeChosen) {
    battletest::WriteData("btConfig", grouptest::ConfigTree());  // three rows on the party's side
    auto b = Fight();
    ASSERT_GE(std::max(Cell(hero).y, Cell(mage).y), 3);
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->allowed_cells(),
              (std::vector<grid_t>{std::min(Cell(hero), Cell(mage)), std::max(Cell(hero), Cell(mage))}));
    EXPECT_EQ(choice->cursor().current, Cell(hero));
}

// A member that stands off the field (its formation column beyond the most
// columns a side's field has) can never be chosen: the unit choice leaves it
// out, with one line, instead of waiting for its order for ever.
TEST_F(CommandInput, AMemberOffTheFieldIsLeftOutOfTheUnitChoice) {
    std::vector<bt_unit_t> units;
    for (int32_t race : {kHero, kMage, kFoe}) {
        bt_unit_t u = grouptest::UnitRecord(race, int16_t(race == kMage ? 300 : 0), int16_t(race == kMage ? 1 : 0));
        u.skills[0] = {kAttack, 0, 1.0f};
        units.push_back(u);
    }
    battletest::WriteData("btUnit", battletest::Table<bt_unit_t>(units));
    auto b = Fight();
    ASSERT_EQ(Cell(mage).x, 300);
    ClearLog();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->allowed_cells(), (std::vector<grid_t>{Cell(hero)}));
    EXPECT_EQ(input->actionable->size(), 1u);
    EXPECT_NE(Log().find("unit 2 is not on the field and cannot take an order; it acts by itself."),
              std::string::npos)
        << Log();
    // The hero's order is the last the player gives.
    OrderAttack(hero, foe);
    EXPECT_EQ(input->finishing, device::keyboard);
}

TEST_F(CommandInput, TheCursorMovesWithTheKeysBetweenTheAllowedCells) {
    auto b = Fight();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->cursor().current, Cell(hero));
    // The party stands in two rows and two columns apart: one step down (or
    // sideways) finds the mage, and a second one comes back round.
    const int32_t direction = Cell(hero).y == Cell(mage).y ? 1 : 2;
    EXPECT_TRUE(choice->key_move(direction, true));
    EXPECT_EQ(choice->cursor().current, Cell(mage));
    EXPECT_TRUE(choice->key_move(direction, true));
    EXPECT_EQ(choice->cursor().current, Cell(hero));
}

TEST_F(CommandInput, AutomaticBattleOrdersEveryUnitInUnitOrder) {
    auto b = Fight();
    b->set_auto(1);
    b->speed = 3.0;
    Start(*b);
    ASSERT_EQ(top->orders.size(), 2u);
    EXPECT_EQ(top->orders[0]->user.lock(), hero);
    EXPECT_EQ(top->orders[1]->user.lock(), mage);
    for (const auto& order : top->orders) {
        EXPECT_EQ(order->skill->id, kAttack);
        EXPECT_EQ(order->replan, 1) << "attacks of the automatic battle aim anew";
        EXPECT_EQ(order->aim, calculator::position_of(*order->user.lock())) << "aimed at the unit's own cell";
    }
    EXPECT_EQ(b->speed, 3.0) << "the automatic battle keeps its speed";
    EXPECT_EQ(top->stack().size(), 1u);
    EXPECT_EQ(input->finishing, device::keyboard);
    EXPECT_FALSE(b->auto_controller.expired());
}

TEST_F(CommandInput, AutomaticEscapeInABattleThatForbidsEscapeGivesNoOrdersAndStops) {
    auto b = Fight();
    b->encounter.escape_allowed = false;
    b->set_auto(2);
    b->speed = 3.0;
    Start(*b);
    EXPECT_TRUE(top->orders.empty());
    EXPECT_TRUE(b->auto_controller.expired());
    EXPECT_EQ(b->speed, 1.0);
    EXPECT_NE(Top<phase::choice_point_t>(), nullptr);
}

TEST_F(CommandInput, AutomaticEscapeOrdersTheEscapeForEveryUnit) {
    auto b = Fight();
    b->set_auto(2);
    Start(*b);
    ASSERT_EQ(top->orders.size(), 2u);
    for (const auto& order : top->orders) {
        EXPECT_EQ(order->skill->id, phase::kEscapeSkillId);
        EXPECT_EQ(order->replan, 0);
    }
    EXPECT_TRUE(b->auto_controller.expired());
}

TEST_F(CommandInput, EscapeInABattleThatForbidsItRefusesWithANotice) {
    auto b = Fight();
    b->encounter.escape_allowed = false;
    Start(*b);
    auto menu = CommandMenuOf(hero);
    ASSERT_NE(menu, nullptr);
    Command(*menu, hero, phase::kCommandEscape);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003"}));
    EXPECT_NE(Top<common::phase::show_modal_message_t>(), nullptr);
    EXPECT_TRUE(menu->is_open());
    EXPECT_TRUE(top->orders.empty());
}

TEST_F(CommandInput, AnEscapeSkillIsOrderedAtOnceWithoutATargetChoice) {
    auto b = Fight();
    Start(*b);
    auto menu = CommandMenuOf(hero);
    ASSERT_NE(menu, nullptr);
    Command(*menu, hero, phase::kCommandEscape);
    ASSERT_EQ(top->orders.size(), 1u);
    EXPECT_EQ(top->orders[0]->skill->id, phase::kEscapeSkillId);
    EXPECT_FALSE(menu->is_open());
    auto next = Top<phase::choice_point_t>();
    ASSERT_NE(next, nullptr) << "the next unit's choice opens";
    EXPECT_EQ(next->cursor().current, Cell(mage));
}

TEST_F(CommandInput, NoActionableUnitAndNoOrderShowsTheNotice) {
    auto b = Fight();
    hero->change_hp(0.0f);
    mage->change_hp(0.0f);
    Start(*b);
    EXPECT_NE(Top<common::phase::show_modal_message_t>(), nullptr);
    EXPECT_TRUE(top->orders.empty());
}

TEST_F(CommandInput, TestWordsNeedTheSettingAndTheApplicationKey) {
    auto b = Fight();
    Start(*b);
    g_DIApplication->keys[0xDD] = 0x80;
    auto type = [](const char* word) {
        for (const char* c = word; *c; ++c) shell::typed_word_append(*c);
    };
    inputter::state_t s;
    s.input_available = true;
    type("omni");
    input->input(s);
    EXPECT_FALSE(phase::test_all_skills()) << "off by default";
    EXPECT_TRUE(g_sounds.empty());

    shell::game_settings().BattleTestWords = 1;
    shell::typed_word_entered(nullptr);
    type("omni");
    input->input(s);
    EXPECT_TRUE(phase::test_all_skills());
    EXPECT_TRUE(s.input_available) << "the word does not consume the input";
    type("info");
    input->input(s);
    EXPECT_TRUE(phase::test_camp_command());
    type("omni");
    input->input(s);
    EXPECT_FALSE(phase::test_all_skills());
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001", "se001", "se002"}));

    // Without the application key nothing is read.
    g_DIApplication->keys[0xDD] = 0;
    type("info");
    input->input(s);
    EXPECT_TRUE(phase::test_camp_command());

    // "esc" where escape is forbidden only refuses.
    g_DIApplication->keys[0xDD] = 0x80;
    b->encounter.escape_allowed = false;
    g_sounds.clear();
    shell::typed_word_entered(nullptr);
    type("esc");
    input->input(s);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003"}));
    EXPECT_EQ(b->result_, core::core_t::kNoResult);

    // "lose" stores the result and ends the input.
    s.input_available = true;
    type("lose");
    input->input(s);
    EXPECT_EQ(b->result_, -1);
    EXPECT_FALSE(input->is_open());
}

TEST_F(CommandInput, ACampThatCannotStartRefusesAndLeavesTheCommandMenu) {
    auto b = Fight();
    phase::test_camp_command() = true;
    Start(*b);
    auto menu = CommandMenuOf(hero);
    ASSERT_NE(menu, nullptr);
    Command(*menu, hero, phase::kCommandCamp);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003"}));
    EXPECT_EQ(Top<common::phase::choice_menu_t>(), menu);
    EXPECT_EQ(port::current_camp(), nullptr);
}

TEST_F(CommandInput, TheCampRunsAboveTheBattleAndReturnsToTheSameCommandMenu) {
    camp_contract_t camp;
    contracts::install_camp(&camp);
    auto b = Fight();
    core::process_t::create(b);
    phase::test_camp_command() = true;
    Start(*b);
    auto menu = CommandMenuOf(hero);
    ASSERT_NE(menu, nullptr);
    Command(*menu, hero, phase::kCommandCamp);
    EXPECT_EQ(camp.started, 1);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    auto excursion = Top<phase::camp_t>();
    ASSERT_NE(excursion, nullptr);
    EXPECT_EQ(excursion->user, UserOf(hero));

    // While the camp is above, an advance step does nothing.
    inputter::state_t step;
    step.on_top = true;
    step.running = true;
    excursion->advance(step);
    EXPECT_TRUE(excursion->is_open());
    EXPECT_FALSE(b->is_top());

    // The camp leaves: the next step refreshes and returns to the same menu.
    port::current_camp()->terminate();
    ASSERT_TRUE(b->is_top());
    excursion->advance(step);
    EXPECT_FALSE(excursion->is_open());
    EXPECT_EQ(Top<common::phase::choice_menu_t>(), menu);
    EXPECT_EQ(input->command_code, phase::kCommandCamp);
    b->terminate();
}

// The keys a player presses, through the battle's input tree: the direction
// key moves the cursor (only after it was up once), Return takes the unit,
// Escape without orders does nothing.
TEST_F(CommandInput, KeysThroughTheInputTreeMoveTheCursorAndChooseTheUnit) {
    auto b = Fight();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    auto frame = [&](const std::vector<unsigned>& down) { KeyFrame(*b, down); };
    constexpr unsigned kDown = 0xD0, kReturn = 0x1C, kEscape = 0x01;
    frame({});
    frame({kEscape});
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_EQ(Top<phase::choice_point_t>(), choice);
    frame({});
    frame({kDown});
    EXPECT_EQ(choice->cursor().current, Cell(mage));
    frame({});
    frame({kReturn});
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    EXPECT_NE(Top<common::phase::choice_menu_t>(), nullptr);
    EXPECT_FALSE(choice->is_open());
    EXPECT_EQ(phase::recent_cells().front(), Cell(mage));
}

// The confirmation the automatic-battle request opens: id 0 refuses, a yes
// starts the automatic battle, whose orders the command input then gives.
TEST_F(CommandInput, AConfirmedAutomaticBattleGivesEveryOrderAtOnce) {
    auto b = Fight();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    inputter::state_t s;
    s.input_available = true;
    input->request_auto(*choice, device::keyboard, s, 0);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003"}));
    EXPECT_TRUE(s.input_available);
    EXPECT_EQ(Top<phase::choice_point_t>(), choice);

    g_sounds.clear();
    input->request_auto(*choice, device::keyboard, s, 1);
    EXPECT_FALSE(s.input_available);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    auto confirm = Top<common::phase::choice_menu_t>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(choice->is_open()) << "the confirmation replaces the unit choice";
    EXPECT_TRUE(top->orders.empty());

    s.input_available = true;
    input->confirm_auto(*confirm, device::keyboard, s, 1);
    EXPECT_FALSE(b->auto_controller.expired());
    ASSERT_EQ(top->orders.size(), 2u);
    EXPECT_EQ(top->stack().size(), 1u);
    EXPECT_EQ(input->finishing, device::keyboard);
}

// Where the battle allows automatic input, Up past the top-most unit puts the
// focus on the automatic-battle buttons; Right goes to the escape button only
// where escape is allowed; Down comes back to the units; Return on a button
// asks for the confirmation.
TEST_F(CommandInput, TheAutomaticBattleButtonsTakeTheFocusAboveTheUnits) {
    auto b = Fight();
    b->encounter.continue_allowed = true;
    b->encounter.escape_allowed = false;
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(choice->has_buttons());
    ASSERT_EQ(choice->cursor().current, Cell(hero));  // the top-most unit
    auto frame = [&](const std::vector<unsigned>& down) { KeyFrame(*b, down); };
    constexpr unsigned kUp = 0xC8, kDown = 0xD0, kRight = 0xCD, kReturn = 0x1C;
    frame({});
    frame({kUp});
    EXPECT_EQ(choice->focused_button(), 0);
    EXPECT_FALSE(choice->cursor_marker()) << "no cell is marked while a button has the focus";
    frame({});
    frame({kRight});
    EXPECT_EQ(choice->focused_button(), 0) << "the escape button is out of use";
    frame({});
    frame({kDown});
    EXPECT_EQ(choice->focused_button(), -1);
    EXPECT_EQ(choice->cursor().current, Cell(hero));
    EXPECT_TRUE(choice->cursor_marker());
    frame({});
    frame({kUp});
    frame({});
    frame({kReturn});
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    EXPECT_NE(Top<common::phase::choice_menu_t>(), nullptr) << "the confirmation of the automatic battle";
    EXPECT_FALSE(choice->is_open());
}

TEST_F(CommandInput, WithoutAutomaticInputThereAreNoButtons) {
    auto b = Fight();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->has_buttons());
    EXPECT_FALSE(choice->key_move(0, false)) << "no row above the hero; a repeat does not wrap";
}

TEST_F(CommandInput, TheInputShowsTheOrderBarAndFlashesReachableCellsWhenTheGroupAsks) {
    auto b = Fight();
    b->encounter.choice_point_option = true;
    Start(*b);
    // The bar shows one face per acting unit, party and enemy.
    ASSERT_TRUE(top->order_bar);
    EXPECT_EQ(top->order_bar->faces.size(), 3u);
    EXPECT_FLOAT_EQ(top->order_bar->background->value, 3 * 54.0f);
    // The unit choice flashes its two reachable cells in the first advanced frame.
    inputter::state_t s;
    s.running = true;
    s.elapsed = s.frame_elapsed = 1.0 / 60.0;
    b->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    size_t flashes = 0;
    for (const auto& owned : b->owned)
        if (auto f = std::dynamic_pointer_cast<battle::Interface::flash_panel_t>(owned)) {
            ++flashes;
            EXPECT_EQ(f->drawers.size(), 2u);
        }
    EXPECT_EQ(flashes, 1u);
}

// A pointer over a field seen from straight above: the screen point (x, y)
// lies over the ground point ((x - 512) / 10, (y - 288) / 10); no warp.
class overhead_pointer_t : public phase::field_pointer_t {
public:
    std::optional<std::pair<float, float>> ground_point(float x, float y) override {
        return std::make_pair((x - 512.0f) / 10.0f + camera_x, (y - 288.0f) / 10.0f + camera_z);
    }
    // A camera move: the ground under every screen point shifts by this much.
    float camera_x = 0.0f, camera_z = 0.0f;
    std::optional<std::pair<float, float>> warp_to(system_t&, const grid_t&) override { return std::nullopt; }
    // Seen from the camera's goal as from the camera now; the cells listed
    // here show outside the viewport.
    std::optional<phase::goal_view_t> goal_view(system_t&, const grid_t& cell) override {
        const grid_rect_t r = grid_rect(to_position(cell));
        phase::goal_view_t v;
        v.x = 512.0f + (r.x - camera_x) * 10.0f;
        v.y = 288.0f + (r.z - camera_z) * 10.0f;
        v.inside = std::find(off_screen.begin(), off_screen.end(), cell) == off_screen.end();
        return v;
    }
    std::vector<grid_t> off_screen;
    // The glide: where the pointer was sent, and whether it is still on its way.
    bool glide_to(float x, float y) override {
        glides.emplace_back(x, y);
        return true;
    }
    bool gliding() override { return still_gliding; }
    std::vector<std::pair<float, float>> glides;
    bool still_gliding = false;
};

int g_pointer_x = 0, g_pointer_y = 0;
bool TestPointer(int* x, int* y) {
    *x = g_pointer_x;
    *y = g_pointer_y;
    return true;
}

class ChoicePointer : public CommandInput {
protected:
    void SetUp() override {
        CommandInput::SetUp();
        saved_view = shell::shell_state().view_rect;
        shell::shell_state().view_rect = {0, 0, 1024, 576};
        inputter::set_pointer_source(TestPointer);
        phase::install_choice_pointer(&pointer);
        // The pointer stays where the test puts it unless a test asks for the glide.
        shell::game_settings().CursorAutoMove = 0;
    }
    void TearDown() override {
        phase::install_choice_pointer(&phase::field_pointer());
        inputter::set_pointer_source(nullptr);
        shell::shell_state().view_rect = saved_view;
        CommandInput::TearDown();
    }
    static void Point(int x, int y) { g_pointer_x = x, g_pointer_y = y; }
    // A side-1 cell's centre lies at ground (-14 + 4x, -4 + 2y), shown at
    // (512 + 10 gx, 288 + 10 gz); the pointer goes a pixel or two off it.
    static void Point(const grid_t& side1_cell, int aside) {
        Point(512 + (-14 + 4 * side1_cell.x) * 10 + 1 + aside, 288 + (-4 + 2 * side1_cell.y) * 10 + 1);
    }
    // One frame with the left button pressed anew, or released.
    static void MouseFrame(system_t& b, bool down) {
        DIApplication& in = *g_DIApplication;
        in.prevMouseState = in.mouseState;
        in.mouseState.rgbButtons[0] = down ? 0x80 : 0;
        KeyFrame(b, {});
    }

    overhead_pointer_t pointer;
    win::RECT saved_view{};
};

TEST_F(ChoicePointer, TheGroundPointFindsItsCellOnEitherSideInsideTheBattleArea) {
    auto b = Fight();
    // Side 1: columns at x -14, -10, -6 (4 wide), rows at z -4 .. 4 (2 deep);
    // side 2: columns at x 6 .. 14 and rows at z -4 .. 4, each 2 by 2. The
    // cells that count are those of the battle's areas: the party stands in
    // columns 0 and 1, the foe in column 0 of its side; the rows are the
    // configured five of each side.
    struct pick_case_t {
        float x, z;
        std::vector<grid_t> cells;
    };
    const pick_case_t cases[] = {
        {-14.0f, -4.0f, {{0, 0, 1}}},  {-10.5f, -1.7f, {{1, 1, 1}}}, {-10.2f, 3.6f, {{1, 4, 1}}},
        {-6.2f, 3.6f, {}},             {6.4f, 0.6f, {{0, 2, 2}}},    {5.9f, -3.5f, {{0, 0, 2}}},
        {9.4f, 0.6f, {}},              {13.9f, -3.5f, {}},           {0.0f, 0.0f, {}},
        {-14.0f, 6.5f, {}},
    };
    for (const pick_case_t& c : cases) {
        const float x = 512.0f + c.x * 10.0f, y = 288.0f + c.z * 10.0f;
        EXPECT_EQ(pointer.pick(*b, x, y, phase::unit_pick_t::none), c.cells) << c.x << " " << c.z;
    }
    // A second point in the cell found last needs one rectangle test.
    ASSERT_EQ(pointer.pick(*b, 512.0f - 140.0f, 288.0f - 40.0f, phase::unit_pick_t::none), (std::vector<grid_t>{{0, 0, 1}}));
    pointer.picker.tests = 0;
    EXPECT_EQ(pointer.pick(*b, 512.0f - 135.0f, 288.0f - 45.0f, phase::unit_pick_t::none), (std::vector<grid_t>{{0, 0, 1}}));
    EXPECT_EQ(pointer.picker.tests, 1);
}

TEST_F(ChoicePointer, TheCursorFollowsThePointerAndAClickDecidesOnlyTheCellUnderIt) {
    auto b = Fight();
    Point(Cell(hero), 0);
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->cursor().current, Cell(hero));
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero)) << "a resting pointer moves nothing";

    Point(Cell(mage), 0);
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(mage));
    EXPECT_EQ(choice->hovered(), Cell(mage));
    EXPECT_EQ(choice->cursor().remembered, Cell(mage));

    // The keys take the cursor back to the hero; a click over the mage then
    // decides nothing.
    const int32_t direction = Cell(hero).y == Cell(mage).y ? 1 : (Cell(hero).y < Cell(mage).y ? 0 : 2);
    ASSERT_TRUE(choice->key_move(direction, true));
    ASSERT_EQ(choice->cursor().current, Cell(hero));
    g_sounds.clear();
    MouseFrame(*b, true);
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_EQ(Top<phase::choice_point_t>(), choice);
    MouseFrame(*b, false);

    // Over the mage again (a pixel aside), and a click: the mage's command menu.
    Point(Cell(mage), 1);
    KeyFrame(*b, {});
    ASSERT_EQ(choice->cursor().current, Cell(mage));
    MouseFrame(*b, true);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    EXPECT_NE(Top<common::phase::choice_menu_t>(), nullptr);
    EXPECT_FALSE(choice->is_open());
}

TEST_F(ChoicePointer, APointerOffTheFieldLeavesTheCursorAndAnUnallowedCellOnlyHovers) {
    auto b = Fight();
    Point(Cell(hero), 0);
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(Cell(hero), (grid_t{1, 0, 1}));
    ASSERT_NE(Cell(mage), (grid_t{1, 0, 1}));
    Point(512, 288);  // (0, 0): between the fields
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero));
    Point(452, 248);  // (-5.95, -3.95): side 1 (2, 0), a column beyond the party's
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero));
    EXPECT_EQ(choice->hovered(), Cell(hero));
    Point(grid_t{1, 0, 1}, 0);  // side 1 (1, 0), where no unit waits for an order
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero));
    EXPECT_EQ(choice->hovered(), (grid_t{1, 0, 1}));
}

TEST_F(CommandInput, APreviewIsSharedAndTheLastHolderRestoresThePlainOrder) {
    auto b = Fight();
    Start(*b);
    auto user = UserOf(mage);
    ASSERT_NE(user, nullptr);
    phase::token_list_t first, second;
    input->preview(user, command_input_t::fixed_skill(phase::kWaitSkillId), phase::kCommandWait, nullptr, first);
    const grid_t aim = Cell(foe);
    input->preview(user, command_input_t::attack_skill_of(*user), phase::kCommandAttack, &aim, second);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0], second[0]) << "one preview while any list holds it";
    EXPECT_TRUE(top->orders.empty()) << "a preview gives no order";
    first.clear();
    second.clear();
    EXPECT_EQ(top->order_bar->faces.size(), 3u);
    phase::token_list_t third;
    input->preview(user, command_input_t::fixed_skill(phase::kWaitSkillId), phase::kCommandWait, nullptr, third);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NE(third[0], nullptr);
}

TEST_F(CommandInput, TheMagicMenuLaysItsSkillsInTwoColumnsAndTheSkillsMenuInOne) {
    auto b = Fight();
    Start(*b);
    auto user = UserOf(hero);
    ASSERT_NE(user, nullptr);
    auto commands = CommandMenuOf(hero);
    ASSERT_NE(commands, nullptr);
    const std::vector<ronsel::skill_t> list = {command_input_t::fixed_skill(0x1010101),
                                               command_input_t::fixed_skill(0x1020101),
                                               command_input_t::fixed_skill(0x1020102)};
    const std::weak_ptr<common::phase::phase_t> below = std::static_pointer_cast<common::phase::phase_t>(commands);
    auto magics = std::dynamic_pointer_cast<common::phase::choice_menu_t>(
        input->open_skill_menu(device::keyboard, user, list, phase::kCommandMagics, below, nullptr));
    ASSERT_NE(magics, nullptr);
    EXPECT_EQ(magics->columns(), 2);
    // Row 1: the first skill and a blank; row 2: the second group's two.
    ASSERT_EQ(magics->items().size(), 4u);
    EXPECT_NE(magics->items()[0].value, nullptr);
    EXPECT_EQ(magics->items()[1].value, nullptr);
    EXPECT_NE(magics->items()[2].value, nullptr);
    EXPECT_NE(magics->items()[3].value, nullptr);
    magics->close(device::keyboard);

    auto skills = std::dynamic_pointer_cast<common::phase::choice_menu_t>(
        input->open_skill_menu(device::keyboard, user, list, phase::kCommandSkills, below, nullptr));
    ASSERT_NE(skills, nullptr);
    EXPECT_EQ(skills->columns(), 1);
    EXPECT_EQ(skills->items().size(), 3u);
}

TEST_F(ChoicePointer, BeforeTheFirstKeyMoveACameraMoveUnderTheRestingPointerMovesTheCursor) {
    auto b = Fight();
    Point(Cell(hero), 0);
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->cursor().current, Cell(hero));
    // The field slides so that the mage's cell lies under the resting pointer.
    pointer.camera_x = float(4 * (Cell(mage).x - Cell(hero).x));
    pointer.camera_z = float(2 * (Cell(mage).y - Cell(hero).y));
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(mage));
    // After a key move the camera may move under the pointer freely.
    const int32_t direction = Cell(hero).y == Cell(mage).y ? 3 : (Cell(hero).y < Cell(mage).y ? 0 : 2);
    ASSERT_TRUE(choice->key_move(direction, true));
    ASSERT_EQ(choice->cursor().current, Cell(hero));
    pointer.camera_x = pointer.camera_z = 0.0f;
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero));
    pointer.camera_x = float(4 * (Cell(mage).x - Cell(hero).x));
    pointer.camera_z = float(2 * (Cell(mage).y - Cell(hero).y));
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero));
}

TEST_F(ChoicePointer, ThePointerOnTheAutomaticBattleButtonFocusesItAndAClickAsksForTheConfirmation) {
    auto b = Fight();
    b->encounter.continue_allowed = true;
    b->encounter.escape_allowed = false;
    Point(Cell(hero), 0);
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(choice->has_buttons());
    // Where the two buttons were drawn.
    for (int32_t i = 0; i < 2; ++i) {
        auto* images = dynamic_cast<images_button_t*>(choice->button(i).get());
        ASSERT_NE(images, nullptr);
        images->image->inside_left = 780.0f + 50.0f * float(i);
        images->image->inside_right = 820.0f + 50.0f * float(i);
        images->image->inside_top = 70.0f;
        images->image->inside_bottom = 110.0f;
    }
    Point(850, 90);  // on the escape button, out of use here
    KeyFrame(*b, {});
    EXPECT_EQ(choice->focused_button(), -1);
    Point(800, 90);  // on the automatic-battle button
    KeyFrame(*b, {});
    EXPECT_EQ(choice->focused_button(), 0);
    EXPECT_TRUE(choice->button(0)->hovered);
    EXPECT_EQ(choice->cursor().current, Cell(hero)) << "the cursor stays where it was";
    g_sounds.clear();
    MouseFrame(*b, true);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    EXPECT_NE(Top<common::phase::choice_menu_t>(), nullptr) << "the confirmation of the automatic battle";
    EXPECT_FALSE(choice->is_open());
}

TEST_F(CommandInput, TheChoicesPaintTheirCellsTheCursorAndTheChosenUnitsCell) {
    using battle::Interface::grid_drawer_t;
    using battle::Interface::panel_handle_t;
    using panel_set_t = std::array<std::shared_ptr<void>, 3>;
    auto b = Fight();
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    // The unit choice paints the cells of the units that may take an order.
    auto range = std::static_pointer_cast<panel_handle_t::element_type>(choice->range_marker());
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first->priority, int32_t(0x80000002u));
    EXPECT_EQ(range->first->image, 1001);
    EXPECT_EQ(range->first->colour, 0xFFFFFFFFu);
    EXPECT_EQ(range->first->alpha, 0.4f);
    const grid_t a = std::min(Cell(hero), Cell(mage)), z = std::max(Cell(hero), Cell(mage));
    ASSERT_EQ(range->first->cells.size(), 2u);
    EXPECT_EQ(range->first->cells[0], (grid_cell_t{a.x, a.y, a.z}));
    EXPECT_EQ(range->first->cells[1], (grid_cell_t{z.x, z.y, z.z}));
    // Its cursor: the cell alone, drawn directly in the cursor's two layers.
    auto cursor = std::static_pointer_cast<panel_set_t>(choice->cursor_marker());
    ASSERT_TRUE(cursor);
    EXPECT_FALSE((*cursor)[0]);
    EXPECT_EQ(std::static_pointer_cast<grid_drawer_t>((*cursor)[1])->drawer::node_t::priority(),
              int32_t(0x80000010u));
    EXPECT_EQ(std::static_pointer_cast<grid_drawer_t>((*cursor)[2])->drawer::node_t::priority(), 3);
    // A move makes a new mark and lets the old one go.
    std::weak_ptr<void> old_cursor = choice->cursor_marker();
    cursor.reset();
    const int32_t direction = Cell(hero).y == Cell(mage).y ? 1 : 2;
    ASSERT_TRUE(choice->key_move(direction, true));
    EXPECT_TRUE(old_cursor.expired());
    EXPECT_TRUE(choice->cursor_marker());
    ASSERT_TRUE(choice->key_move(direction, true));

    // The chosen unit's cell in half-transparent yellow on layer 0.
    auto menu = CommandMenuOf(hero);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(choice->range_marker()) << "the unit choice is no longer active";
    EXPECT_FALSE(choice->cursor_marker());
    // The marks: the unit's own highlight, then its cell.
    ASSERT_EQ(UserOf(hero)->marks.size(), 2u);
    auto own = std::static_pointer_cast<panel_handle_t::element_type>(UserOf(hero)->marks.back());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->first->image, 1002);
    EXPECT_EQ(own->first->colour, 0x80FFFF40u);
    EXPECT_EQ(own->first->priority, int32_t(0x80000003u));
    EXPECT_EQ(own->first->cells, (std::vector<grid_cell_t>{{Cell(hero).x, Cell(hero).y, Cell(hero).z}}));

    // The target choice: the attack reaches the foe alone; its area (one cell)
    // in the cursor colour with the target cell over it in white.
    Command(*menu, hero, phase::kCommandAttack);
    auto aim = Top<phase::choice_point_t>();
    ASSERT_NE(aim, nullptr);
    range = std::static_pointer_cast<panel_handle_t::element_type>(aim->range_marker());
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first->cells, (std::vector<grid_cell_t>{{Cell(foe).x, Cell(foe).y, Cell(foe).z}}));
    auto target = std::static_pointer_cast<panel_set_t>(aim->cursor_marker());
    ASSERT_TRUE(target);
    auto area = std::static_pointer_cast<panel_handle_t::element_type>((*target)[0]);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->first->colour, 0xFFFF0000u);
    EXPECT_EQ(area->first->priority, int32_t(0x8000000Fu));
    EXPECT_EQ(area->first->cells, (std::vector<grid_cell_t>{{Cell(foe).x, Cell(foe).y, Cell(foe).z}}));
    EXPECT_EQ(std::static_pointer_cast<grid_drawer_t>((*target)[1])->drawer::node_t::priority(),
              int32_t(0x8000000Eu));
    EXPECT_EQ(std::static_pointer_cast<grid_drawer_t>((*target)[2])->drawer::node_t::priority(), 2);
}

TEST_F(ChoicePointer, TheFirstCursorGoesToACellOnScreenAndNearestThePointer) {
    auto b = Fight();
    // The quicker hero would come first, but the camera's goal leaves its cell off screen.
    pointer.off_screen = {Cell(hero)};
    Point(Cell(hero), 0);
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->cursor().current, Cell(mage));
    pointer.off_screen.clear();
    EXPECT_TRUE(pointer.glides.empty()) << "no glide without the automatic pointer movement";

    // Every cell of the party's side alike: the cursor starts under the pointer.
    struct near_case_t {
        grid_t under;
    };
    const near_case_t cases[] = {{{1, 2, 1}}, {{0, 1, 1}}, {{1, 4, 1}}};
    for (const near_case_t& c : cases) {
        Point(c.under, 0);
        KeyFrame(*b, {});  // the input tree takes the pointer's new place
        phase::choice_point_params_t p(calculator::make_selectable(1), nullptr, 0xffff0000u, 0xa000ffffu, grid_t{},
                                       false);
        auto alike = pre_shared_make<phase::choice_point_t>(top, device::mouse, "choice target", std::move(p), false);
        ASSERT_NE(alike, nullptr);
        EXPECT_EQ(alike->cursor().current, c.under) << c.under.x << "," << c.under.y;
        alike->close(device::mouse);
    }
}

TEST_F(ChoicePointer, TheProgramsPointerSeesACellFromTheCamerasGoalNotFromTheCameraNow) {
    auto b = Fight();
    ASSERT_TRUE(b->field.current.info);
    articulated::CCapturedTransforms& t = renderer::captured_transforms();
    const articulated::CCapturedTransforms saved = t;
    t.viewport = win::D3DVIEWPORT9{0, 0, 1024, 576, 0.0f, 1.0f};
    win::D3DXMatrixIdentity(&t.world);
    win::D3DXMatrixPerspectiveFovLH(&t.projection, 0.3f, 1024.0f / 576.0f, 0.1f, 1000.0f);
    // The goal looks down on the hero's cell (the field's offset taken off,
    // since the view adds it); the camera itself stays where it is.
    const grid_rect_t r = grid_rect(to_position(Cell(hero)));
    const contracts::FieldView view = b->field.current.info->view();
    b->field.current.target = {r.x - view.offset[0], -view.offset[1], r.z - view.offset[2], 0.0f, 1.0f, 20.0f};
    const auto own = phase::field_pointer().goal_view(*b, Cell(hero));
    ASSERT_TRUE(own);
    EXPECT_NEAR(own->x, 512.0f, 0.01f);
    EXPECT_NEAR(own->y, 288.0f, 0.01f);
    EXPECT_TRUE(own->inside);
    // The foe's cell lies twelve or more to the side: outside a view 0.3 high at 20.
    const auto far = phase::field_pointer().goal_view(*b, Cell(foe));
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->inside);
    t = saved;

    // The glide goes through the shell's automatic pointer movement, to the
    // nearest whole pixel, and only while that is switched on.
    EXPECT_FALSE(phase::field_pointer().glide_to(100.4f, 200.6f));
    shell::game_settings().CursorAutoMove = 1;
    EXPECT_TRUE(phase::field_pointer().glide_to(100.4f, 200.6f));
    EXPECT_EQ(shell::cursor_debug_state().target.x, 100);
    EXPECT_EQ(shell::cursor_debug_state().target.y, 201);
    EXPECT_TRUE(phase::field_pointer().gliding());
    shell::set_cursor_move_target(-1, -1);
    EXPECT_FALSE(phase::field_pointer().gliding());
}

TEST_F(ChoicePointer, ARestrictedChoiceStartsOnAnAllowedCellEvenOffScreen) {
    auto b = Fight();
    Start(*b);
    auto menu = CommandMenuOf(hero);
    ASSERT_NE(menu, nullptr);
    // The foe's cell, the only one the attack may take, lies off screen; the
    // empty cells beside it show, but the cursor could never come back to them.
    pointer.off_screen = {Cell(foe)};
    Command(*menu, hero, phase::kCommandAttack);
    auto aim = Top<phase::choice_point_t>();
    ASSERT_NE(aim, nullptr);
    ASSERT_EQ(aim->allowed_cells(), (std::vector<grid_t>{Cell(foe)}));
    EXPECT_EQ(aim->cursor().current, Cell(foe));
}

TEST_F(ChoicePointer, WithTheAutomaticMovementThePointerGlidesToTheFirstCellAndIsNotFollowedMeanwhile) {
    shell::game_settings().CursorAutoMove = 1;
    auto b = Fight();
    Point(512, 288);  // between the fields
    Start(*b);
    auto choice = Top<phase::choice_point_t>();
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->cursor().current, Cell(hero));
    // The hero's cell centre lies at ground (-14 + 4x, -4 + 2y), shown 10 to a unit from (512, 288).
    const grid_t h = Cell(hero);
    ASSERT_EQ(pointer.glides.size(), 1u);
    EXPECT_EQ(pointer.glides[0], (std::pair<float, float>{512.0f + 10.0f * float(-14 + 4 * h.x),
                                                          288.0f + 10.0f * float(-4 + 2 * h.y)}));
    // A quarter of a second of frames (1/60 each): the pointer's moves are not followed.
    Point(Cell(mage), 0);
    for (int frame = 0; frame < 15; ++frame) KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero));
    Point(Cell(mage), 1);
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(mage));
    // While the glide is under way nothing follows either.
    pointer.still_gliding = true;
    Point(Cell(hero), 0);
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(mage));
    pointer.still_gliding = false;
    Point(Cell(hero), 1);
    KeyFrame(*b, {});
    EXPECT_EQ(choice->cursor().current, Cell(hero));
}

// ---- the first cursor cell, the skill window and the skill's information

TEST(ChoiceStart, TheFirstCellWeighsPriorityScreenAndPointer) {
    using phase::goal_view_t;
    using phase::start_candidate_t;
    const grid_t a{0, 0, 1}, b{1, 0, 1}, c{2, 0, 1};
    auto at = [](float x, float y, bool inside) { return std::optional<goal_view_t>(goal_view_t{x, y, inside}); };
    using pointer_t = std::optional<std::pair<float, float>>;
    struct start_case_t {
        const char* name;
        std::vector<start_candidate_t> candidates;
        pointer_t pointer;
        std::optional<grid_t> expected;
    };
    const start_case_t cases[] = {
        {"no candidates", {}, pointer_t({10.0f, 10.0f}), std::nullopt},
        {"the higher priority on screen",
         {{a, 10, at(100, 100, true)}, {b, 20, at(900, 100, true)}},
         pointer_t({100.0f, 100.0f}),
         b},
        // 0 + 2^31 - 1 on screen beats 1,000,000 off it.
        {"the on-screen bonus",
         {{a, 1000000, at(-50, 100, false)}, {b, 0, at(400, 300, true)}},
         std::nullopt,
         b},
        {"no view gives no bonus", {{a, 5, std::nullopt}, {b, 4, at(10, 10, true)}}, std::nullopt, b},
        // 2^31 - 1 + 0 against 2^31 - 1 off screen: the bonus exactly equals that weight.
        {"a weight of 2^31 - 1 off screen ties with 0 on it, nearest wins",
         {{a, 2147483647, at(2000, 0, false)}, {b, 0, at(300, 0, true)}},
         pointer_t({1900.0f, 0.0f}),
         a},
        // Equal weights, both on screen: a is 180 from the pointer, b 20 (and 10 down).
        {"equal weights, the one nearest the pointer",
         {{a, 5, at(100, 100, true)}, {b, 5, at(300, 100, true)}, {c, 4, at(280, 90, true)}},
         pointer_t({280.0f, 90.0f}),
         b},
        {"equal weights without a pointer, the first",
         {{a, 5, at(100, 100, true)}, {b, 5, at(300, 100, true)}},
         std::nullopt,
         a},
        // (3, 4) and (4, 3) from the pointer: both 5 away.
        {"equal weights at equal distance, the first",
         {{a, 7, at(13, 14, true)}, {b, 7, at(14, 13, true)}},
         pointer_t({10.0f, 10.0f}),
         a},
        {"equal weights, a cell that shows nowhere is never nearer",
         {{a, 3, std::nullopt}, {b, 3, at(5000, 5000, false)}},
         pointer_t({0.0f, 0.0f}),
         b},
    };
    for (const start_case_t& t : cases) EXPECT_EQ(phase::first_cursor_cell(t.candidates, t.pointer), t.expected) << t.name;
}

// The skill window in back-buffer pixels, where the menus stand: centred
// across the view, its bottom a line of the menus' text above the view's
// bottom or above the party's panels, whichever is higher.
TEST(SkillMenu, TheWindowIsCentredAcrossWithItsBottomALineAboveTheViewsBottomOrThePanels) {
    struct place_case_t {
        const char* name;
        float width, height;
        phase::skill_view_t view;
        double floor;
        float x, y;
    };
    const phase::skill_view_t screen{0, 0, 1024, 576, 1.0}, wide{0, 0, 1920, 1080, 1.875},
        boxed{0, 128, 1280, 720, 1.25}, none{0, 0, 0, 0, 0.0};
    const place_case_t cases[] = {
        // 1024 x 576: scale 1, a line of 24; (1024 - 400) / 2, 576 - 24 - 200.
        {"screen", 400, 200, screen, NAN, 312, 352},
        // An odd width rounds half up: 311.5 -> 312.
        {"odd width", 401, 200, screen, NAN, 312, 352},
        // The panels' top at 484: 484 - 24 - 200; a fractional top counts
        // from its whole pixel.
        {"panels", 400, 200, screen, 484.0, 312, 260},
        {"fractional panels", 400, 200, screen, 484.7, 312, 260},
        // A top below the view's bottom: the bottom holds.
        {"panels below", 400, 200, screen, 600.0, 312, 352},
        // 1920 x 1080: scale 1.875, line trunc(24 x 1.4375) = 34; (1920 -
        // 500) / 2, 1080 - 34 - 300; the panels at 540 + 196 x 1.875 = 907.5
        // of the view: 907 - 34 - 300.
        {"wide", 500, 300, wide, NAN, 710, 746},
        {"wide panels", 500, 300, wide, 907.5, 710, 573},
        // 1280 x 720 in a taller window, the view from y 128: line
        // trunc(24 x 1.125) = 27; 128 + 720 - 27 - 180; the panels at
        // 128 + 360 + 196 x 1.25 = 733: 733 - 27 - 180.
        {"letterboxed", 640, 180, boxed, NAN, 320, 641},
        {"letterboxed panels", 640, 180, boxed, 733.0, 320, 526},
        // Too tall for the line above the panels: centred down the view,
        // (576 - 450) / 2; taller than the view: at its top.
        {"too tall", 300, 450, screen, 484.0, 362, 63},
        {"taller than the view", 300, 600, screen, NAN, 362, 0},
        // No view yet: the virtual screen at scale 1.
        {"no view", 300, 200, none, NAN, 362, 352},
    };
    for (const place_case_t& c : cases) {
        const auto [x, y] = phase::skill_window_position(c.width, c.height, c.view, c.floor);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
}

// The command menu stands beside the acting member's figure: never over it
// while the area has room, over no other figure where it can (each figure
// kept 8 pixels clear), and of the free spots the one whose middle lies
// nearest the member's middle (taken 8 pixels towards the side it leans to).
TEST(CommandMenuPlace, BesideTheActingMemberOverNoOtherFigure) {
    using phase::screen_box_t;
    struct menu_case_t {
        const char* name;
        screen_box_t area, actor;
        std::vector<screen_box_t> others;
        float x, y;
        int lean = 0;
    };
    const screen_box_t screen{0, 0, 1024, 576};
    // A member 100 x 160 with her foot at (640, 360), her middle (640, 280);
    // the menu 140 x 150, level with her middle at y 280 - 75 = 205.
    const screen_box_t member{590, 200, 690, 360};
    const menu_case_t cases[] = {
        // Alone: right of her, 690 + 8; the spot left of her, 590 - 8 - 140
        // = 442, lies as near (its middle 128 from hers) and yields.
        {"alone", screen, member, {}, 698, 205},
        // Leaning to one side (the side away from the foes): of the two
        // spots as near, the one on that side.
        {"alone, leaning left", screen, member, {}, 442, 205, -1},
        {"alone, leaning right", screen, member, {}, 698, 205, 1},
        // A unit right of her: the spot on her left.
        {"unit on the right", screen, member, {{700, 150, 900, 400}}, 442, 205},
        // Units close on both sides: under them both, 400 + 8, centred under
        // her (640 - 70); the spots left of the left unit lie further.
        {"units on both sides", screen, member, {{700, 150, 900, 400}, {400, 150, 582, 400}}, 570, 408},
        // An area with no free spot: the menu keeps off her and covers the
        // least of the unit on her right: at the area's bottom-left corner
        // (860 x 576 less the menu: x 560, y 426) it covers 560 + 140 - 692
        // = 8 columns of the unit's 428 - 426 = 2 last rows.
        {"no free spot", {560, 100, 860, 576}, member, {{700, 150, 860, 420}}, 560, 426},
        // An area too small for the frame: its top-left corner.
        {"too small", {10, 20, 100, 100}, member, {}, 10, 20},
        // The member at the area's right edge: the menu on her left, 920 - 8 - 140.
        {"member at the right edge", screen, {920, 200, 1020, 360}, {}, 772, 205},
    };
    for (const menu_case_t& c : cases) {
        const auto [x, y] = phase::command_menu_position(140, 150, c.area, c.actor, c.others, 8.0, c.lean);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
}

// Phase services whose menus are recording widgets without a font.
class menu_services_t : public sounds_t {
public:
    std::shared_ptr<common::phase::menu_widget_t> new_menu() override {
        auto m = std::make_shared<phase_test::fake_menu_t>();
        menus.push_back(m);
        return m;
    }
    std::shared_ptr<D3DFont> make_menu_font(int32_t) override { return nullptr; }
    std::shared_ptr<phase_test::fake_menu_t> last() const { return menus.empty() ? nullptr : menus.back().lock(); }
    std::vector<std::weak_ptr<phase_test::fake_menu_t>> menus;
};

// The fight started with recording menus, the hero's user and its command menu.
class SkillMenuInput : public CommandInput {
protected:
    void TearDown() override {
        commands.reset();
        user.reset();
        battle.reset();
        common::phase::install_phase_services(&sounds);
        CommandInput::TearDown();
    }
    void StartWithRecordingMenus() {
        common::phase::install_phase_services(&services);
        battle = Fight();
        Start(*battle);
        user = UserOf(hero);
        ASSERT_NE(user, nullptr);
        commands = CommandMenuOf(hero);
        ASSERT_NE(commands, nullptr);
        below = std::static_pointer_cast<common::phase::phase_t>(commands);
    }

    menu_services_t services;
    std::shared_ptr<system_t> battle;
    std::shared_ptr<phase::user_t> user;
    std::shared_ptr<common::phase::choice_menu_t> commands;
    std::weak_ptr<common::phase::phase_t> below;
};

TEST_F(SkillMenuInput, TheSkillMenuStandsCentredLowAndReopensAtItsScroll) {
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingMenus());
    std::vector<ronsel::skill_t> list;
    for (int32_t i = 0; i < 20; ++i) list.push_back(command_input_t::fixed_skill(0x1010100 + i));
    auto skills = std::dynamic_pointer_cast<common::phase::choice_menu_t>(
        input->open_skill_menu(device::keyboard, user, list, phase::kCommandSkills, below, nullptr));
    ASSERT_NE(skills, nullptr);
    auto w = services.last();
    ASSERT_NE(w, nullptr);
    // No device: the menus show at most round(14 + 5 x (0 - 1) / 0.8) = 8 rows
    // of 30 there, 240 high, and no width without a font; the window's place
    // takes that scale as 1: a line of 24.
    ASSERT_EQ(w->view_height, 240.0f);
    ASSERT_EQ(w->view_width, 0.0f);
    ASSERT_TRUE(w->position);
    EXPECT_EQ(*w->position, (std::pair<float, float>{512.0f, 576.0f - 24.0f - 240.0f}));

    // Scrolled down 90 and left: the next skill menu starts there.
    ASSERT_TRUE(w->set_scroll_position(0.0f, 90.0f));
    inputter::state_t s;
    s.input_available = true;
    w->cancel(false);
    skills->input(s);
    EXPECT_EQ(input->remembered_scroll, 90);
    EXPECT_EQ(Top<common::phase::choice_menu_t>(), commands);
    auto again = input->open_skill_menu(device::keyboard, user, list, phase::kCommandSkills, below, nullptr);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(services.last(), w);
    EXPECT_EQ(services.last()->scroll_position().second, 90.0f);
    again->close(device::keyboard);
}

// A party member's user keeps its foot display in screen pixels, where the
// unit's placement puts it, not from the middle of the battle screen.
TEST_F(SkillMenuInput, TheFootDisplayStandsInScreenPixels) {
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingMenus());
    ASSERT_NE(user->foot_status, nullptr);
    EXPECT_TRUE(user->foot_status->attributes.absolute);
}

// The automatic battle's question: its title (when its text is found) and
// its two answers, rows of 30 without a device, and no empty row under them.
TEST_F(SkillMenuInput, TheAutomaticBattlesQuestionHoldsJustItsRows) {
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingMenus());
    for (int32_t id : {1, 2}) {
        auto question = input->open_auto_confirmer(device::keyboard, id);
        ASSERT_NE(question, nullptr) << id;
        auto w = services.last();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->row_count(), 2) << id;
        const float rows = 2.0f + (w->has_active_item() ? 1.0f : 0.0f);
        EXPECT_EQ(w->view_height, rows * 30.0f) << id;
        question->close(device::keyboard);
    }
}

TEST_F(SkillMenuInput, TheHoveredSkillHoldsItsInformationUntilTheCursorLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingMenus());
    const std::vector<ronsel::skill_t> list = {command_input_t::fixed_skill(phase::kWaitSkillId),
                                               command_input_t::fixed_skill(kAttack)};

    // Straight through the hover: the information object of the skill, the
    // user's highlight, the preview.
    phase::token_list_t tokens;
    user->marks.clear();
    input->hover_skill(user, &list[1], phase::kCommandSkills, tokens);
    EXPECT_EQ(input->remembered_skill, kAttack);
    ASSERT_EQ(tokens.size(), 2u) << "the information object and the preview (the attack labels nobody)";
    std::weak_ptr<void> info = tokens[0];
    auto* skill = static_cast<calculator::skill_t*>(tokens[0].get());
    EXPECT_EQ(skill->id, kAttack);
    EXPECT_EQ(skill->record, list[1].record);
    EXPECT_FALSE(user->marks.empty()) << "the highlight is refreshed";
    tokens.clear();
    EXPECT_TRUE(info.expired());
    // The empty-list line: only the highlight.
    user->marks.clear();
    input->hover_skill(user, nullptr, phase::kCommandSkills, tokens);
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(input->remembered_skill, kAttack);
    EXPECT_FALSE(user->marks.empty());

    // Through the menu: the row under the cursor holds its skill's information
    // (the first thing its hover keeps); moving on lets it go.
    input->remembered_skill = 0;
    auto skills = std::dynamic_pointer_cast<common::phase::choice_menu_t>(
        input->open_skill_menu(device::keyboard, user, list, phase::kCommandSkills, below, nullptr));
    ASSERT_NE(skills, nullptr);
    auto w = services.last();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(input->remembered_skill, phase::kWaitSkillId) << "the first row is hovered as the menu opens";
    ASSERT_FALSE(skills->cursor_keep().empty());
    std::weak_ptr<calculator::skill_t> first = std::static_pointer_cast<calculator::skill_t>(skills->cursor_keep()[0]);
    EXPECT_EQ(first.lock()->id, phase::kWaitSkillId);
    w->move_to(1, false);
    EXPECT_EQ(input->remembered_skill, kAttack);
    EXPECT_TRUE(first.expired());
    ASSERT_FALSE(skills->cursor_keep().empty());
    std::weak_ptr<calculator::skill_t> second = std::static_pointer_cast<calculator::skill_t>(skills->cursor_keep()[0]);
    EXPECT_EQ(second.lock()->id, kAttack);
    skills->close(device::keyboard);
    EXPECT_TRUE(second.expired()) << "a closed menu holds nothing";
}

}  // namespace cmdinput
