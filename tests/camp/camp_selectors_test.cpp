// The camp's selectors: the angle reduction, the direction reader with its
// repeat on the fake clock, the keyboard focus, the page keys, the unit
// selector's neighbours and click directions, and the command row's callback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "camp/camp_skill_phase.h"
#include "tests/camp/camp_fixture.h"

#include "foundation/system/clock.h"

namespace {

using namespace ronsel;
using camptest::CampTest;
using camptest::g_sounds;

// Seconds shown by the fake clock. SetUp puts it back to 100 for each test, and time passes only
// when a test adds to it, so the repeat checks don't depend on how fast the test runs.
double g_selector_now = 0.0;
double SelectorClock() { return g_selector_now; }

// The result lies from 0 up to but not including the modulus, whatever the sign of x: -0.5 mod 2
// is -0.5 + 2 = 1.5, and -4 mod 2 is 0. A modulus of zero or below gives 0 instead of NaN. The
// infinities are the special cases: -inf gives the low end, 0, and +inf gives the modulus itself.
TEST(CampArithmetic, PositiveFmod) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct case_t {
        double x, m, expected;
    };
    const case_t cases[] = {
        {5.5, 2.0, 1.5}, {-0.5, 2.0, 1.5}, {-4.0, 2.0, 0.0}, {-5.0, 2.0, 1.0}, {0.0, 2.0, 0.0},
        {3.0, 0.0, 0.0}, {3.0, -1.0, 0.0}, {-inf, 2.0, 0.0}, {inf, 2.0, 2.0},
    };
    for (const case_t& c : cases) EXPECT_EQ(camp::positive_fmod(c.x, c.m), c.expected) << c.x << " mod " << c.m;
    // NaN compares unequal even to itself, so these cases can't sit in the EXPECT_EQ table above.
    EXPECT_TRUE(std::isnan(camp::positive_fmod(nan, 2.0)));
    EXPECT_TRUE(std::isnan(camp::positive_fmod(1.0, nan)));
    EXPECT_TRUE(std::isnan(camp::positive_fmod(1.0, inf)));
    // wrap_into reduces into a range that holds its low end but not its high end: 0.75 lies one
    // range length of 1 above -0.25, and 0.5 comes out as -0.5, while -0.5 stays as it is.
    EXPECT_EQ(camp::wrap_into(0.75, -0.5, 0.5), -0.25);
    EXPECT_EQ(camp::wrap_into(0.5, -0.5, 0.5), -0.5);
    EXPECT_EQ(camp::wrap_into(-0.5, -0.5, 0.5), -0.5);
}

// Adds a hand-moved clock and fixed repeat times to the camp fixture, and two helpers that feed a
// direction straight into one selector without running a whole frame.
class CampSelectors : public CampTest {
protected:
    void SetUp() override {
        CampTest::SetUp();
        g_selector_now = 100.0;
        // The fake clock has to be in place before the time is first read on the next line,
        // otherwise the time base would come from another clock than the later reads.
        foundation::set_clock_source(&SelectorClock);
        (void)get_time_seconds();  // the time base starts here
        // These settings need the input object, which the base SetUp creates. The clock steps of
        // the repeat test are chosen around them: 0.5 s before the first repeat, 0.1 s between
        // later ones.
        g_DIApplication->repeatDelay = 0.5;
        g_DIApplication->repeatInterval = 0.1;
    }
    void TearDown() override {
        // Takes the fake clock out again, so no later test runs on a time that stands still.
        foundation::set_clock_source(nullptr);
        CampTest::TearDown();
    }
    // The state of one read, with the direction at that angle and magnitude.
    inputter::state_t Held(camp::system_t& camp, double magnitude, double angle) {
        // The direction is written into the camp's own input root and stays there after the read.
        // Both values are narrowed to float, so an angle given exactly on a sector's edge is
        // rounded slightly: pi/4 is stored a little above its double value.
        inputter::direction_t& d = camp.input_root.directions[inputter::container_t::kCombined];
        d.magnitude = float(magnitude);
        d.angle = float(angle);
        inputter::state_t s;
        s.root = &camp.input_root;
        // Every gate is open here, so that a read can only be stopped by what a test closes
        // afterwards, as the consumed-input test does with input_available.
        s.on_top = s.window_active = s.input_available = s.running = true;
        return s;
    }
    std::string Read(camp::buttons_node_t& node, camp::system_t& camp, double magnitude, double angle,
                     bool force = true) {
        // The result is packed as "kind dx dy" to compare it in one check. Kind 1 is a first
        // press, 2 a repeat and 0 nothing; dy is -1 for up and 1 for down. Force is on by default,
        // so the focus owner matters only to tests that pass false.
        inputter::state_t s = Held(camp, magnitude, angle);
        const camp::buttons_node_t::direction_t r = node.read_direction(s, false, force);
        return std::to_string(r.kind) + " " + std::to_string(r.dx) + " " + std::to_string(r.dy);
    }
};

