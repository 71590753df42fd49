// The action phase and the presentation builder on virtual time: recording
// unit steps run on a clock that jumps from one wait's end to the next.
#include <gtest/gtest.h>

#include "foundation/system/seam_log.h"
#include "tests/battle/presentation/presentation_fixture.h"

namespace presentationtest {
namespace {

constexpr double kEps = 1e-9;



TEST_F(PresentationTest, SecondActionLaunchesAQuarterSecondAfterTheFirstMotionEnds) {
    unit_ref a = add_unit("A"), b = add_unit("B"), c = add_unit("C", 2);
    motion("A", 0.3, {0.5}, 1.0);
    motion("B", 0.3, {0.6}, 1.2);
    make_phase({action(a, {c}), action(b, {c})});
    clock.run();
    // A's motion starts at once; B's launch (0.3 s into its motion) lands at
    // the end of A's motion (1.0) + 0.25, less the 0.01 lead of the launch.
    EXPECT_NEAR(clock.first("motion A"), 0.0, kEps);
    EXPECT_NEAR(clock.first("motion B") + 0.3, 1.0 + 0.25 + 0.01, kEps);
    // The camera returns to the full view at the end of the last motion.
    EXPECT_NEAR(clock.first("full B 3 0 nan"), clock.first("motion B") + 1.2, kEps);
}

TEST_F(PresentationTest, ChainedActionLaunchesAtTheEndOfThePreviousMotion) {
    unit_ref a = add_unit("A"), b = add_unit("B"), c = add_unit("C", 2);
    motion("A", 0.3, {0.5}, 1.0);
    motion("B", 0.4, {0.6}, 1.2);
    auto second = action(b, {c});
    second->chained = true;
    make_phase({action(a, {c}), second});
    clock.run();
    EXPECT_NEAR(clock.first("motion B") + 0.4, 1.0 + 0.01, kEps);
}

TEST_F(PresentationTest, ActorThatWasTargetedWaitsUntilThePreviousActorIsHome) {
    unit_ref a = add_unit("A"), b = add_unit("B", 2);
    motion("A", 0.0, {0.5}, 1.0);
    motion("B", 0.0, {0.5}, 1.0);
    passes.on_numbers = [&](presentation::build_context_t& ctx) {
        if (name_of(ctx.actor) == "A") ctx.phase.actor_free_at = 2.0;  // A walks home for 1 s
    };
    make_phase({action(a, {b}), action(b, {a})});
    clock.run();
    // The previous actor A is B's target: B's launch waits for A at 2.0, then
    // the late margin of 0.05.
    EXPECT_NEAR(clock.first("motion B"), 2.0 + 0.05 + 0.01, kEps);
}

TEST_F(PresentationTest, TwoKnockedOutUnitsFallAfterAPauseWithOneLookSerial) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2), y = add_unit("Y", 2);
    motion("A", 0.2, {0.4}, 1.0);
    auto r = action(a, {x, y});
    r->knocked_out = {x, y};
    make_phase({r});
    clock.run();
    // Motion end 1.0, pause 0.2, then two falls of 0.5 s each.
    EXPECT_NEAR(clock.first("look X 1 nan"), 1.2, kEps);
    EXPECT_NEAR(clock.first("tremble X"), 1.2, kEps);
    EXPECT_NEAR(clock.first("sound ef228 1.0"), 1.3, kEps);
    EXPECT_NEAR(clock.first("voices 13:X"), 1.3, kEps);
    EXPECT_NEAR(clock.first("look Y 1 nan"), 1.7, kEps);
    EXPECT_NEAR(clock.first("voices 13:Y"), 1.8, kEps);
    EXPECT_NEAR(clock.first("full A 3 0 nan"), 2.2, kEps);
    // One serial for both falls (taken after the build's own), the full
    // view's serial after it.
    ASSERT_EQ(steps.look_serials.size(), 3u);
    EXPECT_EQ(steps.look_serials[0], steps.look_serials[1]);
    EXPECT_EQ(steps.look_serials[0], passes.builds[0].look_serial + 1);
    EXPECT_EQ(steps.look_serials[2], steps.look_serials[0] + 1);
}

