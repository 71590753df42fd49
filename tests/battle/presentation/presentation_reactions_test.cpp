// The passes after the motion script, on the virtual clock: hit marks spread
// by distance and by a sweep, the damage motion, the numbers of overkills and
// heals, misses, the hit counter, revival groups and the collected voices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/data/bt_config.h"
#include "battle/presentation/presentation_reactions.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/presentation/presentation_fixture.h"

namespace presentationtest {
namespace reactions_test {

constexpr double kEps = 1e-9;

// The hit number is counted from one before rounding: 1 + (hits - 1) * (d - dmin) / (dmax - dmin).
// For d = 0.5 that is 1 + 2 * 0.25 = 1.5, rounded to 2, so index 1. Index 0 also comes back for
// zero hits, so the result alone does not prove that a hit exists.
TEST(HitIndexByDistance, NearFirstFarLastTiesToEvenAndOneDistanceGivesTheFirstHit) {
    struct row_t {
        float d, dmin, dmax;
        size_t hits, want;
    };
    // An infinite minimum with a minus infinite maximum is what a search over an empty list of
    // cells leaves behind.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const row_t rows[] = {
        {0, 0, 2, 3, 0}, {1, 0, 2, 3, 1}, {2, 0, 2, 3, 2},
        {0.5f, 0, 2, 3, 1},  // 1.5 rounds to 2
        {1.5f, 0, 2, 3, 1},  // 2.5 rounds to 2
        {9, 0, 2, 3, 2},     // clamped
        {4, 4, 4, 3, 0},     // every distance the same: 0 / 0
        {4, inf, -inf, 3, 0},  // no cells at all
        {nan, 0, 2, 3, 0},
        {1, 0, 2, 1, 0},
        {1, 0, 2, 0, 0},
    };
    for (const row_t& r : rows)
        EXPECT_EQ(presentation::hit_index_by_distance(r.d, r.dmin, r.dmax, r.hits), r.want)
            << r.d << " in [" << r.dmin << ", " << r.dmax << "] over " << r.hits;
}

// The real passes from the hit marks on; the recording ones before them,
// with a hook that plays what a motion script would have set.
class reaction_passes_t : public recording_passes_t {
public:
    // Empty unless a test sets it. It may change the build context as script commands would,
    // before the hit marks read it.
    std::function<void(presentation::build_context_t&)> after_script;
    void motion_script(presentation::build_context_t& c) override {
        // The recording pass runs first, so the hook has the last word on the context.
        recording_passes_t::motion_script(c);
        if (after_script) after_script(c);
    }
    void hit_marks(presentation::build_context_t& c) override { presentation::place_hit_marks(c); }
    // Two real steps share this pass: the fades are placed right after the numbers and voices.
    void numbers_and_voices(presentation::build_context_t& c) override {
        presentation::show_numbers_and_voices(c);
        presentation::place_fades(c);
    }
    void closing(presentation::build_context_t& c) override { presentation::close_presentation(c); }
};

class Reactions : public PresentationTest {
protected:
    // The grid is written as a data array and the loaded config is dropped afterwards, so that
    // values kept from an earlier test do not take its place. Base set-up comes first and base
    // tear-down last.
    void SetUp() override {
        PresentationTest::SetUp();
        battletest::ForgetBattleData();
        // Both sides: three columns at x -4, 0, 4; two rows at z 10, 12.
        std::vector<std::string> items(69, "0");
        const std::vector<std::string> grid = {"3", "2", "-4", "10", "4", "12"};
        // The same six values go to 7..12 and 13..18, one block per side: column and row counts,
        // then the near corner (-4, 10) and the far corner (4, 12). A cell {2, 0, 2} is therefore
        // column 2, row 0 of side 2, at x 4, z 10.
        for (size_t i = 0; i < grid.size(); ++i) items[7 + i] = items[13 + i] = grid[i];
        std::string s = "[";
        for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
        battletest::WriteData("btConfig", battletest::Tree(s + "]"));
        unload_bt_config();
        presentation::install_passes(&real);
        skill = {};
    }
    void TearDown() override {
        // Undoes the set-up, so the small grid does not leak into tests that follow.
        unload_bt_config();
        battletest::ForgetBattleData();
        PresentationTest::TearDown();
    }
    // Puts all targets on side 2, whatever side their units were added with; a test about allies
    // has to set it back. The skill is shared by all actions of the fixture.
    std::shared_ptr<calculator::action_view_t> Act(const unit_ref& a, std::vector<unit_ref> targets, uint32_t flags,
                                                   uint32_t flags2) {
        auto r = action(a, std::move(targets));
        skill.flags = flags;
        skill.flags2 = flags2;
        r->skill = &skill;
        for (auto& t : r->targets) t.side = 2;
        return r;
    }
    // Event times are sums of doubles, so they are matched within a tolerance. The events keep the
    // order in which they were recorded.
    std::vector<std::string> At(double t) const {
        std::vector<std::string> out;
        for (const auto& e : clock.events)
            if (std::fabs(e.time - t) < 1e-9) out.push_back(e.what);
        return out;
    }
    // The whole text has to match, so a mark for "X Y" does not count as one for "X".
    bool Has(double t, const std::string& what) const {
        for (const auto& e : At(t))
            if (e == what) return true;
        return false;
    }
    reaction_passes_t real;
    bt_skill_t skill;
};

TEST_F(Reactions, WithoutSpreadingEveryHitMarksEveryAffectedTarget) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2), y = add_unit("Y", 2), z = add_unit("Z", 2);
    motion("A", 0.1, {0.2, 0.4, 0.6}, 1.0);
    auto r = Act(a, {x, y, z}, 0, 0);
    r->targets[0].hit = true;
    r->targets[1].hit = true;
    // Emphasis turns the mark into a burst. It also keeps Y out of X's step, since the two marks
    // no longer look the same.
    r->targets[1].emphasis = 1;
    r->element = 3;
    make_phase({r});
    clock.run();
    for (double h : {0.2, 0.4, 0.6}) {
        EXPECT_TRUE(Has(h, "hitmark A 0 1.0 - 1.0 3 X")) << h << "\n" << clock.dump();
        EXPECT_TRUE(Has(h, "hitmark A 0 1.0 - 1.0 3 burst Y")) << h << "\n" << clock.dump();
    }
    // Z was not affected: its miss, no mark.
    EXPECT_TRUE(Has(0.2, "miss Z")) << clock.dump();
    // rfind from position 0 tests for a prefix. Z is the last name in the target list, so the
    // final character is enough to find it in a mark.
    for (const auto& e : clock.events)
        EXPECT_FALSE(e.what.rfind("hitmark", 0) == 0 && e.what.back() == 'Z') << clock.dump();
}

