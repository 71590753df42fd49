// The opening of an action's presentation: the prelude's pause tables, the
// stand point and approach, the caption, the prelude's steps in their order
// and the calls of summons.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/data/master_tables.h"
#include "battle/presentation/presentation_opening.h"
#include "battle/presentation/screen_shading.h"
#include "tests/battle/presentation/presentation_fixture.h"

namespace presentationtest {
namespace opening_test {

constexpr double kEps = 1e-9;
using plan_t = presentation::build_context_t::prelude_plan_t;

// Only the flags are set; the pauses are left for plan_prelude_pauses to fill in. The optional
// arguments are all bools in the order summon, monster shown, cast voice, so a swapped pair still
// compiles.
plan_t Plan(bool cast, bool a, bool b, bool summon = false, bool shown = false, bool voice = false) {
    plan_t p;
    p.cast = cast, p.streak_a = a, p.streak_b = b, p.summon = summon, p.monster_shown = shown, p.cast_voice = voice;
    return p;
}

// The cast and the two streaks count as one phase each, and the phases present share one length:
// 0.4, 0.3 or 0.2 for one, two or three of them, and 0.5, 0.375 or 0.25 with a summon. An absent
// phase must come out as 0.
TEST(PreludePauses, ThePhasePauseShrinksWithTheNumberOfPhases) {
    struct row_t {
        plan_t plan;
        double a, b, cast;
    };
    const row_t rows[] = {
        {Plan(true, false, false), 0, 0, 0.4},
        {Plan(true, true, false), 0.3, 0, 0.3},
        {Plan(true, true, true), 0.2, 0.2, 0.2},
        {Plan(false, false, true), 0, 0.4, 0},
        {Plan(true, false, false, true), 0, 0, 0.5},
        {Plan(true, true, false, true), 0.375, 0, 0.375},
        {Plan(true, true, true, true), 0.25, 0.25, 0.25},
        {Plan(false, false, false), 0, 0, 0},
    };
    for (const row_t& r : rows) {
        // The planner writes its pauses into the plan it is given, so it works on a copy of the
        // const row.
        plan_t p = r.plan;
        // With no walk time and a cast time function that returns its input, the bare table shows.
        presentation::plan_prelude_pauses(p, 0.0, [](double t) { return t; });
        EXPECT_NEAR(p.streak_a_pause, r.a, kEps);
        EXPECT_NEAR(p.streak_b_pause, r.b, kEps);
        EXPECT_NEAR(p.cast_pause, r.cast, kEps);
    }
}

TEST(PreludePauses, ASummonCallsAndShowsItsMonster) {
    plan_t p = Plan(true, false, false, true);
    presentation::plan_prelude_pauses(p, 0.3, [](double t) { return t; });
    // The walk uses up part of the call: 1.15 - 0.3 = 0.85.
    EXPECT_NEAR(p.call_pause, 0.85, kEps);
    EXPECT_EQ(p.show_pause, 0.0);
    p = Plan(true, false, false, true, true);
    presentation::plan_prelude_pauses(p, 0.3, [](double t) { return t; });
    // Once the monster is shown, the call keeps its full 1.15 despite the same walk of 0.3, and a
    // show pause joins it.
    EXPECT_NEAR(p.call_pause, 1.15, kEps);
    EXPECT_NEAR(p.show_pause, 0.7, kEps);
    EXPECT_NEAR(p.cast_pause, 0.5, kEps);
    // A walk longer than the call leaves no call pause.
    p = Plan(false, false, false, true);
    // 1.15 - 2.0 would be negative, so the pause has to stop at exactly 0.
    presentation::plan_prelude_pauses(p, 2.0, [](double t) { return t; });
    EXPECT_EQ(p.call_pause, 0.0);
}

TEST(PreludePauses, ACastWithItsVoiceLastsAtLeastTheActorsCastTime) {
    plan_t p = Plan(true, false, false, false, false, true);
    // The function gets the table's pause, 0.4 for a lone cast, and may lengthen it: max(0.4, 0.9)
    // = 0.9.
    presentation::plan_prelude_pauses(p, 0.0, [](double t) { return std::max(t, 0.9); });
    EXPECT_NEAR(p.cast_pause, 0.9, kEps);
}

// The real opening passes, the recording ones for the rest.
class opening_passes_t : public recording_passes_t {
public:
    // The qualifier matters here: the bare name would find this member first and call itself
    // without end.
    void plan_approach(presentation::build_context_t& c) override { presentation::plan_approach(c); }
    void plan_prelude(presentation::build_context_t& c) override { presentation::plan_prelude(c); }
    void opening(presentation::build_context_t& c) override { presentation::open_presentation(c); }
};

class Opening : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        // The passes are handed over by address, so they are a member that lives as long as the
        // fixture.
        presentation::install_passes(&opening);
        skill = {};
        skill.id = 7;
    }
    // The actions made here all point at the fixture's one skill, so a later call also changes the
    // flags seen through the earlier actions. A test with two actions has to give both the same
    // flags.
    std::shared_ptr<calculator::action_view_t> Act(const unit_ref& a, std::vector<unit_ref> targets, uint32_t flags,
                                                   uint32_t flags2) {
        auto r = action(a, std::move(targets));
        skill.flags = flags;
        skill.flags2 = flags2;
        r->skill = &skill;
        return r;
    }
    // An event that was not recorded yields the number of events, so it sorts after all the
    // recorded ones.
    size_t Index(const std::string& what) const {
        for (size_t i = 0; i < clock.events.size(); ++i)
            if (clock.events[i].what == what) return i;
        return clock.events.size();
    }
    opening_passes_t opening;
    bt_skill_t skill;
};

