// Motion playback of a puppet over a fake animation: passive and explicit
// motions, timed and notified steps, carries, restarts, passive requests by
// priority, step resolution and the timing answers.
#include <gtest/gtest.h>

#include "tests/rlib/puppet_fixture.h"

namespace {

using namespace puppettest;
using namespace ronsel::puppet;
using strings = std::vector<std::string>;

using Playback = PuppetDataTest;

// STAND is the passive motion unless another is given, whether or not the table of motions
// contains it.
std::shared_ptr<fake_puppet_t> Make(const std::string& name, std::map<std::string, fake_puppet_t::motion_t> motions,
                                    const std::string& passive = "STAND") {
    return std::make_shared<fake_puppet_t>(name, std::move(motions), passive);
}

TEST_F(Playback, WithoutTimingDataPassivesLoopAndExplicitMotionsRunOnce) {
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"ATTACK", {0.5, 10}}});
    // Mode 0 means that nothing has been chosen yet, 1 that the passive motion runs and 2 that an
    // explicit one does.
    EXPECT_EQ(p->motion.mode, 0);
    p->Frame(0.0);  // the first advance chooses the passive motion
    EXPECT_EQ(p->motion.mode, 1);
    ASSERT_EQ(p->plays, strings{"STAND"});
    // An infinite time means the step never runs out by itself; the loop comes from starting the
    // animation again at each end.
    EXPECT_EQ(p->motion.current->time, kInf);
    EXPECT_TRUE(p->motion.current->interruptible);
    // The animation ends and is started again; the time past its end is not
    // carried (the step has no notification left when it restarts).
    p->Frame(2.5);
    EXPECT_EQ(p->plays, (strings{"STAND", "STAND"}));
    EXPECT_EQ(p->current_time(), 0.0);
    p->Frame(1.0);
    EXPECT_EQ(p->plays, (strings{"STAND", "STAND", "STAND"}));

    EXPECT_TRUE(p->play_motion(string_t("ATTACK")));
    EXPECT_EQ(p->motion.mode, 2);
    // A NaN time means the step has no duration of its own and lasts until its animation ends.
    EXPECT_TRUE(std::isnan(p->motion.current->time));
    p->Frame(0.3);
    EXPECT_EQ(p->Current(), "ATTACK");
    p->Frame(0.3);  // one run of the animation, then back to the passive motion
    EXPECT_EQ(p->motion.mode, 1);
    EXPECT_EQ(p->plays, (strings{"STAND", "STAND", "STAND", "ATTACK", "STAND"}));
}

TEST_F(Playback, OverrunCarriesThroughTheFollowingStepsOfOneAdvance) {
    // A step is written as kind, interruptible flag and data: kind 2 takes a motion name and
    // seconds, kind 0 is a wait with seconds only. Names are lower case in the file and upper case
    // when looked up.
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"combo", Arr({Arr({Int(2), Bool(false), Str("a"), Real(0.25)}),
                                                                 Arr({Int(2), Bool(false), Str("b"), Real(0.25)}),
                                                                 Arr({Int(0), Bool(false), Real(0.5)})})}})}})}}));
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"A", {1.0, 10}}, {"B", {1.0, 10}}});
    p->Frame(0.0);
    p->play_motion(string_t("COMBO"));
    p->Frame(0.625);  // A takes 0.25, B 0.25, the wait the remaining 0.125
    EXPECT_EQ(p->plays, (strings{"STAND", "A", "B"}));
    EXPECT_TRUE(p->waiting);
    // The current step points into the list of the shared record, so its address tells which of
    // the three steps is running.
    EXPECT_EQ(p->motion.current, &p->motion.record->steps.at(string_t("COMBO"))[2]);
    EXPECT_DOUBLE_EQ(p->motion.elapsed, 0.125);
    EXPECT_FALSE(p->notify);  // a wait step lets the animation go
    // The wait stands at 0.125 + 0.25 = 0.375 of 0.5 s, so the explicit motion is still on; the
    // next frame brings 0.625 and ends it.
    p->Frame(0.25);
    EXPECT_EQ(p->motion.mode, 2);
    p->Frame(0.25);  // the range is done: the passive motion again
    EXPECT_EQ(p->motion.mode, 1);
    EXPECT_EQ(p->plays.back(), "STAND");
}