TEST_F(Reactions, TheAnimationsOwnHitRecordReplacesTheInitialOneAndTheScriptChangesIt) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.1, {0.2}, 1.0);
    // The four fields appear in this order in the recorded text, followed by the element and the
    // targets. Without an own record the text reads "0 1.0 - 1.0".
    action_steps.own_hit = presentation::build_context_t::hit_record_t{7, 1.5f, "hit_a", 0.5f};
    auto r = Act(a, {x}, 0, 0);
    r->targets[0].hit = true;
    r->element = 2;
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(0.2, "hitmark A 7 1.5 hit_a 0.5 2 X")) << clock.dump();
}

// The own record has to be in the context before the script pass runs. If it were filled in later,
// it would overwrite the 9 with its 7.
TEST_F(Reactions, ScriptHitCommandsChangeTheAnimationsOwnHitRecord) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.1, {0.2}, 1.0);
    action_steps.own_hit = presentation::build_context_t::hit_record_t{7, 1.5f, "hit_a", 0.5f};
    // As a [2, 9] line would: the id alone changes.
    real.after_script = [](presentation::build_context_t& c) { c.hit_record.id = 9; };
    auto r = Act(a, {x}, 0, 0);
    r->targets[0].hit = true;
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(0.2, "hitmark A 9 1.5 hit_a 0.5 0 X")) << clock.dump();
}