TEST_F(Opening, APlainMeleeAttackWalksToItsTargetWithoutDarkeningOrPause) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    action_steps.cells_of["X"] = {1, 0, 2};
    action_steps.reach_of = 2.0f;
    auto r = Act(a, {x}, 0, 0x400 | 0x800);
    r->target_cell = {1, 0, 2};
    r->target_cells = {{1, 0, 2}};
    r->reach_factor = 1.5f;
    make_phase({r});
    clock.run();
    EXPECT_NEAR(clock.first("caption 7"), 0.0, kEps) << clock.dump();
    // In front of the target at 1.5 reaches of 2; the camera turned that way.
    EXPECT_NEAR(clock.first("look units A 1 100,1,3 nan X"), 0.0, kEps) << clock.dump();
    EXPECT_NEAR(clock.first("approach A 100,0,3 0.3"), 0.0, kEps) << clock.dump();
    // The motion starts after the walk (the fixture's steps take no time).
    EXPECT_LT(Index("approach A 100,0,3 0.3"), Index("motion A")) << clock.dump();
    // A darkness may exist for another battle, so the test accepts either none or one that does
    // not belong to this battle.
    auto dark = battle::current_darkness();
    EXPECT_TRUE(!dark || dark->battle != battle.get());  // no darkening
    for (const auto& e : clock.events) EXPECT_EQ(e.what.find("passive"), std::string::npos) << e.what;
}

TEST_F(Opening, AMagicSkillCastsForItsPauseUnderTheDarkening) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    auto r = Act(a, {x}, 0, 0);
    r->element = 2;
    make_phase({r});
    clock.run();
    // The passive motion runs 0.05 longer than the pauses before the attack: 0.4 + 0.05 here, and
    // likewise 0.95, 0.65 and 1.2 in the tests below.
    EXPECT_NEAR(clock.first("passive A CAST 15 0.45"), 0.0, kEps) << clock.dump();
    EXPECT_NEAR(clock.first("singly A 3 6"), 0.0, kEps) << clock.dump();
    EXPECT_NEAR(clock.first("motion A"), 0.4, kEps) << clock.dump();
    // first() gives NaN for an event that is missing, which EXPECT_NEAR could not check.
    EXPECT_TRUE(std::isnan(clock.first("voice A 22")));
    auto dark = battle::current_darkness();
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->battle, battle.get());
}

