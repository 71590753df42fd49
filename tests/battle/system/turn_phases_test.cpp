// The battle's stages run through a fake battle core: frames advance the
// sub-phases, presses confirm the result pages.
#include <gtest/gtest.h>

#include "battle/system/turn_phases.h"
#include "battle/system/unit_body.h"
#include "tests/rlib/phase_fixture.h"

namespace {

using namespace ronsel::battle::phase;
using phase_test::press_t;

// Plays the whole battle for the phases: fields a test sets beforehand answer the questions, and
// one shared log takes the calls as text. Because different kinds of call go into the same log,
// the tests can check their order against each other.
class FakeBattle : public turn_phases_port {
public:
    std::vector<std::string> log;
    int32_t now = kOutcomeUndecided;
    int32_t stored = kOutcomeUndecided;
    int turns = 0;
    int32_t gain = 0;
    // Index 0 is no element and stays as it is. The 98 is close enough to 99 to show whether a
    // gain is clamped.
    std::vector<int32_t> points = {0, 98, 1, 2, 3, 4};
    std::vector<int32_t> shown_points;
    std::vector<due_event_t> events;
    page_queue_t pages;
    std::vector<balloon_layout_t> balloons;
    std::vector<std::string> sounds;
    // Left empty, the request for input is logged and answered with null, so the chain goes no
    // further than asking.
    std::function<top_ref(ronsel::core::core_t&, device)> input_stage;