TEST_F(Reactions, SpreadByDistanceStrikesNearTargetsFirstEachWithItsOwnDamageMotion) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2), y = add_unit("Y", 2), z = add_unit("Z", 2);
    motion("A", 0.1, {0.2, 0.4, 0.6}, 1.0);
    action_steps.cells_of = {{"X", {0, 0, 2}}, {"Y", {1, 0, 2}}, {"Z", {2, 0, 2}}};
    // The targets are listed from far to near, so a spread that went by list order would fail. The
    // flag 0x10000000 asks for spreading; the first test leaves it out and gets every hit on every
    // target.
    auto r = Act(a, {z, y, x}, 0, 0x10000000);
    r->target_cell = {0, 0, 2};
    // Columns lie 4 apart, so the distances from the target cell are 0, 4 and 8. Y gets 1 + 2 *
    // 0.5 = 2, the second hit.
    r->target_cells = {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}};
    for (auto& t : r->targets) t.hit = t.flinch = true;
    real.after_script = [](presentation::build_context_t& c) { c.reaction_mode = 1; };
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(0.2, "hitmark A 0 1.0 - 1.0 0 X")) << clock.dump();
    EXPECT_TRUE(Has(0.4, "hitmark A 0 1.0 - 1.0 0 Y")) << clock.dump();
    EXPECT_TRUE(Has(0.6, "hitmark A 0 1.0 - 1.0 0 Z")) << clock.dump();
    // Span A = max(0.6 + 0.5, 1.0) - 0.2 = 0.9, less the wait for the own hit.
    EXPECT_TRUE(Has(0.2, "passive X DAMAGE 10 0.9")) << clock.dump();
    // Y waits 0.4 - 0.2 = 0.2 for its hit and Z 0.4, which shortens their motions so that all
    // three end together at 1.1.
    EXPECT_TRUE(Has(0.4, "passive Y DAMAGE 10 0.7")) << clock.dump();
    EXPECT_TRUE(Has(0.6, "passive Z DAMAGE 10 0.5")) << clock.dump();
}

TEST_F(Reactions, SpreadByDistanceOverOneCellStrikesEveryTargetAtTheFirstHit) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2), y = add_unit("Y", 2);
    motion("A", 0.1, {0.2, 0.4, 0.6}, 1.0);
    action_steps.cells_of = {{"X", {1, 0, 2}}, {"Y", {1, 0, 2}}};
    auto r = Act(a, {x, y}, 0, 0x10000000);
    r->target_cell = {1, 0, 2};
    // The range is 0 / 0 here, which must fall back to the first hit instead of giving a wild
    // index.
    r->target_cells = {{1, 0, 2}};  // dmin = dmax
    for (auto& t : r->targets) t.hit = true;
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(0.2, "hitmark A 0 1.0 - 1.0 0 X Y")) << clock.dump();
    // No event of any kind may appear at the later hits, not just no hit mark.
    EXPECT_TRUE(At(0.4).empty() && At(0.6).empty()) << clock.dump();
}

TEST_F(Reactions, SpreadBySweepStrikesATargetOnceTheMoveHasTurnedPastIt) {
    // Centre (0, 0, 0), stand point straight behind it: the sweep starts at
    // yaw pi. X at (-4, 0, 10) lies 2.76 rad on in the positive sense, W at
    // (4, 0, 10) as far the other way. Half the sweep, 2.9 rad, is reached at
    // the middle between the two hits.
    unit_ref a = add_unit("A"), x = add_unit("X", 2), w = add_unit("W", 2);
    // The first hit at 0.25 is judged by the turn reached at 0.5, midway to the next one. The last
    // hit takes in both targets.
    motion("A", 0.0, {0.25, 0.75}, 1.0);
    action_steps.cells_of = {{"X", {0, 0, 2}}, {"W", {2, 0, 2}}};
    auto r = Act(a, {x, w}, 0, 0x10000000);
    for (auto& t : r->targets) t.hit = true;
    real.after_script = [](presentation::build_context_t& c) {
        // The angle off the axis is atan(4 / 10) = 0.38, and pi - 0.38 = 2.76. Going on in the
        // positive sense, W comes after 2 pi - 2.76 = 3.52 rad.
        c.stand_point = {0.0f, 0.0f, -10.0f};
        c.helix_record.set = true;
        c.helix_record.start = 0.0;
        c.helix_record.duration = 1.0;
        c.helix_record.centre = {0.0f, 0.0f, 0.0f};
        // Half of this angle less the half turn pi is 2.9, which lies between X at 2.76 and W at
        // 3.52. A value outside that range would no longer tell the two targets apart.
        c.helix_record.angle = float(2.0 * (3.14159265358979 + 2.9));
    };
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(0.25, "hitmark A 0 1.0 - 1.0 0 X")) << clock.dump();
    // X is struck again: a sweep keeps hitting what it has passed, while the spread by distance
    // gives each target one hit.
    EXPECT_TRUE(Has(0.75, "hitmark A 0 1.0 - 1.0 0 X W")) << clock.dump();
}