TEST_F(Opening, AVoicedCastLastsTheActorsCastTimeAndSpeaks) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    // Longer than the 0.4 of a lone cast, so this time decides both the passive motion and the
    // start of the attack.
    action_steps.cast_time = 0.9;
    make_phase({Act(a, {x}, 0x8000, 0x800000)});
    clock.run();
    EXPECT_NEAR(clock.first("passive A CHARGE 15 0.95"), 0.0, kEps) << clock.dump();
    EXPECT_NEAR(clock.first("singly A 2 6291456"), 0.0, kEps) << clock.dump();  // 0x60 << 16
    EXPECT_NEAR(clock.first("voice A 22"), 0.0, kEps);
    EXPECT_NEAR(clock.first("motion A"), 0.9, kEps);
}

// Three phases last 0.2 each: the first streak starts at 0, the second at 0.2, the cast at 0.4 and
// the attack at 0.6. One passive motion spans them all.
TEST_F(Opening, ACastWithBothStreaksPausesThreeTimes) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    auto r = Act(a, {x}, 0, 0);
    r->targets[0].streak_a = 3;
    r->targets[0].streak_b = 2;
    make_phase({r});
    clock.run();
    EXPECT_NEAR(clock.first("passive A CAST 15 0.65"), 0.0, kEps) << clock.dump();
    EXPECT_NEAR(clock.first("sign A 1039"), 0.0, kEps);   // 0x40F
    EXPECT_NEAR(clock.first("singly A 4 6291456"), 0.0, kEps);
    EXPECT_NEAR(clock.first("voice A 27"), 0.0, kEps);    // a strong streak on the other side
    EXPECT_NEAR(clock.first("sign A 1038"), 0.2, kEps);   // 0x40E
    EXPECT_NEAR(clock.first("singly A 5 6291456"), 0.2, kEps);
    EXPECT_NEAR(clock.first("singly A 3 0"), 0.4, kEps);
    EXPECT_NEAR(clock.first("motion A"), 0.6, kEps);
}

TEST_F(Opening, ACallWithoutItsRecordSpeaksAtThePreludeStart) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    auto r = Act(a, {x}, 0, 0x800);
    r->summon_monster = -4;
    make_phase({r});
    clock.run();
    EXPECT_NEAR(clock.first("voice A 33"), 0.0, kEps) << clock.dump();
    EXPECT_NEAR(clock.first("passive A CAST 15 1.2"), 0.0, kEps) << clock.dump();
    // The last number packs two halves: 3 * 65536 + 4 = 196612.
    EXPECT_NEAR(clock.first("singly A 6 196612"), 0.0, kEps);  // (4, 3)
    // The call pause alone: 1.15 without an approach.
    EXPECT_NEAR(clock.first("motion A"), 1.15, kEps);
}

TEST_F(Opening, AFollowUpHasNoApproachTime) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    action_steps.cells_of["X"] = {1, 0, 2};
    auto first = Act(a, {x}, 0, 0x400 | 0x800);
    first->target_cell = {1, 0, 2};
    first->target_cells = {{1, 0, 2}};
    auto counter = Act(a, {x}, 0, 0x400 | 0x800);
    counter->target_cell = {1, 0, 2};
    counter->target_cells = {{1, 0, 2}};
    // Only the first action goes into the phase; the counter is reached through this link.
    first->follow_up = counter;
    make_phase({first});
    clock.run();
    // The text includes the walk time, so the first action's timed walk does not match and just
    // one event may read 0.
    EXPECT_EQ(clock.all("approach A 100,0,2 0").size(), 1u) << clock.dump();
}

}  // namespace opening_test
}  // namespace presentationtest