TEST_F(PresentationTest, TimelineOfOneActionWithTwoFalls) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2), y = add_unit("Y", 2);
    motion("A", 0.2, {0.4}, 1.0);
    auto r = action(a, {x, y});
    r->knocked_out = {x, y};
    make_phase({r});
    clock.run();
    // The motion with its animation and the camera on the targets, the
    // slots of the last hit and the end, the 0.2 s pause, two falls, the
    // camera's return.
    EXPECT_EQ(clock.dump(),
              "0 motion A\n"
              "0 anime A ATTACK 1\n"
              "0 look points A nan\n"
              "0 wait 1.000000\n"
              "0 wait 0.400000\n"
              "1000 wait 0.200000\n"
              "1200 look X 1 nan\n"
              "1200 tremble X\n"
              "1200 wait 0.100000\n"
              "1300 sound ef228 1.0\n"
              "1300 voices 13:X\n"
              "1300 wait 0.400000\n"
              "1700 look Y 1 nan\n"
              "1700 tremble Y\n"
              "1700 wait 0.100000\n"
              "1800 sound ef228 1.0\n"
              "1800 voices 13:Y\n"
              "1800 wait 0.400000\n"
              "2200 full A 3 0 nan\n");
}

TEST_F(PresentationTest, KnockedOutUnitsOfAnActionFallAtTheStartOfTheNext) {
    unit_ref a = add_unit("A"), b = add_unit("B"), x = add_unit("X", 2), gone = add_unit("G", 2);
    motion("A", 0.0, {0.5}, 1.0);
    motion("B", 0.0, {0.5}, 1.0);
    auto first = action(a, {x});
    first->knocked_out = {gone, x};
    units.erase(std::find_if(units.begin(), units.end(), [](const auto& u) { return u->name == "G"; }));
    gone.reset();
    auto second = action(b);
    second->chained = true;
    make_phase({first, second});
    clock.run();
    // B's chain starts at A's motion end (chained) plus the launch lead of
    // 0.01, the fall of X first: the gone unit is skipped; B's motion follows
    // 0.5 s later.
    EXPECT_NEAR(clock.first("look X 1 nan"), 1.01, kEps);
    EXPECT_NEAR(clock.first("voices 13:X"), 1.11, kEps);
    EXPECT_NEAR(clock.first("motion B"), 1.51, kEps);
    EXPECT_EQ(clock.all("look X 1 nan").size(), 1u);
    EXPECT_TRUE(std::isnan(clock.first("look G 1 nan")));
    EXPECT_EQ(steps.look_serials[0], passes.builds[1].look_serial);
}

TEST_F(PresentationTest, CounterTokenIsReleasedItsDelayAfterItsStep) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.1, {0.4}, 1.0);
    std::weak_ptr<void> token;
    passes.on_numbers = [&](presentation::build_context_t& ctx) {
        auto t = std::make_shared<int>(1);
        token = t;
        ctx.phase.counter_release = {ctx.end - ctx.first_hit() + 1.0, ctx.node_at(ctx.first_hit()), t};
    };
    make_phase({action(a, {x})});
    EXPECT_TRUE(phase->counter_release.token == nullptr);
    EXPECT_FALSE(token.expired());
    clock.run();
    // First hit 0.4, delay 1.0 - 0.4 + 1.0: released at 2.0, beside the chain.
    EXPECT_NEAR(clock.first("relinquish"), 2.0, kEps);
    EXPECT_TRUE(token.expired());
    EXPECT_NEAR(clock.first("full A 3 0 nan"), 1.0, kEps);
}

TEST_F(PresentationTest, WalkInsideTheMotionShiftsHitsAndEnd) {
    unit_ref a = add_unit("A");
    motion("A", 0.1, {0.7, 0.5}, 1.0);
    passes.on_plan = [](presentation::build_context_t& ctx) {
        ctx.walk_before = 0.8;
        ctx.walk = 0.0;
    };
    auto r = action(a);
    static bt_skill_t skill{};
    skill.flags2 = 0x1000;
    r->skill = &skill;
    make_phase({r});
    ASSERT_EQ(passes.builds.size(), 1u);
    ASSERT_EQ(passes.builds[0].hits.size(), 2u);
    EXPECT_NEAR(passes.builds[0].hits[0], 1.25, kEps);
    EXPECT_NEAR(passes.builds[0].hits[1], 1.45, kEps);
    EXPECT_NEAR(passes.builds[0].end, 1.8, kEps);
}