TEST_F(Playback, ATimedStepRestartsAShorterAnimationAndCutsALongerOne) {
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"long", Arr({Arr({Int(2), Bool(false), Str("a"), Real(2.5)})})},
                                                 {"short", Arr({Arr({Int(2), Bool(false), Str("b"), Real(0.5)})})}})}})}}));
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"A", {1.0, 10}}, {"B", {2.0, 10}}});
    p->Frame(0.0);
    p->play_motion(string_t("LONG"));
    // Two seconds pass, and A starts again at each of its two ends, which makes three starts in
    // all. The fifth frame reaches 2.5 s and closes the step.
    for (int i = 0; i < 4; ++i) p->Frame(0.5);  // A ends at 1.0 and 2.0 inside its 2.5 s step
    EXPECT_EQ(p->plays, (strings{"STAND", "A", "A", "A"}));
    EXPECT_EQ(p->motion.mode, 2);
    p->Frame(0.5);
    EXPECT_EQ(p->motion.mode, 1);
    p->play_motion(string_t("SHORT"));
    p->Frame(0.5);
    // B lasts 2.0 s but its step only 0.5 s, so STAND follows after a single frame.
    EXPECT_EQ(p->plays, (strings{"STAND", "A", "A", "A", "STAND", "B", "STAND"}));
}

TEST_F(Playback, MissingMotionsAreSkippedAndAnAllMissingRangeReturnsToThePassive) {
    // A bare string is a step too. The entries before "a" give nothing to play and are passed over
    // within play_motion, so A is current without a frame in between.
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"mixed", Arr({Str("nope"), Int(9), Str("a")})},
                                                 {"gone", Arr({Str("nope"), Str("never")})}})}})}}));
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"A", {1.0, 10}}});
    p->Frame(0.0);
    p->play_motion(string_t("MIXED"));
    EXPECT_EQ(p->Current(), "A");
    p->play_motion(string_t("GONE"));
    // With no playable step there is no current one, and the passive motion returns only with the
    // next advance.
    EXPECT_EQ(p->motion.current, nullptr);
    p->Frame(0.0);
    EXPECT_EQ(p->motion.mode, 1);
    EXPECT_EQ(p->plays, (strings{"STAND", "A", "STAND"}));
}

TEST_F(Playback, APassiveRangeOfZeroTimeStepsEndsTheAdvance) {
    // Each of these would hand the same carry round for ever.
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"stand", Arr({Arr({Int(0), Bool(false), Real(0)}),
                                                                 Arr({Int(2), Bool(false), Str("a"), Real(0)})})},
                                                 {"freeze", Arr({Arr({Int(0), Bool(false), Real(-1)})})}})}})}}));
    // STAND is missing from the motions on purpose of the range: the passive name is found in the
    // file, where it has a wait and a motion of zero seconds each.
    auto p = Make("HERO", {{"A", {1.0, 10}}});
    p->Frame(0.0);
    p->Frame(0.1);
    p->Frame(0.1);
    EXPECT_EQ(p->motion.mode, 1);
    // The leftover time is dropped and not kept for the next frame. That each Frame call returns
    // at all is the other half of the check.
    EXPECT_EQ(p->motion.carry, 0.0);
    // A single wait with a negative time must end the advance in the same way.
    auto freeze = p->add_passive(string_t("FREEZE"), false, 0);
    p->Frame(0.1);
    p->Frame(0.1);
    EXPECT_EQ(p->motion.name.view(), "FREEZE");
    EXPECT_EQ(p->motion.carry, 0.0);
}

TEST_F(Playback, AnEmptyPassiveRangePlaysNothing) {
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"stand", Arr({})}})}})}}));
    // The animation STAND exists, yet the empty range of that name takes precedence and nothing is
    // played in its place.
    auto p = Make("HERO", {{"STAND", {1.0, 10}}});
    for (int i = 0; i < 3; ++i) p->Frame(0.5);
    EXPECT_EQ(p->motion.mode, 1);
    EXPECT_TRUE(p->plays.empty());
}