// Walks one reader through its states: blocked, released, first press, wait, repeat. repeat_at
// carries the state between reads: 0 means released, a positive value is the time the next repeat
// waits for, and kReleasedBlock refuses a held direction until it is let go.
TEST_F(CampSelectors, TheDirectionReaderRepeatsOnTheClock) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::buttons_node_t& node = *camp->command_selector;
    const double right = std::numbers::pi / 2;
    node.repeat_at = camp::buttons_node_t::kReleasedBlock;
    EXPECT_EQ(Read(node, *camp, 1.0, right), "0 0 0") << "held since before: blocked until released";
    // A magnitude of 0.3 already counts as released although it isn't zero, and this is what lifts
    // the block.
    EXPECT_EQ(Read(node, *camp, 0.3, right), "0 0 0") << "released";
    EXPECT_EQ(node.repeat_at, 0.0);
    // The expected repeat time is built from get_time_seconds and not from g_selector_now, because
    // the reader's times count from the time base set in SetUp, not from the raw 100.
    const double t0 = get_time_seconds();
    EXPECT_EQ(Read(node, *camp, 1.0, right), "1 1 0") << "first press";
    EXPECT_DOUBLE_EQ(node.repeat_at, t0 + 0.5);
    // Now exactly equals repeat_at, and 0.5 has no rounding error in binary, so this pins the
    // comparison as strict: the repeat needs a time later than repeat_at.
    g_selector_now += 0.5;
    EXPECT_EQ(Read(node, *camp, 1.0, right), "0 0 0") << "at the repeat time: not yet";
    g_selector_now += 0.01;
    EXPECT_EQ(Read(node, *camp, 1.0, right), "2 1 0") << "after the delay";
    // 0.05 s after the last repeat is inside the 0.1 s interval and reads nothing; the further
    // 0.06 s makes 0.11 s and the direction repeats.
    g_selector_now += 0.05;
    EXPECT_EQ(Read(node, *camp, 1.0, right), "0 0 0");
    g_selector_now += 0.06;
    EXPECT_EQ(Read(node, *camp, 1.0, right), "2 1 0") << "after the interval";
    EXPECT_EQ(Read(node, *camp, 0.0, right), "0 0 0");
}

// Angle 0 is up and angles grow clockwise. Each direction covers a quarter turn centred on its
// axis, so with q = 45 degrees right runs from q to 3q, down from 3q to 5q, left from 5q to 7q,
// and up takes the rest.
TEST_F(CampSelectors, TheAngleGivesOneOfFourDirections) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::buttons_node_t& node = *camp->command_selector;
    const double q = std::numbers::pi / 4;
    struct case_t {
        double angle;
        const char* read;
    };
    // The last entries go past a full turn to check the reduction: -9q is -405 degrees, the same
    // as -45 or 7q, the edge between left and up. A hundredth above it reads up, a hundredth below
    // it reads left.
    const case_t cases[] = {
        {0.0, "1 0 -1"},       {q - 0.01, "1 0 -1"},    {q, "1 1 0"},         {2 * q, "1 1 0"},
        {3 * q, "1 0 1"},      {4 * q, "1 0 1"},        {5 * q + 0.01, "1 -1 0"}, {7 * q - 0.01, "1 -1 0"},
        {7 * q + 0.01, "1 0 -1"}, {-2 * q, "1 -1 0"},   {-9 * q + 0.01, "1 0 -1"}, {-9 * q - 0.01, "1 -1 0"},
    };
    for (const case_t& c : cases) {
        // Puts the reader back to released, so that each angle is read as a first press. Otherwise
        // the second case would count as the first one still held, and would read nothing.
        node.repeat_at = 0.0;
        EXPECT_EQ(Read(node, *camp, 1.0, c.angle), c.read) << c.angle;
    }
}