TEST_F(PresentationTest, MotionTimingOverrideAndLaunchAsOnlyHit) {
    unit_ref a = add_unit("A");
    motion("A", 0.35, {}, 0.9);
    make_phase({action(a)});
    ASSERT_EQ(passes.builds.size(), 1u);
    EXPECT_EQ(passes.builds[0].hits, std::vector<double>({0.35}));
    EXPECT_NEAR(passes.builds[0].end, 0.9, kEps);
}

TEST_F(PresentationTest, ResultWithoutMotionGetsEndAndLaunchZeroAndFiniteSlots) {
    unit_ref a = add_unit("A"), b = add_unit("B");
    motion("B", 0.2, {0.3}, 0.5);
    make_phase({action(a), action(b)});
    ASSERT_EQ(passes.builds.size(), 2u);
    EXPECT_EQ(passes.builds[0].launch, 0.0);
    EXPECT_EQ(passes.builds[0].end, 0.0);
    EXPECT_TRUE(passes.builds[0].hits.empty());
    for (const auto& keys : passes.slot_keys)
        for (double t : keys) EXPECT_TRUE(std::isfinite(t));
    clock.run();
    // The motionless action has length 0: the next launches 0.25 s after its start.
    EXPECT_NEAR(clock.first("motion B") + 0.2, 0.25 + 0.01, kEps);
    EXPECT_NEAR(clock.first("full B 3 0 nan"), clock.first("motion B") + 0.5, kEps);
}

TEST_F(PresentationTest, TimeSlotOfANonFiniteTimeIsTheMotionStart) {
    unit_ref a = add_unit("A");
    motion("A", 0.0, {0.5}, 1.0);
    std::vector<bool> same;
    passes.on_numbers = [&](presentation::build_context_t& ctx) {
        same.push_back(ctx.node_at(NAN) == ctx.motion_start);
        same.push_back(ctx.node_at(0.5) == ctx.node_at(0.5));
        same.push_back(ctx.node_at(0.5) != ctx.node_at(0.6));
        same.push_back(ctx.node_at_cast(-5.0) == ctx.after_camera);
    };
    make_phase({action(a)});
    EXPECT_EQ(same, std::vector<bool>({true, true, true, true}));
    EXPECT_NE(Log().find("not finite"), std::string::npos);
}

TEST_F(PresentationTest, FlagsOfEachBuildComeFromTheFollow) {
    unit_ref a = add_unit("A"), b = add_unit("B"), c = add_unit("C", 2), d = add_unit("D", 2);
    auto first = action(a, {c});
    auto counter = action(c, {a});
    counter->targets[0].streak_a = 2;
    first->follow_up = counter;
    first->knocked_out = {d};
    counter->knocked_out = {};
    auto last = action(b, {c});
    last->units_fix_early = std::make_unique<named_fix_t>("early");
    make_phase({first, nullptr, last});
    ASSERT_EQ(passes.builds.size(), 3u);
    // The first build's flags from its follow-up, the follow-up's from the
    // next non-empty action; the follow-up receives the first record.
    EXPECT_EQ(passes.builds[0].actor, "A");
    EXPECT_TRUE(passes.builds[0].next_has_streak);
    EXPECT_FALSE(passes.builds[0].next_has_early_fix);
    EXPECT_FALSE(passes.builds[0].has_previous);
    EXPECT_EQ(passes.builds[1].actor, "C");
    EXPECT_FALSE(passes.builds[1].next_has_streak);
    EXPECT_TRUE(passes.builds[1].next_has_early_fix);
    EXPECT_TRUE(passes.builds[1].has_previous);
    EXPECT_EQ(passes.builds[2].actor, "B");
    EXPECT_FALSE(passes.builds[2].next_has_streak);
    EXPECT_FALSE(passes.builds[2].next_has_early_fix);
    // The knocked-out unit moved to the follow-up and fell in the last build.
    EXPECT_TRUE(first->knocked_out.empty());
    EXPECT_TRUE(counter->knocked_out.empty());
    clock.run();
    EXPECT_EQ(clock.all("look D 1 nan").size(), 1u);
}