TEST_F(Playback, PassiveRequestsByPriority) {
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"GUARD", {1.0, 10}}, {"SLEEP", {1.0, 10}}, {"DOWN", {1.0, 10}}});
    p->Frame(0.0);
    // The returned objects are the requests: each lasts while it is held. The one with priority 10
    // wins although the other is added later.
    auto down = p->add_passive(string_t("DOWN"), false, 10);
    auto guard = p->add_passive(string_t("GUARD"), false, 5);
    p->Frame(0.0);
    EXPECT_EQ(p->passive_name.view(), "DOWN");
    down.reset();
    // DOWN is released and SLEEP added before the next frame, so the choice is made once and GUARD
    // is not played in between.
    auto sleep = p->add_passive(string_t("SLEEP"), true, 5);  // equal priority: the later one wins
    p->Frame(0.0);
    EXPECT_EQ(p->passive_name.view(), "SLEEP");
    EXPECT_TRUE(p->passive_randomize);
    EXPECT_EQ(p->Current(), "SLEEP");
    sleep.reset();
    // Releasing a request marks the choice as outdated at once; the new choice is made by the next
    // advance.
    EXPECT_TRUE(p->passive_dirty);
    p->Frame(0.0);
    EXPECT_EQ(p->passive_name.view(), "GUARD");
    guard.reset();
    p->Frame(0.0);
    // With no request left, the default passive motion given at construction applies again.
    EXPECT_EQ(p->passive_name.view(), "STAND");
    EXPECT_TRUE(p->passive_entries.empty());
    EXPECT_EQ(p->plays, (strings{"STAND", "DOWN", "SLEEP", "GUARD", "STAND"}));

    // A request that outlives its puppet does nothing.
    auto late = p->add_passive(string_t("GUARD"), false, 0);
    // The request is released after its puppet is gone, so it must not reach for the puppet.
    p.reset();
    late.reset();
}

TEST_F(Playback, APassiveChangeWaitsForTheExplicitMotion) {
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"GUARD", {1.0, 10}}, {"ATTACK", {0.5, 10}}});
    p->play_motion(string_t("ATTACK"));  // before any passive motion was chosen
    auto guard = p->add_passive(string_t("GUARD"), false, 0);
    // At 0.25 of 0.5 s ATTACK still runs, while the name of the next passive motion is already
    // settled.
    p->Frame(0.25);
    EXPECT_EQ(p->motion.mode, 2);
    EXPECT_EQ(p->Current(), "ATTACK");
    EXPECT_EQ(p->passive_name.view(), "GUARD");
    p->Frame(0.5);
    // STAND does not appear: the choice had moved to GUARD before the passive motion got its first
    // turn.
    EXPECT_EQ(p->plays, (strings{"ATTACK", "GUARD"}));
}

TEST_F(Playback, FinishMotionOnlyAtInterruptibleSteps) {
    // Only the middle step is marked interruptible. The animations last 5 s, so it is the step
    // times of 1 s that move the range on.
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"cast", Arr({Arr({Int(2), Bool(false), Str("a"), Real(1)}),
                                                                Arr({Int(2), Bool(true), Str("b"), Real(1)}),
                                                                Arr({Int(2), Bool(false), Str("a"), Real(1)})})}})}})}}));
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"A", {5.0, 10}}, {"B", {5.0, 10}}});
    p->Frame(0.0);
    // Returns true when there is nothing to wait for. A refusal, as for the first step of CAST,
    // leaves the motion running.
    EXPECT_TRUE(p->finish_motion());  // nothing explicit runs
    p->play_motion(string_t("CAST"));
    EXPECT_FALSE(p->finish_motion());
    EXPECT_EQ(p->Current(), "A");
    p->Frame(1.0);
    EXPECT_EQ(p->Current(), "B");
    // The interruptible flag runs on to the end of the list.
    EXPECT_TRUE(p->motion.record->steps.at(string_t("CAST"))[2].interruptible);
    // The passive motion starts inside the call, with no frame needed.
    EXPECT_TRUE(p->finish_motion());
    EXPECT_EQ(p->motion.mode, 1);
    EXPECT_EQ(p->Current(), "STAND");
}

