/*
 * Checks the battle's presentation steps in two groups: motions played on a unit's puppet, and
 * effects shown on the screen. A step is pushed onto a body's driver queue, which starts it at
 * once; frames are then run by hand, either running or paused, and the step is asked whether it
 * has finished. The motion steps stay unfinished while their motion or hold time lasts. The screen
 * steps finish as soon as they have started their effect, which then lives in the battle's owner
 * list, in the effect table or with the installed screen shade. The tests therefore follow the
 * step and its effect separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/presentation/anime_steps.h"
#include "battle/presentation/presentation_services.h"
#include "battle/presentation/screen_shading.h"
#include "battle/presentation/screen_steps.h"
#include "effect/popups.h"
#include "effect/screen_effects.h"
#include "foundation/system/seam_log.h"
#include "rlib/panel_drawer.h"
#include "tests/battle/presentation/presentation_effects_fake.h"
#include "tests/battle/system/unit_step_fixture.h"
#include "tests/rlib/puppet_fixture.h"

namespace unitsteptest {
namespace {

using battle::unit::detail::play_active_anime_t;
using battle::unit::detail::play_passive_anime_t;
using battle::unit::detail::white_t;
using puppettest::fake_puppet_t;
using puppettest::Arr;
using puppettest::Bool;
using puppettest::Int;
using puppettest::Obj;
using puppettest::Real;
using puppettest::Str;

// The puppet is shared between the body and the fixture, so a test can take it from the body alone
// or drop both references to destroy it.
class AnimeStepTest : public UnitStepTest {
protected:
    void SetUp() override {
        UnitStepTest::SetUp();
        // "CAST": A looped for 100 s, interruptible; "SWING": B once.
        puppettest::WritePuppetFile(Obj(
            {{"S", Obj({{"hero", Obj({{"cast", Arr({Arr({Int(2), Bool(true), Str("a"), Real(100.0)})})}})}})}}));
        unit = add_unit();
        body = unit->body->inner();
        // The first number of a motion is its length in seconds: SWING, at 0.5, is still playing
        // after 0.25 and over after 0.55. CAST is not among these motions; the puppet file written
        // above resolves it to A.
        puppet = std::make_shared<fake_puppet_t>(
            "HERO",
            std::map<std::string, fake_puppet_t::motion_t>{
                {"STAND", {1.0, 10}}, {"A", {0.25, 10}}, {"SWING", {0.5, 10}}, {"GLOW", {1.0, 10}}},
            "STAND");
        body->puppet = puppet;
        puppet->Frame(0.0);
    }
    void TearDown() override {
        // The fixture's references go first, so that no unit, body or puppet is kept alive by them
        // while the base is taken down.
        body.reset();
        unit.reset();
        puppet.reset();
        UnitStepTest::TearDown();
    }
    // One running frame: the puppet plays, then the steps advance.
    void frame(double seconds) {
        // The puppet moves before the steps so that a step sees a motion's end in the same frame.
        // The check for null serves tests that have dropped the puppet.
        if (puppet) puppet->Frame(seconds);
        advance(seconds);
    }
    std::vector<std::string> held_passives() const { return puppettest::held_passives(*puppet); }

    std::shared_ptr<unit_t> unit;
    std::shared_ptr<inner_t> body;
    std::shared_ptr<fake_puppet_t> puppet;
};

TEST_F(AnimeStepTest, HoldTimeZeroAsksAtOnceAndFinishesWhenTheMotionEnds) {
    auto step = unit->make_play_active_anime(basic_string_t<char>("SWING"), 0.0);
    // The push itself starts the step: SWING is current before any frame has run.
    body->drivers.push(step);
    EXPECT_FALSE(step->is_finished());
    EXPECT_EQ(puppet->Current(), "SWING");
    frame(0.25);  // asked to end; a motion without an end part runs out
    EXPECT_FALSE(step->is_finished());
    frame(0.3);
    EXPECT_TRUE(step->is_finished());
    EXPECT_EQ(puppet->motion.mode, 1);
}

TEST_F(AnimeStepTest, LoopingMotionIsHeldForTheHoldTimeThenEnded) {
    // Built directly, not through the unit, so that the test can read the step's own hold_time as
    // it counts down.
    auto step = std::make_shared<play_active_anime_t>(*body, basic_string_t<char>("CAST"), 0.5);
    body->drivers.push(step);
    EXPECT_EQ(puppet->Current(), "A");
    frame(0.3);
    // 0.5 less the running 0.3 leaves 0.2; the tolerance absorbs rounding in the subtraction.
    EXPECT_NEAR(step->hold_time, 0.2, 1e-12);
    EXPECT_FALSE(step->is_finished());
    advance(0.3, false);  // paused: the hold time stands
    EXPECT_NEAR(step->hold_time, 0.2, 1e-12);
    frame(0.3);  // at or below 0: the interruptible loop stops at once
    EXPECT_TRUE(step->is_finished());
    // Once the end has been asked for, the hold time becomes infinite. No elapsed time can bring
    // it down to 0 again, so the request is not repeated.
    EXPECT_EQ(step->hold_time, std::numeric_limits<double>::infinity());
    EXPECT_EQ(puppet->motion.mode, 1);
}

TEST_F(AnimeStepTest, HoldTimeZeroEndsAnInterruptibleLoopOnTheFirstRunningFrame) {
    auto step = std::make_shared<play_active_anime_t>(*body, basic_string_t<char>("CAST"), 0.0);
    body->drivers.push(step);
    // A hold time of 0 does not end the loop at the start or on a paused frame: the mode is still
    // 2, and turns to 1 when the end is asked for.
    advance(0.1, false);
    EXPECT_FALSE(step->is_finished());
    EXPECT_EQ(puppet->motion.mode, 2);
    // Only the steps advance here, not the puppet, so the end must come from the step's request
    // and not from the motion running out.
    advance(0.1);
    EXPECT_TRUE(step->is_finished());
    EXPECT_EQ(puppet->motion.mode, 1);
}

TEST_F(AnimeStepTest, MissingMotionBodyOrPuppetFinishAtOnce) {
    auto missing = unit->make_play_active_anime(basic_string_t<char>("NOPE"), 1.0);
    body->drivers.push(missing);
    EXPECT_TRUE(missing->is_finished());
    // The fixture still holds the puppet, but the steps look for it through the body, so for them
    // it is gone.
    body->puppet.reset();
    auto no_puppet = unit->make_play_active_anime(basic_string_t<char>("SWING"), 1.0);
    body->drivers.push(no_puppet);
    EXPECT_TRUE(no_puppet->is_finished());
    auto passive_no_puppet = unit->make_play_passive_anime(basic_string_t<char>("GLOW"), 5, 1.0);
    body->drivers.push(passive_no_puppet);
    EXPECT_TRUE(passive_no_puppet->is_finished());
}

TEST_F(AnimeStepTest, ActiveAnimeOfARemovedBodyFinishesOnTheNextRunningFrame) {
    auto step = unit->make_play_active_anime(basic_string_t<char>("CAST"), 10.0);
    body->drivers.push(step);
    std::shared_ptr<driver::drivable_t> hold = step;
    // The list and both fixture pointers must let go for the body to be destroyed. The step, held
    // here, outlives it and notices the loss only on a running frame, despite its 10 s hold time.
    units.clear();
    unit.reset();
    body.reset();
    advance(0.1, false);
    EXPECT_FALSE(step->is_finished());
    advance(0.1);
    EXPECT_TRUE(step->is_finished());
}

TEST_F(AnimeStepTest, PuppetVanishingMidMotionFinishesTheStep) {
    auto step = unit->make_play_active_anime(basic_string_t<char>("CAST"), 10.0);
    body->drivers.push(step);
    // Both references are dropped while the unit and its body stay, which separates this case from
    // the removed body above.
    body->puppet.reset();
    puppet.reset();
    advance(0.1);
    EXPECT_TRUE(step->is_finished());
}

TEST_F(AnimeStepTest, PassiveAnimeHoldsItsRequestForTheDuration) {
    auto step = std::make_shared<play_passive_anime_t>(*body, basic_string_t<char>("GLOW"), 7, 0.5);
    body->drivers.push(step);
    // The request is listed as the motion's name, then the number the step was given, here 7.
    EXPECT_EQ(held_passives(), std::vector<std::string>{"GLOW@7"});
    frame(0.3);
    advance(1.0, false);
    EXPECT_FALSE(step->is_finished());
    // 0.3 + 0.2 reaches the duration of 0.5; the paused second between them counts for nothing.
    // Finishing also withdraws the request from the puppet.
    frame(0.2);
    EXPECT_TRUE(step->is_finished());
    EXPECT_TRUE(held_passives().empty());
}

// ---- screen steps

struct test_fix_t : battle::calculator::units_fix_t {};

// The shade member records the dark holds, quakes and unit fixes that the steps send out, until a
// test installs another shade.
class ScreenStepTest : public UnitStepTest {
protected:
    void TearDown() override {
        // The effect table is not part of the fixture, so effects left in it would be counted by
        // the next test.
        DeleteAllEffects();
        UnitStepTest::TearDown();
    }
    // Screen steps concern no particular unit but need a driver queue to start them, so the first
    // unit's is borrowed, or one is added. The step is returned for checking.
    std::shared_ptr<driver::drivable_t> run(std::shared_ptr<driver::drivable_t> step) {
        auto a = units.empty() ? add_unit() : units.front();
        a->body->inner()->drivers.push(step);
        return step;
    }
    // The zoom blurs in the effect table.
    static std::vector<efEffect::CScreenBlear*> blurs() {
        std::vector<efEffect::CScreenBlear*> out;
        for (int32_t i = 0; i < EffectTableSize(); ++i)
            if (auto* b = dynamic_cast<efEffect::CScreenBlear*>(EffectAt(i))) out.push_back(b);
        return out;
    }
    presentationeffectstest::recording_shade_t shade;
};

TEST_F(ScreenStepTest, BlurSpawnsTheEffectWhichStaysOnTheBattleUntilItEnds) {
    auto b = run(battle::make_play_blear(*battle, 0.8, 0.25, 0.5, 0.02f, 4));
    EXPECT_TRUE(b->is_finished());
    ASSERT_EQ(blurs().size(), 1u);
    efEffect::CScreenBlear* blur = blurs()[0];
    EXPECT_EQ(blur->duration, 0.8);
    EXPECT_EQ(blur->fade_in_end, 0.25f);
    EXPECT_EQ(blur->fade_out_start, 0.5f);
    EXPECT_EQ(blur->spread, 0.02f);
    EXPECT_EQ(blur->copies, 4);
    ASSERT_EQ(battle->owned.size(), 1u);
    // Advancing the battle does not age the blur, whose time runs in UpdateEffects. After the
    // table deletes it, the battle's entry goes on the next advance.
    advance(0.1);
    EXPECT_EQ(battle->owned.size(), 1u);
    UpdateEffects(0);  // first update: started
    UpdateEffects(0.8);  // its time is over: the table deletes it
    EXPECT_TRUE(blurs().empty());
    advance(0.1);
    EXPECT_TRUE(battle->owned.empty());

    // A battle that goes takes its blur with it.
    run(battle::make_play_blear(*battle, 5.0, 0.25, 0.5, 0.02f, 4));
    ASSERT_EQ(blurs().size(), 1u);
    // The reverse direction: releasing the owner list deletes an effect that still has nearly all
    // its 5 s left.
    suicidable_t::release_all(battle->owned);
    EXPECT_TRUE(blurs().empty());
}

TEST_F(ScreenStepTest, DarkAndQuakeStartTheirEffectAndFinishAtOnce) {
    auto token = std::make_shared<int>(1);
    auto d = run(battle::make_play_dark(*battle, token));
    EXPECT_TRUE(d->is_finished());
    ASSERT_EQ(shade.holds.size(), 1u);
    EXPECT_FALSE(shade.holds[0].expired());
    d.reset();  // the step's own copy ends with it: the builder's copy keeps the dark
    EXPECT_FALSE(shade.holds[0].expired());
    // This was the last strong reference. The shade holds the token only weakly, so the dark ends
    // with whoever asked for it.
    token.reset();
    EXPECT_TRUE(shade.holds[0].expired());

    auto q = run(battle::make_play_quake(*battle, 3.0f, 0.4));
    EXPECT_TRUE(q->is_finished());
    ASSERT_EQ(shade.quakes.size(), 1u);
    EXPECT_EQ(shade.quakes[0].amplitude, 3.0f);
    EXPECT_EQ(shade.quakes[0].duration, 0.4);
    // A zero amplitude, a zero duration and a negative amplitude still give steps that finish, so
    // they do not hold up a queue.
    for (auto [amplitude, duration] : {std::pair{0.0f, 1.0}, std::pair{1.0f, 0.0}, std::pair{-1.0f, 1.0}})
        EXPECT_TRUE(run(battle::make_play_quake(*battle, amplitude, duration))->is_finished());
    EXPECT_EQ(shade.quakes.size(), 1u);  // none of them shook
}

TEST_F(ScreenStepTest, PopupsAnswerFromTheEffectSpawners) {
    // Installing null brings back the program's own spawner, which puts real popups in the effect
    // table.
    battle::presentation::install_effect_spawner(nullptr);
    battle::presentation::effect_spawner().popup_number(2, {1, 2, 3}, -12, true);
    battle::presentation::effect_spawner().popup_miss({0, 0, 0});
    battle::presentation::effect_spawner().popup_number(9, {0, 0, 0}, 1, false);  // no such style
    std::vector<efEffect::CPopup*> popups;
    for (int32_t i = 0; i < EffectTableSize(); ++i)
        if (auto* p = dynamic_cast<efEffect::CPopup*>(EffectAt(i))) popups.push_back(p);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0]->style, 2);
    // The sign is not a digit: -12 gives two, stored from the units upwards, so digits[0] is 2.
    EXPECT_EQ(popups[0]->digit_count, 2u);
    EXPECT_EQ(popups[0]->digits[0], 2);
    EXPECT_EQ(popups[0]->big, 1);
    EXPECT_EQ(popups[0]->position.z, 3.0f);
    EXPECT_EQ(popups[1]->style, kPopupStyleMiss);
}

TEST_F(ScreenStepTest, FixUnitsHandsItsRecordToTheUnitDisplayAndFinishes) {
    auto record = std::make_unique<test_fix_t>();
    test_fix_t* raw = record.get();
    // The record has one owner at a time: the builder, then the step, then the shade once the step
    // starts. The raw pointer proves that the same object arrives.
    auto step = battle::presentation::unit_steps().fix_units(*battle, nullptr, std::move(record));
    EXPECT_EQ(record, nullptr);  // taken over
    auto* fix = dynamic_cast<battle::unit::detail::fix_units_t*>(step.get());
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->record.get(), raw);
    EXPECT_TRUE(shade.fixes.empty());
    run(step);
    EXPECT_TRUE(step->is_finished());
    ASSERT_EQ(shade.fixes.size(), 1u);
    EXPECT_EQ(shade.fixes[0].get(), raw);
    EXPECT_EQ(fix->record, nullptr);
}

// Where the ramps overlap, the rise wins until its end. With fades of 0.3 and a total of 0.5, the
// fall starts at 0.2, yet 0.29 still gives 0.29 / 0.3; at 0.3 the alpha drops to 1 - 0.1 / 0.3 =
// 2/3. Fades of 0 give a steady 1.
struct white_case_t {
    double fade_in, fade_out, total;
    double at;
    double alpha;
};

// Alphas worked out from the ramps: rising at / fade-in until the fade-in
// time, falling 1 - (at - (total - fade-out)) / fade-out after the fall start,
// 1 between, 0 from the total time on.
const white_case_t kWhiteCases[] = {
    {0.1, 0.2, 0.5, 0.05, 0.5},       {0.1, 0.2, 0.5, 0.1, 1.0},   {0.1, 0.2, 0.5, 0.2, 1.0},
    {0.1, 0.2, 0.5, 0.3, 1.0},        {0.1, 0.2, 0.5, 0.4, 0.5},   {0.1, 0.2, 0.5, 0.5, 0.0},
    {0.3, 0.3, 0.5, 0.29, 0.29 / 0.3}, {0.3, 0.3, 0.5, 0.3, 2.0 / 3}, {0.3, 0.3, 0.5, 0.4, 1.0 / 3},
    {0.0, 0.0, 0.5, 0.0, 1.0},        {0.0, 0.0, 0.5, 0.49, 1.0},
};

TEST_F(ScreenStepTest, WhiteFlashAlphaTable) {
    for (const white_case_t& c : kWhiteCases) {
        // The constructor takes the total time first, unlike the fields of the case.
        white_t white(*battle, c.total, c.fade_in, c.fade_out);
        EXPECT_NEAR(white.alpha_at(c.at), c.alpha, 1e-12)
            << "fade in " << c.fade_in << " fade out " << c.fade_out << " at " << c.at;
    }
}

TEST_F(ScreenStepTest, WhiteFlashPanelLivesOnTheBattleUntilItsTotalTime) {
    auto step = run(battle::make_show_white(*battle, 0.5, 0.1, 0.2));
    EXPECT_TRUE(step->is_finished());
    ASSERT_EQ(battle->owned.size(), 1u);
    auto white = std::dynamic_pointer_cast<white_t>(battle->owned[0]);
    ASSERT_TRUE(white);
    // A weak reference, so that the test can see the panel go without keeping it alive; the strong
    // one to its owner is dropped below for the same reason.
    std::weak_ptr<shape::panel_drawer_t> panel = white->panel;
    EXPECT_EQ(white->panel->priority(), 0x1800B);
    EXPECT_EQ(white->panel->attributes.alpha, 0.0);
    int drawn = 0;
    // Counts the panel's own node in the draw tree: it must be there exactly once.
    battle->drawer_.main_tree.for_each([&](drawer::node_t& node) { drawn += &node == white->panel.get(); });
    EXPECT_EQ(drawn, 1);
    white.reset();
    advance(0.05);
    EXPECT_NEAR(panel.lock()->attributes.alpha, 0.5, 1e-12);
    advance(0.2, false);  // paused: frozen
    EXPECT_NEAR(panel.lock()->attributes.alpha, 0.5, 1e-12);
    // Running time is now 0.25, between the end of the rise at 0.1 and the start of the fall at
    // 0.3. The next 0.25 reaches the total of 0.5, which removes the flash and its panel.
    advance(0.2);
    EXPECT_EQ(panel.lock()->attributes.alpha, 1.0);
    advance(0.25);
    EXPECT_TRUE(battle->owned.empty());
    EXPECT_TRUE(panel.expired());
}

TEST_F(ScreenStepTest, ScreenStepsReachTheDarkeningAndQuakesAndTheElementGauge) {
    // With null installed, the steps reach the program's own shade instead of the recorder.
    battle::presentation::install_screen_shade(nullptr);
    foundation::set_trace_recording(true);
    foundation::clear_traced_steps();
    auto token = std::make_shared<int>(1);
    EXPECT_TRUE(run(battle::make_play_dark(*battle, token))->is_finished());
    EXPECT_TRUE(run(battle::make_play_quake(*battle, 1.0f, 1.0))->is_finished());
    EXPECT_TRUE(run(battle::make_fix_units(*battle, nullptr, std::make_unique<test_fix_t>()))->is_finished());
    std::vector<std::string> traced = foundation::traced_steps();
    // Recording is switched off before the ASSERT lines, which could leave the test early with it
    // still on.
    foundation::set_trace_recording(false);
    foundation::clear_traced_steps();
    // A record that is no element-power change goes without a trace.
    EXPECT_TRUE(traced.empty());
    // The darkening and the quake set joined the battle's owner list.
    ASSERT_TRUE(battle::current_darkness());
    ASSERT_TRUE(battle::current_quakes());
    EXPECT_EQ(battle::current_darkness()->battle, battle.get());
    // One entry for the darkness and one for the quakes; the unit fix adds none.
    EXPECT_EQ(battle->owned.size(), 2u);
}

}  // namespace
}  // namespace unitsteptest