TEST_F(PresentationTest, UnitsFixesRunAfterTheLastHitOfTheLastAction) {
    unit_ref a = add_unit("A");
    motion("A", 0.1, {0.3, 0.6}, 1.0);
    std::vector<std::unique_ptr<calculator::units_fix_t>> fixes;
    fixes.push_back(std::make_unique<named_fix_t>("one"));
    fixes.push_back(nullptr);
    fixes.push_back(std::make_unique<named_fix_t>("two"));
    make_phase({action(a)}, std::move(fixes));
    clock.run();
    EXPECT_NEAR(clock.first("fix one"), 0.6, kEps);
    EXPECT_NEAR(clock.first("fix two"), 0.6, kEps);
}

TEST_F(PresentationTest, UnitsFixesWithNowhereToGoAreFreedUnapplied) {
    struct counted_fix_t : calculator::units_fix_t {
        explicit counted_fix_t(int& freed) : freed(freed) {}
        ~counted_fix_t() override { ++freed; }
        int& freed;
    };
    int freed = 0;
    unit_ref gone = add_unit("G");
    auto r = action(gone);
    units.clear();
    gone.reset();
    std::vector<std::unique_ptr<calculator::units_fix_t>> fixes;
    fixes.push_back(std::make_unique<counted_fix_t>(freed));
    fixes.push_back(std::make_unique<counted_fix_t>(freed));
    make_phase({r}, std::move(fixes));
    EXPECT_EQ(freed, 2);
    EXPECT_TRUE(clock.events.empty());
}

TEST_F(PresentationTest, WithoutTailFallsAndCameraReturnAreDropped) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.1, {0.3}, 1.0);
    passes.after_closing = [](presentation::build_context_t& ctx) { ctx.phase.tail.reset(); };
    auto r = action(a, {x});
    r->knocked_out = {x};
    make_phase({r});
    EXPECT_TRUE(phase->knocked_out.empty());
    clock.run();
    EXPECT_TRUE(clock.all("look X 1 nan").empty());
    EXPECT_TRUE(clock.all("full A 3 0 nan").empty());
    EXPECT_EQ(phase->stack().size(), 1u);  // the waiting phase still watches A
}

TEST_F(PresentationTest, FollowUpReceivesTheFirstRecord) {
    unit_ref a = add_unit("A"), c = add_unit("C", 2);
    std::vector<const presentation::return_leg_t*> previous;
    std::vector<presentation::return_leg_t> initial;
    passes.on_plan = [&](presentation::build_context_t& ctx) {
        previous.push_back(ctx.previous);
        initial.push_back(ctx.out);
        if (name_of(ctx.actor) == "A") {
            ctx.out.duration = 0.75;
            ctx.out.stand_point = win::D3DXVECTOR3(1, 2, 3);
        } else {
            ASSERT_NE(ctx.previous, nullptr);
            EXPECT_EQ(ctx.previous->duration, 0.75);
            EXPECT_EQ(ctx.previous->stand_point.z, 3.0f);
        }
    };
    auto first = action(a, {c});
    first->follow_up = action(c, {a});
    make_phase({first});
    ASSERT_EQ(previous.size(), 2u);
    EXPECT_EQ(previous[0], nullptr);
    // Every build starts from {0, no point}.
    EXPECT_EQ(initial[0].duration, 0.0);
    EXPECT_TRUE(std::isnan(initial[0].stand_point.x) && std::isnan(initial[0].stand_point.y) &&
                std::isnan(initial[0].stand_point.z));
    EXPECT_TRUE(std::isnan(initial[1].stand_point.x));
}