TEST_F(Playback, ShortValuesReachOnMotionStarted) {
    // The value beside the motions is the default for the puppet and one inside a motion replaces
    // it: STAND gets 0.25, ATTACK 2. The mage has neither and gets 0.
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{".short", Real(0.25)}, {"attack", Obj({{".short", Real(2)}})}})},
                                    {"mage", Obj({{"x", Arr({})}})}})}}));
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"ATTACK", {1.0, 10}}});
    p->Frame(0.0);
    p->play_motion(string_t("ATTACK"));
    EXPECT_EQ(p->started, (std::vector<float>{0.25f, 2.0f}));
    auto m = Make("MAGE", {{"STAND", {1.0, 10}}});
    m->Frame(0.0);
    EXPECT_EQ(m->started, std::vector<float>{0.0f});
}

TEST_F(Playback, StepResolution) {
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({
                                                 {"pose", Arr({Arr({Int(2), Bool(false), Str("still"), Real(1)}),
                                                               Arr({Int(2), Bool(false), Str("still"), Real(0.0005)})})},
                                                 {"spin", Arr({Arr({Int(3), Bool(false), Str("turn"), Int(3)})})},
                                                 {"miss", Arr({Arr({Int(3), Bool(false), Str("nope"), Int(3)})})},
                                             })}})}}));
    auto p = Make("HERO", {{"STILL", {0.0, 1}}, {"TURN", {0.5, 10}}});
    const step_list_t& pose = p->motion.record->steps.at(string_t("POSE"));
    // Two steps were written and three are found: the first, a still motion of 1 s, was split into
    // a very short step that sets the pose and an unnamed wait for the rest.
    ASSERT_EQ(pose.size(), 3u);
    EXPECT_EQ(pose[0].name.view(), "STILL");
    EXPECT_EQ(pose[0].resolution, 1);
    // The wait takes the double just below 0.9999 and the pose the remainder of about 0.0001, so
    // both together make up the written 1 s.
    const double w = std::nextafter(1.0 - 0.0001, 0.0);
    EXPECT_EQ(pose[0].time, 1.0 - w);
    EXPECT_NEAR(pose[0].time, 0.0001, 1e-12);
    EXPECT_TRUE(pose[1].name.empty());
    EXPECT_EQ(pose[1].time, w);
    EXPECT_FALSE(pose[1].interruptible);
    EXPECT_EQ(pose[2].time, 0.0005);  // too short to split
    EXPECT_EQ(pose[2].resolution, 1);
    const step_t& spin = p->motion.record->steps.at(string_t("SPIN"))[0];
    // Three runs of 0.5 s become one time just below 1.5, so the step is over before the animation
    // reaches its third end. The repeat count is used up by this and set to 0.
    EXPECT_EQ(spin.time, std::nextafter(1.5, 0.0));
    EXPECT_EQ(spin.repeat, 0u);
    EXPECT_EQ(spin.resolution, 2);
    const step_t& miss = p->motion.record->steps.at(string_t("MISS"))[0];
    EXPECT_EQ(miss.resolution, 2);
    // A motion that does not exist has no length, so its three repeats come to no time at all; the
    // step still counts as resolved.
    EXPECT_EQ(miss.time, 0.0);

    // Information is asked once per motion name and shared by the record.
    const motion_info_t i = p->info(string_t("NOPE"));
    EXPECT_FALSE(i.valid);
    EXPECT_TRUE(i.still);
    EXPECT_EQ(i.length, 0.0);
    EXPECT_EQ(i.marker, -1);
    // Taken after the first question about NOPE, so the failed answer is part of what the second
    // puppet must find in the cache.
    const int asked = p->queries;
    auto q = Make("HERO", {{"STILL", {0.0, 1}}, {"TURN", {0.5, 10}}});
    q->info(string_t("TURN"));
    q->info(string_t("NOPE"));
    // The second puppet has the same kind and name and so the same record: TURN was asked while
    // its steps were resolved, NOPE by the first puppet.
    EXPECT_EQ(q->queries, 0);
    EXPECT_EQ(p->queries, asked);
    // The record is resolved once: the second puppet left it as it was.
    EXPECT_EQ(q->motion.record->steps.at(string_t("POSE")).size(), 3u);
}