TEST_F(Reactions, OverkillShowsTheCalculatedDamageAndAHealItsRise) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2), y = add_unit("Y", 2), z = add_unit("Z", 2),
             m = add_unit("M", 2);
    motion("A", 0.1, {0.5}, 1.0);
    auto r = Act(a, {x, y, z, m}, 0, 0);
    auto& over = r->targets[0];
    // The amount and the fixed HP disagree on purpose: 300 - 220 is only 80, yet the number shown
    // must be the calculated 250.
    over.hit = true, over.hp_amount = -250, over.hp_before = 300;
    over.fix = std::make_unique<calculator::unit_fix_t>(calculator::unit_fix_t{220, 0, nullptr});
    auto& heal = r->targets[1];
    // With an amount of 0 the number comes from the HP fix instead: 80 - 50 = +30.
    heal.hit = true, heal.hp_amount = 0, heal.hp_before = 50;
    heal.fix = std::make_unique<calculator::unit_fix_t>(calculator::unit_fix_t{80, 0, nullptr});
    auto& zero = r->targets[2];  // no damage and no show-zero flag: no number
    zero.hit = true;
    zero.fix = std::make_unique<calculator::unit_fix_t>(calculator::unit_fix_t{0, 0, nullptr});
    r->targets[3].popup_mode = -1;  // a miss without its popup
    make_phase({r});
    clock.run();
    // Numbers at max(last hit, end - 0.3) = 0.7.
    EXPECT_TRUE(Has(0.7, "number X hp -250")) << clock.dump();
    EXPECT_TRUE(Has(0.7, "number Y hp +30")) << clock.dump();
    for (const auto& e : clock.events) {
        EXPECT_EQ(e.what.find("number Z"), std::string::npos) << clock.dump();
        EXPECT_EQ(e.what.find("miss M"), std::string::npos) << clock.dump();
    }
    // The state fixes at the last hit.
    EXPECT_TRUE(Has(0.5, "fix unit X 220")) << clock.dump();
}

TEST_F(Reactions, AMissShowsItsPopupAtTheFirstHitAndASelfHealShowsTheActorsNumber) {
    unit_ref a = add_unit("A"), m = add_unit("M", 2);
    motion("A", 0.1, {0.5}, 1.0);
    auto r = Act(a, {m}, 0, 0);
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(0.5, "miss M")) << clock.dump();

    // Assigning a fresh clock clears the events of the first action, but also the pointer to the
    // units, which has to be set again before the next run.
    clock = {};
    clock.units = &units;
    // There are no targets, so the heal sits on the action itself and its number belongs to the
    // actor.
    auto self = Act(a, {}, 0, 0);
    self->hp_amount = 40;
    make_phase({self});
    clock.run();
    EXPECT_TRUE(Has(0.7, "number A hp +40")) << clock.dump();
}