    int32_t outcome() override { return now; }
    int32_t stored_result() override { return stored; }
    // Stores the result where stored_result() reads it, and logs each call so that a second one
    // would be seen.
    void finish(int32_t o) override {
        stored = o;
        log.push_back("finish " + std::to_string(o));
    }
    bool script_has_entry(const std::string& n) override { return n == "known"; }
    void queue_script_call(const std::string& t, const std::string&) override { log.push_back("call " + t); }
    top_ref make_input_top_level(ronsel::core::core_t& core, device by) override {
        log.push_back("input");
        return input_stage ? input_stage(core, by) : nullptr;
    }
    void show_element_indicators(bool) override {}
    // Kind 2 gets a wording of its own in the log, other kinds show side and kind. Only side 1
    // reports that a voice was played.
    bool play_side_voice(int32_t side, int32_t kind) override {
        log.push_back(kind == 2 ? "result voice" : "voice " + std::to_string(side) + " " + std::to_string(kind));
        if (kind == 2) log.back() += " " + std::to_string(side);
        return side == 1;
    }
    void begin_turn() override { ++turns; }
    reinforcement_settings_t settings;
    roster_call_t roster;
    std::vector<std::shared_ptr<ronsel::battle::unit::unit_t>> reinforcements;
    bool busy = false;
    reinforcement_settings_t reinforcement_settings() override { return settings; }
    roster_call_t reinforcement_roster() override { return roster; }
    // The count asked for is logged but does not change the answer: the units given back are those
    // the test put into the list.
    std::vector<std::weak_ptr<ronsel::battle::unit::unit_t>> add_reinforcements(int32_t count) override {
        log.push_back("add " + std::to_string(count));
        return {reinforcements.begin(), reinforcements.end()};
    }
    void present_call(const std::shared_ptr<ronsel::battle::unit::unit_t>&,
                      const std::vector<std::weak_ptr<ronsel::battle::unit::unit_t>>& added) override {
        log.push_back("present " + std::to_string(added.size()));
    }
    bool is_busy(const std::shared_ptr<ronsel::battle::unit::unit_t>&) override { return busy; }
    void prune_cursor_requests() override {}
    std::vector<due_event_t> collect_due_events() override { return events; }
    // Gives no phase, so the vital step leaves its mark in the log and the turn end moves on to
    // the next step at once.
    std::shared_ptr<ronsel::common::phase::phase_t> build_vital_phase(const top_ref&, device) override {
        log.push_back("vital");
        return nullptr;
    }
    int32_t element_point_gain() override { return gain; }
    std::vector<int32_t> element_points() override { return points; }
    // Writes into the same list that element_points() reads, so the stored values can be compared
    // after the step.
    void set_element_point(int32_t i, int32_t v) override { points[size_t(i)] = v; }
    void update_element_power(const std::vector<int32_t>& v) override { shown_points = v; }
    // Moves the pages out of the fake, so a test has to fill them before the closing stage asks
    // for them.
    page_queue_t result_pages() override { return std::move(pages); }
    void frame_party_camera() override { log.push_back("camera"); }
    double since_fall = 100.0;  // the voice clock the test sets
    // Only kind 15 follows the clock a test sets. The others report 100 seconds, long enough not
    // to hold back a voice.
    double voice_seconds_since(int32_t kind) override { return kind == 15 ? since_fall : 100.0; }
    bool result_voice_on() override { return true; }
    void set_auto_mode(int32_t) override {}
    void reset_speed() override {}
    // Ten pixels for each character, so balloon widths can be worked out from the text: "abc" is
    // 30 px wide.
    int32_t measure_line(const std::string& line) override { return int32_t(line.size()) * 10; }
    // The token must not be null, because the caller may take null for a balloon that was not
    // shown; what it points to has no meaning.
    std::shared_ptr<void> show_balloon(const balloon_layout_t& l, const std::vector<std::string>&) override {
        balloons.push_back(l);
        return std::make_shared<int>(0);
    }
    void play_se(const std::string& name) override { sounds.push_back(name); }
};

// Installs the fake battle around each test. The phases reach it through a plain pointer, so the
// pointer must not outlive the member.
class TurnPhasesTest : public phase_test::PhaseTest {
protected:
    void SetUp() override {
        PhaseTest::SetUp();
        install_turn_phases(&battle);
    }
    void TearDown() override {
        // Taken back before the base fixture and the fake itself go, so nothing that runs during
        // the teardown is left with a dangling pointer.
        install_turn_phases(nullptr);
        PhaseTest::TearDown();
    }
    FakeBattle battle;
};

TEST_F(TurnPhasesTest, OpeningWaitsHalfASecondThenUpkeepAsksForInput) {
    start_opening(*mode);
    // Both sides are asked for the opening voice, side 2 first, before any time has passed.
    EXPECT_EQ(battle.log, (std::vector<std::string>{"voice 2 1", "voice 1 1"}));
    advance(0.3);
    EXPECT_EQ(battle.turns, 0);
    // 0.3 + 0.3 passes the half second. The wait ends, the turn begins and input is asked for, all
    // within this one frame.
    advance(0.3);
    EXPECT_EQ(battle.turns, 1);
    EXPECT_EQ(battle.log.back(), "input");
}

TEST_F(TurnPhasesTest, DecidedUpkeepStoresOnceAndCloses) {
    // Decided before the opening starts, so the first upkeep finds a result instead of beginning a
    // normal turn.
    battle.now = kOutcomeLost;
    start_opening(*mode);
    advance(0.5);
    EXPECT_EQ(battle.stored, kOutcomeLost);
    // No pages: the voice after 0.5 s, the camera after 1.0 s.
    advance(0.5);
    EXPECT_EQ(battle.log.back(), "result voice 2");
    advance(0.5);
    EXPECT_EQ(battle.log.back(), "camera");
    // The log covers the whole chain down to the camera, and the result was stored only once on
    // the way.
    EXPECT_EQ(std::count(battle.log.begin(), battle.log.end(), "finish -1"), 1);
}

TEST_F(TurnPhasesTest, TurnEndRunsEventsVitalAndElementPointsThenUpkeep) {
    battle.events = {{"known", "a"}, {"unknown", "b"}};
    battle.gain = 3;
    // Resuming runs the first step at once: the known event is queued before any frame has passed,
    // and the unknown one leaves no trace.
    make_turnend_top_level(*mode, device::mouse)->resume(device::mouse);
    EXPECT_EQ(battle.log, (std::vector<std::string>{"call known"}));
    advance(0.1, false);  // not running: the event step waits
    EXPECT_EQ(battle.log.size(), 1u);
    advance(0.1);
    // The event proceeded; the vital step gave nothing, so the ep step is on.
    // 98 + 3 is stored unclamped, as 101.
    EXPECT_EQ(battle.points, (std::vector<int32_t>{0, 101, 4, 5, 6, 7}));
    EXPECT_EQ(battle.shown_points, battle.points);
    // The element-point step keeps the turn end waiting after the points are stored, so the next
    // turn has not begun yet.
    advance(0.4);
    EXPECT_EQ(battle.turns, 0);
    // The event step comes round again at the very end. Without clearing the list, "call known"
    // would be logged a second time.
    battle.events.clear();
    advance(0.2);
    EXPECT_EQ(battle.turns, 1);
    EXPECT_EQ(battle.log, (std::vector<std::string>{"call known", "vital", "input"}));
}

TEST_F(TurnPhasesTest, ReinforcementCallsAndWaitsForTheCaller) {
    auto caller = std::make_shared<ronsel::battle::unit::unit_t>();
    battle.settings.enabled = true;
    battle.settings.largest_count = 3;
    // A chance of 1 at both ends makes the call certain, whatever the random roll gives.
    battle.settings.chance_at_one = 1.0f;
    battle.settings.chance_at_largest = 1.0f;
    battle.settings.calls = 0;  // at least one call
    battle.roster.live_enemies = 2;
    battle.roster.caller = caller;
    battle.reinforcements = {std::make_shared<ronsel::battle::unit::unit_t>()};
    // Holds the reinforcement step open: as long as the caller is busy, a whole second of frames
    // adds nothing to the log.
    battle.busy = true;
    make_turnend_top_level(*mode, device::mouse)->resume(device::mouse);
    EXPECT_EQ(battle.log, (std::vector<std::string>{"add 1", "present 1"}));
    advance(1.0);
    EXPECT_EQ(battle.log.size(), 2u);
    battle.busy = false;
    advance(0.1);
    // With the caller free, one short frame runs through the rest. The element-point gain is 0
    // here, so that step adds no wait before the next turn.
    EXPECT_EQ(battle.log, (std::vector<std::string>{"add 1", "present 1", "vital", "input"}));
}

TEST_F(TurnPhasesTest, NoReinforcementAboveTheLargestCount) {
    auto caller = std::make_shared<ronsel::battle::unit::unit_t>();
    battle.settings.enabled = true;
    battle.settings.largest_count = 1;
    // Two live enemies against a largest count of 1. The reinforcement step gives nothing, and the
    // vital step is the first thing logged.
    battle.roster.live_enemies = 2;
    battle.roster.caller = caller;
    make_turnend_top_level(*mode, device::mouse)->resume(device::mouse);
    EXPECT_EQ(battle.log.front(), "vital");
}

TEST_F(TurnPhasesTest, WonTurnEndSkipsBuildersButRunsVitalAndCloses) {
    battle.now = kOutcomeWon;
    battle.events = {{"known", "a"}};
    battle.gain = 3;
    make_turnend_top_level(*mode, device::mouse)->resume(device::mouse);
    // The outcome is stored before any step of the turn end runs.
    EXPECT_EQ(battle.log[0], "finish 1");
    // The vital step still runs, exactly once, while the due event and the element-point gain are
    // left out: the 98 stays 98 in spite of a gain of 3.
    EXPECT_EQ(std::count(battle.log.begin(), battle.log.end(), "vital"), 1);
    EXPECT_EQ(std::count(battle.log.begin(), battle.log.end(), "call known"), 0);
    EXPECT_EQ(battle.points[1], 98);
}

TEST_F(TurnPhasesTest, NoVictoryVoiceRightAfterAFallVoiceNorOnEscape) {
    battle.stored = kOutcomeWon;
    // Won, but only 1.5 seconds after the voice of kind 15, so the victory voice is held back.
    battle.since_fall = 1.5;
    play_result_voice();
    // The clock no longer stands in the way; now it is the result 0, an escape, that keeps the
    // voice silent.
    battle.stored = 0;
    battle.since_fall = 100.0;
    play_result_voice();
    EXPECT_TRUE(battle.log.empty());
    battle.stored = kOutcomeWon;
    play_result_voice();
    EXPECT_EQ(battle.log, (std::vector<std::string>{"result voice 1"}));
}

TEST_F(TurnPhasesTest, ResultPagesTurnOnConfirmAndEndTheChain) {
    // The result is already stored, so the closing stage starts directly on its voice, camera and
    // pages.
    battle.now = battle.stored = kOutcomeWon;
    push_pages(battle.pages, {"abc", "de"}, std::nullopt);
    // Pushed last and therefore shown first: the level-up page comes before the one with two
    // lines.
    push_pages(battle.pages, {"lv"}, std::string("se_levelup"));
    auto closing = make_closing_top_level(*mode, device::mouse);
    closing->resume(device::mouse);
    // Only the chain keeps the stage alive once the local pointer is dropped, so an expired weak
    // pointer at the end proves that the chain has let go of it.
    std::weak_ptr<ronsel::common::phase::top_level_t> w = closing;
    closing.reset();
    EXPECT_EQ(battle.log, (std::vector<std::string>{"camera"}));
    advance(0.5);
    // Both time phases end in this frame, in either order.
    std::vector<std::string> tail(battle.log.begin() + 1, battle.log.end());
    // The two phases may finish in either order, so the log is sorted before comparing. The first
    // entry, the camera call made on resuming, is left out.
    std::sort(tail.begin(), tail.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"camera", "result voice 1"}));
    ASSERT_EQ(battle.balloons.size(), 1u);
    EXPECT_EQ(battle.sounds, (std::vector<std::string>{"se_levelup"}));
    EXPECT_EQ(battle.balloons[0].width, 45.0f);  // 20 px + 25
    // Key and click in one frame: one confirm, as the mouse.
    press({press_t::key, 0x1C});
    // Pressed in the same frame as the key above. If each device confirmed for itself, both pages
    // would be gone after one input pass.
    down({press_t::mouse, 0});
    input_pass();
    ASSERT_EQ(battle.balloons.size(), 2u);
    EXPECT_EQ(battle.balloons[1].width, 55.0f);
    // Two lines: 25 + 2 x 24 = 73.
    EXPECT_EQ(battle.balloons[1].height, 73.0f);
    // The confirm has a sound of its own, and the page that follows brings none, so it is the last
    // one in the list.
    EXPECT_EQ(battle.sounds.back(), "se001");
    // A held key is no new press.
    new_poll();
    down({press_t::mouse, 0});
    input_pass();
    EXPECT_EQ(battle.sounds.size(), 2u);
    // A pad press counts only with a pad present.
    press({press_t::pad, 0});
    input_pass();
    EXPECT_EQ(battle.sounds.size(), 2u);
    ::shell::shell_state().pad_available = 1;
    press({press_t::pad, 1});
    input_pass();
    // The confirm of the last page sounds like the others, and with no page left the chain ends.
    EXPECT_EQ(battle.sounds, (std::vector<std::string>{"se_levelup", "se001", "se001"}));
    EXPECT_TRUE(w.expired());
}

}  // namespace