// Two separate reasons for reading nothing, which leave the reader in different states: consumed
// input starts the repeat clock, while a foreign focus owner blocks the reader.
TEST_F(CampSelectors, ConsumedInputOrAnotherFocusOwnerReadsNothing) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::buttons_node_t& commands = *camp->command_selector;
    camp::buttons_node_t& units = *camp->unit_selector;
    // Consumed: the press counts for the clock but reads nothing.
    commands.repeat_at = 0.0;
    // The state is built by hand instead of through Read, because one of its gates has to be
    // closed before the read.
    inputter::state_t s = Held(*camp, 1.0, 0.0);
    s.input_available = false;
    EXPECT_EQ(commands.read_direction(s, false, true).kind, 0);
    // The positive time shows that the press has been used up: when input becomes available again
    // with the direction still held, it isn't taken for a new press.
    EXPECT_GT(commands.repeat_at, 0.0);
    // Another node owns the focus: blocked unless forced.
    units.take_focus();
    EXPECT_TRUE(units.has_focus());
    EXPECT_FALSE(commands.has_focus());
    commands.repeat_at = 0.0;
    EXPECT_EQ(Read(commands, *camp, 1.0, 0.0, false), "0 0 0");
    // A negative repeat_at is the blocked state, so a direction held while another node had the
    // focus can't act here until it has been released.
    EXPECT_LT(commands.repeat_at, 0.0);
    commands.repeat_at = 0.0;
    EXPECT_EQ(Read(commands, *camp, 1.0, 0.0, true), "1 0 -1");
    // Releasing the focus: any node may navigate, and the reader is blocked.
    units.release_focus();
    // With no owner at all, has_focus is true for a node that never took the focus. It tells
    // whether the node may navigate, not whether it is the owner.
    EXPECT_TRUE(commands.has_focus());
    EXPECT_EQ(units.repeat_at, camp::buttons_node_t::kReleasedBlock);
}

// All devices end in one step of 1, -1 or 0. Opposite keys cancel out, and the wheel counts by its
// sign only, so a turn of 2 still moves one unit. Pad buttons are indexed from zero, which is why
// "pad button 6" sets index 5.
TEST_F(CampSelectors, PageKeysAndTriggersSwitchUnits) {
    struct case_t {
        const char* what;
        std::vector<unsigned> keys;
        std::vector<unsigned> pad;
        std::vector<unsigned> xinput;
        int32_t wheel;
        int32_t expected;
    };
    const case_t cases[] = {
        {"nothing", {}, {}, {}, 0, 0},
        {"page down", {0xD1}, {}, {}, 0, 1},
        {"page up", {0xC9}, {}, {}, 0, -1},
        {"both pages", {0xD1, 0xC9}, {}, {}, 0, 0},
        {"wheel back", {}, {}, {}, -1, 1},
        {"wheel forward", {}, {}, {}, 2, -1},
        {"pad button 6", {}, {5}, {}, 0, 1},
        {"pad button 5", {}, {4}, {}, 0, -1},
        {"left trigger", {}, {}, {16}, 0, 1},
        {"right trigger", {}, {}, {17}, 0, -1},
    };
    XInputPad pad;
    // The input object keeps a pointer to this local pad, so it must be cleared before the test
    // ends; the fixture's TearDown still works with the input object.
    g_DIApplication->xinputPad = &pad;
    shell::shell_state().pad_available = 1;
    for (const case_t& c : cases) {
        NewPoll();
        // Clears the pad arrays by hand for each case, so that a button set by the case before
        // doesn't count again.
        std::fill(std::begin(g_DIApplication->padRepeat), std::end(g_DIApplication->padRepeat), 0.0);
        std::fill(std::begin(pad.repeat), std::end(pad.repeat), 0.0);
        // A repeat value of -1 makes the key count in this poll. A positive value, such as the 7.0
        // further down, belongs to a key held between its repeats, and 0 to a key that isn't down.
        for (unsigned k : c.keys) g_DIApplication->keyRepeat[k] = -1.0;
        for (unsigned b : c.pad) g_DIApplication->padRepeat[b] = -1.0;
        for (unsigned b : c.xinput) pad.repeat[b] = -1.0;
        EXPECT_EQ(camp::unit_switch_input(c.wheel), c.expected) << c.what;
    }
    // A held key between its repeats counts nothing; without a pad the pad is not read.
    NewPoll();
    std::fill(std::begin(pad.repeat), std::end(pad.repeat), 0.0);
    g_DIApplication->keyRepeat[0xD1] = 7.0;
    EXPECT_EQ(camp::unit_switch_input(0), 0);
    shell::shell_state().pad_available = 0;
    // The page key still holds 7.0, which was just shown to count nothing, so the 0 below comes
    // from the pad being ignored while pad_available is 0.
    g_DIApplication->padRepeat[5] = -1.0;
    EXPECT_EQ(camp::unit_switch_input(0), 0);
    g_DIApplication->xinputPad = nullptr;
}