TEST_F(PresentationTest, WaitingPhaseEndsWhenTheLastActorIsIdleAndTurnEndFollows) {
    unit_ref a = add_unit("A");
    motion("A", 0.1, {0.3}, 1.0);
    make_phase({action(a)});
    EXPECT_EQ(steps.current_battle_sets, 1);
    ASSERT_EQ(phase->stack().size(), 1u);
    advance_frame();
    EXPECT_EQ(phase->stack().size(), 1u);  // A's steps still run
    EXPECT_EQ(system.turnend_made, 0);
    clock.run();
    advance_frame(0.0);
    EXPECT_TRUE(phase->stack().empty());
    EXPECT_EQ(system.turnend_made, 1);
}

TEST_F(PresentationTest, WaitingPhaseClosesWhenTheLastActorLeaves) {
    unit_ref a = add_unit("A");
    motion("A", 0.1, {0.3}, 1.0);
    make_phase({action(a)});
    ASSERT_EQ(phase->stack().size(), 1u);
    phase->last_actor.reset();
    phase->previous_actor.reset();
    a.reset();
    units.clear();
    inputter::state_t paused;
    battle->advancers.for_each([&](advancer::node_t& n) { n.advance(paused); });
    EXPECT_EQ(phase->stack().size(), 1u);  // not on a frame that does not run
    advance_frame();
    EXPECT_TRUE(phase->stack().empty());
    EXPECT_EQ(system.turnend_made, 1);
}

TEST_F(PresentationTest, NoLiveActorMeansNoStepsAndTurnEndAtOnce) {
    unit_ref gone = add_unit("G");
    auto r = action(gone);
    units.clear();
    gone.reset();
    make_phase({r, nullptr});
    EXPECT_TRUE(passes.builds.empty());
    EXPECT_TRUE(phase->stack().empty());
    EXPECT_FALSE(phase->tail);
    phase->resume(common::phase::device::mouse);
    EXPECT_EQ(system.turnend_made, 1);
}

}  // namespace
}  // namespace presentationtest

