/*
 * Runs the steps made by unit_steps() in the driver queue of a test unit and checks their effect
 * on the recorded camera framings, the serial counters and the log. A noting step queued behind
 * the step under test writes to the log when its turn comes, so the log shows whether the step
 * before it has finished. Steps that need time are moved on with advance(), while the others must
 * finish within the push itself. unit_steps() must still hand out working steps after
 * install_unit_steps(nullptr).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "battle/presentation/anime_steps.h"
#include "battle/presentation/presentation_services.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace {

using battle::presentation::unit_steps;

TEST_F(UnitStepTest, PortSetsTheActiveBattleAndTakesTicketsFromTheChannels) {
    battle::presentation::install_unit_steps(nullptr);
    unit_steps().set_current_battle(*battle);
    EXPECT_EQ(battle::active_battle().get(), battle.get());
    EXPECT_EQ(unit_steps().next_look_serial(), 1u);
    EXPECT_EQ(unit_steps().next_look_serial(), 2u);
    // Captions count apart from looks: two look tickets are out, yet the first caption ticket is
    // 1. Looks use counter 1 and captions counter 5.
    EXPECT_EQ(unit_steps().next_caption_serial(), 1u);
    EXPECT_EQ(serial::serial_counter<1>, 2u);
    EXPECT_EQ(serial::serial_counter<5>, 1u);
}

TEST_F(UnitStepTest, PortLooksAreTheCameraLookSteps) {
    auto a = add_unit();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A ticket's age is set here, when it is taken, and not when its step is pushed.
    uint64_t first = unit_steps().next_look_serial();
    uint64_t second = unit_steps().next_look_serial();
    a->body->inner()->drivers.push(unit_steps().look_unit(a, first, 1, nan));
    a->body->inner()->drivers.push(unit_steps().look_full(a, second, 3, true, 0.5));
    ASSERT_EQ(g_framings.size(), 2u);
    EXPECT_EQ(g_framings[0].op, "unit");
    EXPECT_EQ(g_framings[0].unit, a.get());
    EXPECT_EQ(g_framings[0].kind_or_mode, 1);
    // NaN never compares equal, even to itself, so the rate passed through needs isnan.
    EXPECT_TRUE(std::isnan(g_framings[0].rate));
    EXPECT_EQ(g_framings[1].op, "full");
    EXPECT_EQ(g_framings[1].kind_or_mode, 3);
    EXPECT_TRUE(g_framings[1].flag);
    EXPECT_EQ(g_framings[1].rate, 0.5);
    // An older ticket after a newer one was applied does nothing.
    a->body->inner()->drivers.push(unit_steps().look_unit(a, first, 1, nan));
    EXPECT_EQ(g_framings.size(), 2u);
}

// Notes its start and finishes.
class noting_step_t : public driver::drivable_t {
public:
    explicit noting_step_t(std::string what) : what_(std::move(what)) {}
    // Finishing inside on_start lets the queue move on without waiting for a frame.
    void on_start() override {
        note(what_);
        finish();
    }

private:
    std::string what_;
};

TEST_F(UnitStepTest, PortWaitsCountTheCoresRunningTime) {
    battle::presentation::install_unit_steps(nullptr);
    struct case_t {
        double seconds;
        std::vector<std::pair<double, bool>> frames;  // elapsed, running
        // Must equal the length of frames, as the loop plays them all.
        size_t finished_after;                        // frames until the follower starts
    };
    // In the first case the running frames add up to 0.2, 0.25 and 0.3, so the follower starts on
    // the fourth.
    const case_t cases[] = {
        {0.3, {{0.2, true}, {0.5, false}, {0.05, true}, {0.05, true}}, 4},  // a paused frame counts nothing
        {0.0, {{0.0, true}, {0.016, true}}, 2},                           // the first frame with time
    };
    for (const case_t& c : cases) {
        log.clear();
        auto a = add_unit();
        auto wait = unit_steps().wait_time(*battle, c.seconds);
        a->body->inner()->drivers.push(wait)->push(std::make_shared<noting_step_t>("after"));
        size_t frames = 0;
        for (const auto& [elapsed, running] : c.frames) {
            // Checked before each frame, so a follower that starts too early fails here, and one
            // that starts too late fails after the loop.
            EXPECT_TRUE(log.empty()) << c.seconds << " frame " << frames;
            advance(elapsed, running);
            ++frames;
        }
        EXPECT_EQ(log, std::vector<std::string>{"after"}) << c.seconds;
        EXPECT_EQ(frames, c.finished_after);
    }
}

TEST_F(UnitStepTest, PortTrembleIsThePassiveDamageMotionForAThirdOfASecond) {
    battle::presentation::install_unit_steps(nullptr);
    auto a = add_unit();
    auto step = unit_steps().tremble(a);
    auto* passive = dynamic_cast<battle::unit::detail::play_passive_anime_t*>(step.get());
    ASSERT_NE(passive, nullptr);
    EXPECT_EQ(std::string(passive->name.c_str()), "DAMAGE");
    EXPECT_EQ(passive->priority, 1);
    EXPECT_DOUBLE_EQ(passive->duration, 0.3);
    // No unit: nothing to shake, the step finishes as it starts.
    auto none = unit_steps().tremble(nullptr);
    a->body->inner()->drivers.push(none)->push(std::make_shared<noting_step_t>("after"));
    EXPECT_EQ(log, std::vector<std::string>{"after"});
}

TEST_F(UnitStepTest, PortSoundAndVoiceStepsFinishAsTheyStart) {
    battle::presentation::install_unit_steps(nullptr);
    auto a = add_unit();  // a bare unit: no unit data, so not alive and no voice
    // No frame is advanced: a step that waited for its sound or voice to end would leave the log
    // empty.
    a->body->inner()->drivers.push(unit_steps().play_sound("se001", 1.0f))
        ->push(unit_steps().speak_voices({{13, a}, {16, nullptr}}))
        ->push(std::make_shared<noting_step_t>("after"));
    EXPECT_EQ(log, std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace unitsteptest