// Units follow the race table's order, 3, 1, 2 here since race 4 isn't in the party, and a new
// camp starts on the first of them, race 3.
TEST_F(CampSelectors, APageKeySelectsTheNextUnitWithAcceptSound) {
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    g_sounds.clear();
    NewPoll();
    g_DIApplication->keyRepeat[0xD1] = -1.0;
    // Calls update directly, because Frame makes a poll of its own, which would clear the key
    // repeat set just above.
    EXPECT_TRUE(camp->update(1.0 / 60.0));
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(camp->current_unit, Member(1)) << "3, 1, 2: the next of 3 is 1";
    EXPECT_EQ(camp->unit_selector->current, Member(1));
    EXPECT_EQ(camp->char_viewer->turn_direction, 1);
    // Two steps back from 1 pass 3, the start of the row, and wrap to its end at 2. turn_direction
    // keeps the way of the last step, not the distance.
    NewPoll();
    g_DIApplication->keyRepeat[0xC9] = -1.0;
    camp->update(1.0 / 60.0);
    NewPoll();
    g_DIApplication->keyRepeat[0xC9] = -1.0;
    camp->update(1.0 / 60.0);
    EXPECT_EQ(camp->current_unit, Member(2)) << "two back from 1 wraps to 2";
    EXPECT_EQ(camp->char_viewer->turn_direction, -1);
}

// The sound belongs to the key press and not to a change of unit: with one unit the step wraps
// back to the same unit and is still heard.
TEST_F(CampSelectors, OneUnitKeepsItsUnitButStillSoundsThePageKey) {
    Party({1});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    g_sounds.clear();
    NewPoll();
    g_DIApplication->keyRepeat[0xD1] = -1.0;
    camp->update(1.0 / 60.0);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(camp->current_unit, Member(1));
}

// circular_direction gives 1 for forward in the row and -1 for back, whichever way round is
// shorter. The row is replaced with made-up units, since the party can't supply five.
TEST_F(CampSelectors, ClicksOnUnitsTakeTheShorterWayRound) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::unit_selector_t& sel = *camp->unit_selector;
    // Static, so the record outlives the units built from it; the selector still holds some of
    // them when the test body ends.
    static const bt_race_t race = camptest::CampRace(8);
    std::vector<std::shared_ptr<unit_dat_t>> all;
    for (int i = 0; i < 5; ++i) all.push_back(std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0));
    struct case_t {
        size_t count, from, to;
        int32_t direction;
    };
    // A B C D E current A: a click on E goes back; A B C D: the opposite C too.
    const case_t cases[] = {{5, 0, 4, -1}, {4, 0, 2, -1}, {4, 0, 1, 1}, {5, 4, 0, 1}, {3, 2, 1, -1}, {2, 0, 1, -1}};
    // From 0 to 4 of five is 4 steps forward or 1 back, so -1; from 4 to 0 is 1 step forward, so
    // 1. Equal ways go back: 0 to 2 of four is 2 steps either way and gives -1, as does 0 to 1 of
    // two.
    for (const case_t& c : cases) {
        sel.units.assign(all.begin(), all.begin() + long(c.count));
        EXPECT_EQ(sel.circular_direction(all[c.from].get(), all[c.to].get()), c.direction)
            << c.count << " " << c.from << "->" << c.to;
    }
    EXPECT_EQ(sel.circular_direction(nullptr, all[0].get()), 1) << "a missing unit";
}

