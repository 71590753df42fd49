/*
 * Exercises the bookkeeping that outlives single battle steps: a list of weakly held entries, a
 * callback tied to a token's lifetime, and the field state built around them. The field state
 * tests feed in element points, unit ids, condition records or status snapshots, then read back
 * clamped values, logs, notices and displays. Several check what happens when one side of a link
 * goes first: an entry, an owner, a unit or the field state itself. The random generator for
 * condition durations and the installed field screen are process-wide, so the fixture saves or
 * clears them around every test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/system/field_screen.h"
#include "battle/system/field_state.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/unit_body.h"
#include "battle/system/weak_list.h"
#include "foundation/system/random.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using battletest::Table;
using battletest::WriteData;

// ---- weak lists and destruct callbacks

struct entry_t {
    int calls = 0;
};

// The list holds its entries weakly, so resetting the owning pointer is what makes an entry dead.
// The small sizes pin the threshold as a true fraction: 1 dead of 3 is more than 0.75 and compacts
// to 2, while 0 of 3 leaves the size alone. A list whose single entry is dead ends up empty.
TEST(WeakList, BroadcastCompactsOnlyWhenMoreThanAQuarterIsDead) {
    struct case_t {
        int size, dead;
        size_t after;
    };
    // 8 entries: 2 dead are a quarter (kept), 3 are more (compacted).
    for (const case_t& c : std::vector<case_t>{{8, 2, 8}, {8, 3, 5}, {3, 0, 3}, {3, 1, 2}, {1, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.size << " with " << c.dead << " dead");
        weak_list_t<entry_t> list;
        std::vector<std::shared_ptr<entry_t>> held;
        for (int i = 0; i < c.size; ++i) {
            held.push_back(std::make_shared<entry_t>());
            list.add(held.back());
        }
        // Kills every second entry, so that dead ones lie between live ones: for 3 of 8 the
        // indices are 0, 2 and 4. With an even size the index wraps onto 0 again after half the
        // entries, so a case with more dead than that would kill fewer than it says.
        for (int i = 0; i < c.dead; ++i) held[size_t(i) * 2 % size_t(c.size)].reset();
        int live = 0;
        list.broadcast([&](entry_t& e) {
            ++e.calls;
            ++live;
        });
        EXPECT_EQ(live, c.size - c.dead);
        EXPECT_EQ(list.size(), c.after);
        // The depth counts running walks and broadcasts. It has to return to 0, or later
        // broadcasts would count as nested and stop compacting.
        EXPECT_EQ(list.depth(), 0);
    }
}

// Half of the four entries are dead, well over the quarter that makes an outermost broadcast
// compact. Keeping the size at 4 protects the outer walk, whose position in the list would be
// upset if entries moved beneath it.
TEST(WeakList, NestedBroadcastAndWalkNeverCompactAndAddDropsDeadTail) {
    weak_list_t<entry_t> list;
    std::vector<std::shared_ptr<entry_t>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_shared<entry_t>());
        list.add(held.back());
    }
    held[0].reset();
    held[1].reset();
    int inner = 0;
    list.walk([&](const std::shared_ptr<entry_t>&) {
        EXPECT_EQ(list.depth(), 1);
        list.broadcast([&](entry_t&) { ++inner; });  // nested: no compaction
        EXPECT_EQ(list.size(), 4u);
    });
    // Two live entries are walked, and each runs a broadcast that reaches the same two: 2 x 2 = 4.
    EXPECT_EQ(inner, 4);
    EXPECT_EQ(list.size(), 4u);
    held[3].reset();
    // One dead entry goes and one comes in, so the size stays 4. The two dead entries at the front
    // are not at the tail and remain.
    list.add(std::make_shared<entry_t>());  // the dead last entry goes first
    EXPECT_EQ(list.size(), 4u);
}

// The callback runs once inside make and once more when the token is released, but the second run
// depends on the owner still being alive. The token refers to its owner weakly: resetting the only
// owning pointer is enough to silence it.
TEST(DestructCallback, RunsWhenMadeAndWhenReleasedWhileTheOwnerLives) {
    auto owner = std::make_shared<int>(0);
    int runs = 0;
    std::weak_ptr<void> payload_seen;
    {
        auto payload = std::make_shared<int>(5);
        payload_seen = payload;
        auto token = destruct_callback_t::make(owner, [&] { ++runs; }, payload);
        EXPECT_EQ(runs, 1);
    }
    // The token is declared after the payload and so is destroyed first, giving the second run.
    // The payload then expires with its last local pointer, which shows that nothing keeps it
    // beyond the token.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(payload_seen.expired());
    auto token = destruct_callback_t::make(owner, [&] { ++runs; });
    owner.reset();
    token.reset();
    EXPECT_EQ(runs, 3);  // the owner had gone
}

// ---- field state

class FieldState : public battletest::BattleDataTest {
protected:
    // Keeps the generator's state so that a test may seed it freely, and starts with no screen
    // installed.
    void SetUp() override {
        BattleDataTest::SetUp();
        saved_ = field_condition_random();
        install_field_screen(nullptr);
    }
    void TearDown() override {
        field_condition_random() = saved_;
        install_field_screen(nullptr);
        BattleDataTest::TearDown();
    }
    // Writes a condition table holding just these records, each given as id, least turns and most
    // turns, with the other fields zero. A test calls it before it sets a condition, since an id
    // without a record is refused.
    static void Conditions(const std::vector<std::array<int32_t, 3>>& ranges) {
        std::vector<bt_condition_t> records;
        for (const auto& r : ranges) {
            bt_condition_t c{};
            c.id = r[0];
            c.min_turns = r[1];
            c.max_turns = r[2];
            records.push_back(c);
        }
        WriteData("btCondition", Table(records));
    }
    xorshift128_t saved_{1, 2, 3, 4};
};

struct observer_t : units_observer_t {
    void element_points_changed() override { ++changes; }
    int changes = 0;
};

// A unit id that fits in 16 bits gives 0x10000000 plus the id, so 42 gives 0x1000002A. An id of 0,
// one above 65535 or one whose serial is already taken falls back to the running counter. That
// counter starts at 0x10010001, just above the largest serial an id can give, 0x1000FFFF, so the
// two ranges cannot meet.
TEST_F(FieldState, SerialsByUnitIdAndRunningCounter) {
    field_state_t f({});
    EXPECT_EQ(f.running_serial(), 0x10010001u);
    EXPECT_EQ(f.running_serial(), 0x10010002u);
    EXPECT_EQ(f.next_serial(42), 0x1000002Au);
    EXPECT_EQ(f.next_serial(42), 0x10010003u);  // already given out
    EXPECT_EQ(f.next_serial(0), 0x10010004u);
    EXPECT_EQ(f.next_serial(65536), 0x10010005u);
    EXPECT_EQ(f.next_serial(65535), 0x1000FFFFu);
}

TEST_F(FieldState, ElementPointsWithHeldModifiers) {
    field_state_t f({0, 120, -5, 50, 0, 7});
    auto watcher = std::make_shared<observer_t>();
    f.add_observer(watcher);
    auto handle = f.hold_modifier(1, 1, -30);
    EXPECT_EQ(watcher->changes, 1);
    // The modifier is added to the raw value and the sum is clamped to 0..99 afterwards: 120 - 30
    // = 90. Clamping first would give 69.
    EXPECT_EQ(f.element_point(1, 1), 90);
    EXPECT_EQ(f.element_points(1), (std::array<int32_t, 6>{0, 99, 0, 50, 0, 7}));  // modifiers left out
    auto second = f.hold_modifier(1, 3, 80);
    // 50 + 80 = 130, cut to the upper limit of 99.
    EXPECT_EQ(f.element_point(1, 3), 99);
    EXPECT_EQ(watcher->changes, 2);
    handle.reset();  // released: the value goes at once and the observers hear of it
    EXPECT_EQ(f.element_point(1, 1), 99);
    EXPECT_EQ(watcher->changes, 3);
    EXPECT_EQ(f.element_point(1, 2), 0);  // -5 clamped

    // Other sides and a value of 0: a dummy handle, no notice.
    auto dummy = f.hold_modifier(2, 1, 5);
    ASSERT_TRUE(dummy);
    EXPECT_EQ(*static_cast<int32_t*>(dummy.get()), 0);
    EXPECT_TRUE(f.hold_modifier(1, 1, 0));
    EXPECT_EQ(watcher->changes, 3);
    EXPECT_EQ(f.element_point(2, 1), 0);
    EXPECT_EQ(f.element_points(2), (std::array<int32_t, 6>{}));
}

// The watcher is still alive when the handle goes, so its count staying at 1, from the hold
// itself, shows that the release noticed the field state was gone and sent nothing.
TEST_F(FieldState, ModifierHandleOutlivingTheFieldStateDoesNothing) {
    std::shared_ptr<void> handle;
    auto watcher = std::make_shared<observer_t>();
    {
        field_state_t f({0, 10, 0, 0, 0, 0});
        f.add_observer(watcher);
        handle = f.hold_modifier(1, 1, 3);
    }
    handle.reset();
    EXPECT_EQ(watcher->changes, 1);
}

TEST_F(FieldState, SpendGainAndSet) {
    field_state_t f({0, 120, -5, 50, 0, 7});
    f.spend_element_points(1, 1, 10);  // min(120, 99) - 10
    EXPECT_EQ(f.raw_element_point(1), 89);
    f.spend_element_points(1, 2, -10);  // refund: max(-5, 0) + 10
    EXPECT_EQ(f.raw_element_point(2), 10);
    // A spend of 0 leaves no entry, so element 3 is missing from the log below.
    f.spend_element_points(1, 3, 0);
    ASSERT_NE(f.spent(), nullptr);
    EXPECT_EQ(f.spent()->by_element, (std::map<int32_t, int32_t>{{1, 10}, {2, -10}}));

    f.set_element_point(1, 4, 150);  // stored unclamped
    EXPECT_EQ(f.raw_element_point(4), 150);
    // A gain is bounded only from below before it is added, so a stored value over 99 can grow
    // further; a negative gain, like a spend, first cuts the value to 99.
    f.gain_element_points(1, 4, 5, nullptr, false);  // max(150, 0) + 5
    EXPECT_EQ(f.raw_element_point(4), 155);
    auto source = std::make_shared<battle::unit::unit_t>();
    f.gain_element_points(1, 4, -5, source, true);  // min(155, 99) - 5
    EXPECT_EQ(f.raw_element_point(4), 94);
    ASSERT_NE(f.gains(false), nullptr);
    ASSERT_NE(f.gains(true), nullptr);
    EXPECT_EQ(f.gains(false)->size(), 1u);
    EXPECT_EQ(f.gains(true)->begin()->second.amount, -5);
    EXPECT_EQ(f.gains(true)->begin()->second.source, source);

    // The pending change logs of the action: spent, gained of the first kind,
    // gained of the second kind by the credited unit's serial.
    source->serial = 0x10010007u;
    f.gain_element_points(1, 5, 2, source, true);
    f.gain_element_points(1, 5, 1, nullptr, true);
    field_state_t::pending_logs_t logs = f.take_change_logs();
    ASSERT_TRUE(logs.a && logs.b && logs.c);
    EXPECT_EQ(*logs.a, (std::map<int32_t, int32_t>{{1, 10}, {2, -10}}));
    EXPECT_EQ(*logs.b, (std::map<int32_t, int32_t>{{4, 5}}));
    // The first second-kind gain (-5) was credited to the source before its serial was set.
    const std::map<int32_t, std::map<int32_t, int32_t>> by_unit{
        {0, {{4, -5}, {5, 1}}}, {0x10010007, {{5, 2}}}};
    // Amounts are filed under the serial the unit had at the time of the gain. Key 0 therefore
    // collects both the early -5 and the gain of 1 that had no source.
    EXPECT_EQ(*logs.c, by_unit);
    // Every gain of either kind with the unit it is credited to, in order.
    ASSERT_TRUE(logs.credits);
    ASSERT_EQ(logs.credits->size(), 4u);
    const field_state_t::credits_t& credits = *logs.credits;
    EXPECT_EQ(credits[0].element, 4);
    EXPECT_EQ(credits[0].amount, 5);
    EXPECT_TRUE(credits[0].unit.expired());
    EXPECT_EQ(credits[1].amount, -5);
    EXPECT_EQ(credits[1].unit.lock(), source);
    EXPECT_EQ(credits[2].element, 5);
    EXPECT_EQ(credits[2].amount, 2);
    EXPECT_EQ(credits[2].unit.lock(), source);
    EXPECT_EQ(credits[2].unit_id, source->unit_id);
    EXPECT_EQ(credits[3].amount, 1);
    // Taking the logs empties all four, so the next action starts without the amounts of this one.
    EXPECT_FALSE(f.pending_logs().a || f.pending_logs().b || f.pending_logs().c || f.pending_logs().credits);
    f.spend_element_points(1, 1, 1);  // a new log for the next action
    EXPECT_EQ(*f.take_change_logs().a, (std::map<int32_t, int32_t>{{1, 1}}));

    // Points are kept for side 1 alone: calls for side 2 change no value and open no log.
    field_state_t other({0, 1, 2, 3, 4, 5});
    other.spend_element_points(2, 1, 1);
    other.gain_element_points(2, 1, 1, nullptr, false);
    other.set_element_point(2, 1, 50);
    EXPECT_EQ(other.raw_element_point(1), 1);
    EXPECT_EQ(other.spent(), nullptr);
    EXPECT_EQ(other.gains(false), nullptr);
    EXPECT_FALSE(other.pending_logs().a || other.pending_logs().b);
}

// Values are clamped to 0..99 on their way into the party, so 120 arrives as 99 and -5 as 0. With
// store_back off nothing is written, and the party keeps 7 although the field now holds 9.
TEST_F(FieldState, StoresPointsBackIntoTheParty) {
    auto party = std::make_shared<user_dat_t>(user_dat_t::private_tag{});
    field_state_t f({3, 120, -5, 50, 0, 7});
    f.store_element_points(*party);
    EXPECT_EQ(party->ep(1), 99);
    EXPECT_EQ(party->ep(2), 0);
    EXPECT_EQ(party->ep(3), 50);
    EXPECT_EQ(party->ep(5), 7);
    f.set_element_point(1, 5, 9);
    f.store_back = false;
    f.store_element_points(*party);
    EXPECT_EQ(party->ep(5), 7);
}

TEST_F(FieldState, FieldConditionLastsItsTurns) {
    Conditions({{0x2400001, 3, 3}, {0x2400002, 2, 5}});
    field_state_t f({});
    EXPECT_FALSE(f.tick_field_condition());  // none: the counter stays
    EXPECT_EQ(f.field_turn(), 0);
    EXPECT_TRUE(f.set_field_condition(0x2400001));
    EXPECT_EQ(f.field_expiry(), 3);
    EXPECT_FALSE(f.tick_field_condition());
    EXPECT_FALSE(f.tick_field_condition());
    EXPECT_EQ(f.field_condition(), 0x2400001);
    // The tick that reaches the expiry reports true and clears the condition, but leaves the turn
    // counter at 3.
    EXPECT_TRUE(f.tick_field_condition());  // the third tick ends it
    EXPECT_EQ(f.field_turn(), 3);
    EXPECT_EQ(f.field_condition(), 0);

    // Clearing reports true only if there was a condition to clear, as the last call of this test
    // shows.
    EXPECT_FALSE(f.set_field_condition(0));
    EXPECT_TRUE(f.set_field_condition(0x2400001));
    EXPECT_FALSE(f.set_field_condition(0x2400099));  // no record: refused, the condition stays
    EXPECT_EQ(f.field_condition(), 0x2400001);
    EXPECT_TRUE(f.set_field_condition(0));
    EXPECT_EQ(f.field_condition(), 0);
}

TEST_F(FieldState, RandomDurationFromTheFieldConditionGenerator) {
    Conditions({{0x2400002, 2, 5}});
    // From the state (1, 2, 3, 4) xorshift128 gives 2061 first:
    // t = 1 ^ (1 << 11) = 2049; w = 4 ^ 0 ^ 2049 ^ 8 = 2061.
    field_condition_random() = xorshift128_t(1, 2, 3, 4);
    field_state_t f({});
    ASSERT_TRUE(f.set_field_condition(0x2400002));
    EXPECT_EQ(f.field_expiry(), 2 + 2061 % 4);  // 3
    EXPECT_FALSE(f.tick_field_condition());
    EXPECT_FALSE(f.tick_field_condition());
    EXPECT_TRUE(f.tick_field_condition());
}

// Records each request for a display and returns the id itself as the display, so a test can tell
// which one the field state is holding.
struct recording_field_screen_t : field_screen_port {
    std::vector<int32_t> displays;
    std::shared_ptr<void> make_field_condition(core::core_t&, int32_t id) override {
        displays.push_back(id);
        return std::make_shared<int32_t>(id);
    }
};

// A snapshot is taken when its sequence is not below the last one taken, and a null one is
// ignored. Of the four calls only the first and the last build a display, and the later display
// replaces the earlier.
TEST_F(FieldState, FieldStatusKeepsTheNewestSnapshot) {
    recording_field_screen_t screen;
    install_field_screen(&screen);
    field_state_t f({});
    auto battle = pre_shared_make<unitsteptest::bare_battle_t>();
    auto apply = [&](uint64_t sequence, int32_t id) {
        auto s = std::make_shared<field_status_t>();
        s->sequence = sequence, s->condition = id;
        f.apply_field_status(*battle, s);
    };
    apply(2, 0x2400001);
    apply(1, 0x2400002);  // older: ignored
    f.apply_field_status(*battle, nullptr);
    apply(2, 0x2400002);  // the same sequence is taken
    EXPECT_EQ(screen.displays, (std::vector<int32_t>{0x2400001, 0x2400002}));
    EXPECT_EQ(f.field_status().condition, 0x2400002);
    ASSERT_TRUE(f.field_condition_display());
    EXPECT_EQ(*static_cast<int32_t*>(f.field_condition_display().get()), 0x2400002);
}

TEST_F(FieldState, VoicesOfTheRosterAndLastPositionsEndWithIt) {
    std::vector<std::shared_ptr<unit::unit_t>> units;
    auto field = std::make_unique<field_state_t>(std::array<int32_t, 6>{});
    for (auto [id, side, voice] : std::vector<std::array<int32_t, 3>>{{11, 1, 100}, {12, 2, 200}, {13, 1, 300}}) {
        auto u = unit::unit_t::make(nullptr, nullptr);
        u->unit_id = id, u->side = side, u->voice_set = voice;
        auto shown = std::make_shared<unit::visual_status_t>();
        shown->sequence = 1, shown->hp = 10.0f, shown->max_hp = 10.0f;
        u->apply_visual_status(shown);  // alive, no conditions
        field->add_unit(u);
        units.push_back(u);
    }
    EXPECT_EQ(field->collect_voices(1, 4, false),
              (std::vector<voice_entry_t>{{11, 100, 4}, {13, 300, 4}}));
    // Side 3 takes in the units of both side 1 and side 2.
    EXPECT_EQ(field->collect_voices(3, 4, false).size(), 3u);
    EXPECT_TRUE(field->collect_voices(1, 0, false).empty());  // no unit speaks kind 0
    // The last argument lifts the check on the kind, so the kind 0 refused above is returned here.
    EXPECT_EQ(field->collect_voices(2, 0, true), (std::vector<voice_entry_t>{{12, 200, 0}}));
    // The roster does not keep its units alive: dropping the test's pointer to unit 11 is enough
    // to remove its voice.
    units.erase(units.begin());
    EXPECT_EQ(field->collect_voices(1, 4, false), (std::vector<voice_entry_t>{{13, 300, 4}}));

    unit::record_last_position(units[0], {1.0f, 2.0f, 3.0f});
    EXPECT_GE(unit::last_position_count(), 1u);
    // Last positions are stored outside the field state, yet ending it clears them all, even that
    // of a unit which is still alive.
    field.reset();
    EXPECT_EQ(unit::last_position_count(), 0u);
}

}  // namespace