TEST_F(Playback, TimingAnswers) {
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({
                                                 {"slash", Obj({{".hit", Real(0.8)},
                                                                {".hm", Arr({Int(2)})},
                                                                {".anime", Arr({Arr({Int(0), Bool(true), Real(0.25)}),
                                                                                Str("swing")})}})},
                                                 {"fly", Arr({Arr({Int(1), Bool(false), Str("swing")})})},
                                                 {"cheer", Obj({{".launch", Real(0.1)}, {".end", Real(0.3)}})},
                                             })}})}}));
    auto p = Make("HERO", {{"STAND", {1.0, 10}}, {"SWING", {0.5, 10}}});
    const motion_summary_t s = p->motion_summary(string_t("SLASH"), false);
    EXPECT_TRUE(s.interruptible_at_start);
    EXPECT_TRUE(s.interruptible_at_end);
    // The wait of 0.25 and one run of SWING at 0.5 make 0.75. The interruptible flag of the wait
    // carries on to the end.
    EXPECT_EQ(s.total, 0.75);
    const motion_timing_t& slash = p->motion_timing(string_t("SLASH"), false);
    // The hit at 0.8 lies beyond the 0.75 of the steps, so the end moves to the next double above
    // it and the hit falls before the end.
    EXPECT_EQ(slash.end, std::nextafter(0.8, 1.0));  // after the last hit
    // FLY holds a single step of kind 1 with no time given, and its end is infinite.
    EXPECT_EQ(p->motion_timing(string_t("FLY"), false).end, kInf);
    EXPECT_EQ(p->motion_timing(string_t("CHEER"), false).end, 0.3);
    // A motion the file does not time: one run of its animation.
    const motion_timing_t& swing = p->motion_timing(string_t("SWING"), false);
    EXPECT_EQ(swing.launch, 0.0);
    EXPECT_TRUE(swing.hits.empty());
    // The end is just below the 0.5 s of the animation, in the same way as for the repeated step
    // of SPIN.
    EXPECT_EQ(swing.end, std::nextafter(0.5, 0.0));
    EXPECT_FALSE(swing.interruptible_at_start);

    ASSERT_NE(p->hm(string_t("SLASH")), nullptr);
    EXPECT_EQ(p->hm(string_t("SLASH"))->number, 2);
    // Asking by name does not need the motion to run, but the current one follows what is playing:
    // none before SLASH starts, and none again once SWING replaces it.
    EXPECT_EQ(p->current_hm(), nullptr);
    p->play_motion(string_t("SLASH"));
    EXPECT_EQ(p->current_hm(), p->hm(string_t("SLASH")));
    p->play_motion(string_t("SWING"));
    EXPECT_EQ(p->current_hm(), nullptr);
}

TEST_F(Playback, APuppetThatDidNotLoadLeavesItsRecordUnresolved) {
    WritePuppetFile(Obj({{"S", Obj({{"hero", Obj({{"spin", Arr({Arr({Int(3), Bool(false), Str("turn"), Int(3)})})}})}})}}));
    // This puppet has no motions and reports that it is not loaded. Resolving the steps with it
    // would have found no lengths, and the record is shared by name.
    auto failed = std::make_shared<fake_puppet_t>("HERO", std::map<std::string, fake_puppet_t::motion_t>{}, "STAND",
                                                  false);
    EXPECT_EQ(failed->kind, 'S');
    // The repeat count is still the 3 from the file, whereas a resolved step has 0 there.
    EXPECT_EQ(failed->motion.record->steps.at(string_t("SPIN"))[0].repeat, 3u);
    EXPECT_FALSE(failed->motion.record->fresh);
    EXPECT_EQ(failed->queries, 0);
}

}  // namespace