// Goes through the selector's buttons one by one, each step starting from the unit the last one
// left current: 3 to 1 by the next arrow, back to 3, then to 2 by its status row. The device of
// the click is passed on and kept in last_device.
TEST_F(CampSelectors, UnitButtonsAndArrowsCallTheTopLevel) {
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    camp::unit_selector_t& sel = *camp->unit_selector;
    g_sounds.clear();
    sel.on_click(sel.next_button, inputter::device::keyboard);
    EXPECT_EQ(camp->current_unit, Member(1));
    EXPECT_EQ(camp->last_device, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(camp->char_viewer->turn_direction, 1);
    sel.on_click(sel.prev_button, inputter::device::mouse);
    EXPECT_EQ(camp->current_unit, Member(3));
    EXPECT_EQ(camp->char_viewer->turn_direction, -1);
    // The status row of the current unit does nothing; another unit's row switches.
    g_sounds.clear();
    // Status rows come first in unit_buttons, in the order of the units, so index 0 is race 3, the
    // current unit, and index 2 is race 2.
    sel.on_click(sel.unit_buttons[0], inputter::device::mouse);
    EXPECT_TRUE(g_sounds.empty());
    sel.on_click(sel.unit_buttons[2], inputter::device::mouse);
    EXPECT_EQ(camp->current_unit, Member(2));
    EXPECT_EQ(camp->char_viewer->turn_direction, -1) << "from 3 to 2 of 3, 1, 2 is one step back";
    // A character of the current unit opens the skill phase with its equipment row.
    g_sounds.clear();
    // Index 3 is the first button after the three status rows.
    sel.on_click(sel.unit_buttons[3 + 0], inputter::device::mouse);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001"}));
    auto skill = std::dynamic_pointer_cast<camp::skill_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(skill);
    EXPECT_TRUE(skill->opened_by_character);
}

// Only the newest live connection is called. Button 1 reaches the second callback as 20 + 1 = 21;
// once that token is dropped, the first callback is back in charge and gets 10 + 1 = 11. Both
// tokens have to be kept in variables, as letting one go ends its connection.
TEST_F(CampSelectors, TheLatestConnectionWinsAndEndsWithItsToken) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::command_selector_t& sel = *camp->command_selector;
    std::vector<int> seen;
    auto first = sel.connect([&](camp::command_id c, inputter::device) { seen.push_back(10 + int(c)); });
    auto second = sel.connect([&](camp::command_id c, inputter::device) { seen.push_back(20 + int(c)); });
    sel.on_click(sel.buttons[1], inputter::device::mouse);
    second.reset();
    sel.on_click(sel.buttons[1], inputter::device::mouse);
    EXPECT_EQ(seen, (std::vector<int>{21, 11}));
}

// focus_delay is a frame counter: 1 when the row is enabled, one more for each draw up to 4, and
// back to 0 in the draw that gives the row the cursor. It advances by drawing, not by update.
TEST_F(CampSelectors, TheCommandRowGetsTheCursorInTheFourthFrameDrawn) {
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::command_selector_t& sel = *camp->command_selector;
    EXPECT_EQ(sel.focus_delay, 1) << "enabled by the top level";
    drawer::draw_context_t context;
    sel.draw(context);
    sel.draw(context);
    sel.draw(context);
    EXPECT_EQ(sel.focus_delay, 4);
    sel.draw(context);
    EXPECT_EQ(sel.focus_delay, 0);
}

}  // namespace