TEST_F(Reactions, RevivalGroupsStartThreeSecondsApart) {
    unit_ref a = add_unit("A"), x = add_unit("X"), y = add_unit("Y");
    motion("A", 0.1, {0.5}, 1.0);
    auto r = Act(a, {x, y}, 0, 0);
    for (auto& t : r->targets) {
        // Act has put the targets on side 2; the revived units are on the actor's side.
        t.side = 1;
        t.hit = true;
        t.fix = std::make_unique<calculator::unit_fix_t>(calculator::unit_fix_t{10, 0, nullptr});
    }
    // The number is the group: units with different numbers are revived one group after the other.
    r->targets[0].revival = std::make_unique<calculator::revival_t>(calculator::revival_t{1});
    r->targets[1].revival = std::make_unique<calculator::revival_t>(calculator::revival_t{2});
    make_phase({r});
    clock.run();
    // Group 1 from the end (1.0), group 2 three seconds later.
    EXPECT_TRUE(Has(1.25, "singly X 13 0")) << clock.dump();
    EXPECT_TRUE(Has(1.25, "look units A 1 0,0,0 nan X")) << clock.dump();
    // Each group fixes its unit 2.0 after its own start, not at the last hit as in the overkill
    // test: 1.0 + 2.0 = 3.0, then 4.0 + 2.0 = 6.0. The voice follows 0.01 later.
    EXPECT_TRUE(Has(3.0, "fix unit X 10")) << clock.dump();
    EXPECT_TRUE(Has(3.01, "voices 6:X")) << clock.dump();
    EXPECT_TRUE(Has(4.25, "singly Y 13 0")) << clock.dump();
    EXPECT_TRUE(Has(4.25, "look units A 1 0,0,0 nan Y")) << clock.dump();
    EXPECT_TRUE(Has(6.0, "fix unit Y 10")) << clock.dump();
    EXPECT_TRUE(Has(6.01, "voices 6:Y")) << clock.dump();
    // Two groups of three seconds each lengthen the phase by 6.0.
    EXPECT_NEAR(phase->extra_delay, 6.0, kEps);
}

TEST_F(Reactions, ReactionVoicesOfOneMomentGoToOneSpeakStep) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2), y = add_unit("Y", 2);
    motion("A", 0.1, {0.5}, 1.0);
    // Both units now have less HP than the 100 they had before the action.
    action_steps.hps = {{"X", 90}, {"Y", 80}};
    auto r = Act(a, {x, y}, 0x200, 0);
    r->targets[0].hit = true, r->targets[0].hp_before = 100;
    r->targets[1].hit = true, r->targets[1].hp_before = 100;
    make_phase({r});
    clock.run();
    // Two separate steps at 0.5 would fail here, because neither text would hold both names.
    EXPECT_TRUE(Has(0.5, "voices 16:X 16:Y")) << clock.dump();
}

TEST_F(Reactions, TheHitCounterOfTheParty) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.1, {0.5}, 1.0);
    auto r = Act(a, {x}, 0, 0);
    r->targets[0].hit = true;
    // The streak length and its bonus are the first and last numbers of the counter's text.
    r->targets[0].streak_a = 3;
    r->targets[0].streak_bonus = 0.5f;
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(0.5, "counter 3 0 0.5")) << clock.dump();
}

// The streak is the same as in the test above, so the actor's side makes the difference. The
// search covers the whole dump, as a counter at any time would be wrong.
TEST_F(Reactions, AnEnemyActorShowsNoCounter) {
    unit_ref e = add_unit("E", 2), x = add_unit("X", 1);
    motion("E", 0.1, {0.5}, 1.0);
    auto r = Act(e, {x}, 0, 0);
    r->targets[0].hit = true;
    r->targets[0].streak_a = 3;
    make_phase({r});
    clock.run();
    EXPECT_EQ(clock.dump().find("counter"), std::string::npos) << clock.dump();
}

TEST_F(Reactions, KnockedOutFoesFadeAtTheEnd) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.1, {0.5}, 1.0);
    auto r = Act(a, {x}, 0, 0);
    r->targets[0].hit = true;
    // A fix to 0 HP is what marks the unit as knocked out. The fade waits for the end of the
    // motion at 1.0 instead of starting at the hit at 0.5.
    r->targets[0].fix = std::make_unique<calculator::unit_fix_t>(calculator::unit_fix_t{0, 0, nullptr});
    make_phase({r});
    clock.run();
    EXPECT_TRUE(Has(1.0, "fade X dead")) << clock.dump();
}

}  // namespace reactions_test
}  // namespace presentationtest