namespace presentationtest {
namespace {

// How the second action's start follows from what the first left behind.
struct start_case_t {
    const char* name;
    uint32_t flags_b;            // of the second action's skill
    double walk, walk_before;    // of the second action
    double prelude, show;        // of the second action
    double extra_delay;          // left by the first action
    double actor_free_at;        // left by the first action (its motion ends at 1.0)
    double targets_free_at;
    bool x_recent, b_recent;     // X / the second actor among the recent targets
    bool x_returning;            // X walks home after the first action
    double want_start;           // the second motion's start; its launch is 0.3 s later
};

class StartScheduling : public PresentationTest, public ::testing::WithParamInterface<start_case_t> {};

TEST_P(StartScheduling, SecondMotionStart) {
    const start_case_t& k = GetParam();
    unit_ref a = add_unit("A"), b = add_unit("B"), x = add_unit("X", 2);
    motion("A", 0.0, {0.5}, 1.0);
    motion("B", 0.3, {0.6}, 1.2);
    passes.after_closing = [&](presentation::build_context_t& ctx) {
        if (name_of(ctx.actor) != "A") return;
        auto& p = ctx.phase;
        p.extra_delay = k.extra_delay;
        p.actor_free_at = k.actor_free_at;
        p.targets_free_at = k.targets_free_at;
        if (k.x_recent) p.recent_targets.push_back(x.get());
        if (k.b_recent) p.recent_targets.push_back(b.get());
        if (k.x_returning) p.returning_unit = x;
    };
    passes.on_plan = [&](presentation::build_context_t& ctx) {
        if (name_of(ctx.actor) != "B") return;
        ctx.walk = k.walk;
        ctx.walk_before = k.walk_before;
        ctx.prelude = k.prelude;
        ctx.show = k.show;
    };
    static bt_skill_t skill{};
    skill.flags2 = k.flags_b;
    auto second = action(b, {x});
    second->skill = &skill;
    make_phase({action(a, {x}), second});
    clock.run();
    EXPECT_NEAR(clock.first("motion B"), k.want_start, kEps);
}

// Launch offset L = lead + walk part + 0.3 - 0.01; the start is
// max(0, earliest - L) after the first motion start.
INSTANTIATE_TEST_SUITE_P(
    Rules, StartScheduling,
    ::testing::Values(
        // earliest 1.0 + 0.2 + 0.05; L 0.29
        start_case_t{"plain", 0, 0, 0, 0, 0, 0, 1.0, 1.0, false, false, false, 0.96},
        // the prelude leads by at most 0.25: L 0.54
        start_case_t{"prelude lead", 0, 0, 0, 0.4, 0.3, 0, 1.0, 1.0, false, false, false, 0.71},
        start_case_t{"short prelude", 0, 0, 0, 0.1, 0.0, 0, 1.0, 1.0, false, false, false, 0.86},
        // an approach walk of 0.5 and no lead: L 0.79
        start_case_t{"approach", 0x400, 0.5, 0.5, 0.4, 0, 0, 1.0, 1.0, false, false, false, 0.46},
        // a walk inside the motion counts its walk before the approach flag
        start_case_t{"walk in motion", 0x1000, 0, 0.6, 0.4, 0, 0, 1.0, 1.0, false, false, false, 0.36},
        // revivals of the first action delay the second
        start_case_t{"extra delay", 0, 0, 0, 0, 0, 3.0, 1.0, 1.0, false, false, false, 3.96},
        // a recent target: targets free at 1.5 + 0.1, then the late margin
        start_case_t{"recent target", 0, 0, 0, 0, 0, 0, 1.0, 1.5, true, false, false, 1.36},
        start_case_t{"recent target early", 0, 0, 0, 0, 0, 0, 1.0, 1.05, true, false, false, 0.96},
        // the actor was a recent target: 1.0 + L + 0.1 + 0.05
        start_case_t{"actor was target", 0, 0, 0, 0, 0, 0, 1.0, 1.0, false, true, false, 1.15},
        // the returning unit is a target: home at 1.1 plus the walk 0.5
        start_case_t{"returning target", 0x400, 0.5, 0.5, 0, 0, 0, 1.1, 1.0, false, false, true, 0.86},
        start_case_t{"returning not late", 0x400, 0.5, 0.5, 0, 0, 0, 0.5, 1.0, false, false, true, 0.46}),
    [](const ::testing::TestParamInfo<start_case_t>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// The unit steps as the program has them; the camera looks, which are real
// steps on real battle units, answer with instant steps: this fixture's units
// are opaque stand-ins.
class stand_in_steps_t : public presentation::unit_steps_port {
public:
    step_ref look_unit(const unit_ref&, uint64_t, int32_t, double) override {
        return std::make_shared<presentation::instant_step_t>();
    }
    step_ref look_full(const unit_ref&, uint64_t, int32_t, bool, double) override {
        return std::make_shared<presentation::instant_step_t>();
    }
};

TEST_F(PresentationTest, StandInsAnswerThroughTheSeamLog) {
    unit_ref a = add_unit("A");
    stand_in_steps_t stand_ins;
    presentation::install_unit_steps(&stand_ins);
    presentation::install_passes(nullptr);
    foundation::set_trace_recording(true);
    foundation::clear_traced_steps();
    make_phase({action(a), action(a)});
    // The waits count the battle's running time; the phase hands over once they are over.
    clock.run();
    for (int frame = 0; frame < 600 && system.turnend_made == 0; ++frame) {
        advance_frame(0.05);
        clock.run();
    }
    EXPECT_EQ(system.turnend_made, 1);
    std::vector<std::string> traced = foundation::traced_steps();
    foundation::set_trace_recording(false);
    foundation::clear_traced_steps();
    // The motion script, the hit marks, the numbers and the closing are
    // built: they call no stand-in of their own.
    for (const char* pass : {"presentation motion script", "presentation hit marks",
                             "presentation numbers and voices", "presentation closing"})
        EXPECT_EQ(std::count(traced.begin(), traced.end(), pass), 0) << pass;
    EXPECT_EQ(std::count(traced.begin(), traced.end(), "wait_time step"), 0);
}

}  // namespace
}  // namespace presentationtest