namespace {

// The arrow keys move the keyboard focus between the two rows; the buttons
// take their places from a drawn frame.
TEST_F(CampSelectors, ArrowKeysMoveTheFocusBetweenTheRows) {
    // The camp is drawn below before any key is sent, which needs a device; without that frame the
    // buttons would have no places to search for a neighbour.
    MakeDevice();
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    camp->draw();
    camp::buttons_node_t* commands = camp->command_selector.get();
    camp::buttons_node_t* units = camp->unit_selector.get();
    units->take_focus();
    EXPECT_TRUE(Frame(*camp, {0xD0}));  // down
    EXPECT_EQ(camp->focus_owner.lock().get(), commands);
    // The frame without keys lets the reader see a release, so that Up counts as a first press and
    // not as a direction held on from Down.
    EXPECT_TRUE(Frame(*camp));  // released
    EXPECT_TRUE(Frame(*camp, {0xC8}));  // up
    EXPECT_EQ(camp->focus_owner.lock().get(), units);
}

// With a single unit there is no arrow to move to, so Up must leave the focus with the commands
// instead of dropping it or giving it to an empty row.
TEST_F(CampSelectors, UpFromTheCommandsFindsNoArrowWithOneUnit) {
    MakeDevice();
    Party({1});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    camp->draw();
    camp->command_selector->take_focus();
    EXPECT_TRUE(Frame(*camp, {0xC8}));  // up
    EXPECT_EQ(camp->focus_owner.lock().get(), static_cast<camp::buttons_node_t*>(camp->command_selector.get()));
}

}  // namespace

namespace {

// With the focus on an arrow, the arrow key of its direction presses it and
// the other arrow key moves the cursor to the other arrow.
TEST_F(CampSelectors, AnArrowKeyPressesTheFocusedArrow) {
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    camp::unit_selector_t& sel = *camp->unit_selector;
    sel.take_focus();
    // The arrow is set after take_focus, so the test doesn't depend on which button taking the
    // focus would pick.
    sel.focus = sel.next_button;
    g_sounds.clear();
    EXPECT_TRUE(Frame(*camp, {0xCD}));  // right
    EXPECT_EQ(camp->current_unit, Member(1));
    EXPECT_EQ(camp->last_device, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(camp->char_viewer->turn_direction, 1);
}

}  // namespace

namespace {

// With no pointer the window system reports (it may refuse to move it, or
// have no display), the direction keys alone light the command buttons:
// the first Right lights the button nearest the pointer's place (EQUIP),
// Right the next one, Left the previous one, Left at EQUIP keeps it; Return
// chooses the lit button.
TEST_F(CampSelectors, TheDirectionKeysLightTheCommandsWithoutAPointer) {
    MakeDevice();
    Party({1, 2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    camp->draw();
    camp::command_selector_t& sel = *camp->command_selector;
    // Gives the index of the one lit button, or a negative code that tells the failures apart: -1
    // for none lit, -2 for several, -3 when the lit button isn't the focused one.
    const auto lit = [&] {
        int which = -1;
        for (int i = 0; i < 3; ++i)
            if (sel.buttons[i]->hovered) which = which == -1 ? i : -2;
        if (which >= 0 && sel.focused() != sel.buttons[which]) return -3;  // lit but not what Return chooses
        return which;
    };
    EXPECT_EQ(lit(), -1) << "lit before any key";
    // The row doesn't wrap: a third Right stays on button 2 and a second Left from button 1 stays
    // on button 0. Each step is checked with the key down and again after its release, so the
    // light must not depend on the key being held.
    const struct {
        unsigned key;
        int lit;
    } steps[] = {{0xCD, 0}, {0xCD, 1}, {0xCD, 2}, {0xCD, 2}, {0xCB, 1}, {0xCB, 0}, {0xCB, 0}};
    for (const auto& step : steps) {
        EXPECT_TRUE(Frame(*camp, {step.key}));
        EXPECT_EQ(lit(), step.lit) << "after key " << step.key;
        EXPECT_TRUE(Frame(*camp));  // released
        EXPECT_EQ(lit(), step.lit) << "after key " << step.key << " went up";
    }
    g_sounds.clear();
    EXPECT_TRUE(Frame(*camp, {0x1C}));  // Return
    // The steps ended on button 0, so Return must choose command 0, through the same path and with
    // the same sound as other accepted presses.
    EXPECT_EQ(camp->unit_memory.last_command, 0);
    EXPECT_EQ(camp->last_device, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_FALSE(sel.is_enabled_now()) << "the equipment phase did not open over the top level";
}

}  // namespace
