// Condition indicators: the head marker's icon cycling (0.75 s per icon, a
// lone icon waiting, list changes), its flips and alpha; the field
// condition's fades, its handle and the single live condition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "battle/presentation/condition_indicators.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;

using battletest::ImageRecord;

// The numeric order matters because a marker sorts its ids: kA < kHidden < kC < kD. The hidden id
// lies between two shown ones, so cycling from kA to kC has to pass over it.
constexpr int32_t kA = 0x2000010, kHidden = 0x2000020, kC = 0x2000030, kD = 0x2000040, kE = 0x2000005;
constexpr int32_t kWhiteField = 0x02400001, kDarkField = 0x02400002, kOtherField = 0x02400007;

// Value-initialised, so fields not set here are zero and the records differ in id and flags alone.
bt_condition_t ConditionRecord(int32_t id, uint32_t flags) {
    bt_condition_t r{};
    r.id = id;
    r.min_turns = r.max_turns = 1;
    r.flags = flags;
    return r;
}

// Stands in for the unit a marker hangs over. Both members are public so that a test can change
// them between frames: the marker takes up a new list at update(), but a new alpha at the next
// frame.
class fake_getter_t : public head_unit_getter_t {
public:
    std::vector<int32_t> shown_ids() const override { return ids; }
    double head_scale() const override { return 1.0; }
    double figure_alpha() const override { return alpha; }
    std::vector<int32_t> ids;
    double alpha = 1.0;
};

class ConditionIndicators : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        // kHidden gets no image, since its record below lacks flag 0x4 and no test expects its
        // icon.
        WriteImages({ImageRecord(kHeadFrameImage, 16, 16), ImageRecord(kA, 8, 8), ImageRecord(kC, 8, 8),
                     ImageRecord(kD, 8, 8), ImageRecord(kE, 8, 8), ImageRecord(kWhiteField, 24, 24),
                     ImageRecord(kDarkField, 24, 24)});
        // Flag 0x4: shown over the head.
        battletest::WriteData("btCondition",
                              battletest::Table<bt_condition_t>({ConditionRecord(kE, 0x4), ConditionRecord(kA, 0x4 | 0x1),
                                                                 ConditionRecord(kHidden, 0x1),
                                                                 ConditionRecord(kC, 0x4),
                                                                 ConditionRecord(kD, 0x4 | 0x8)}));
        core = pre_shared_make<rlibtest::bare_core_t>();
        getter = std::make_shared<fake_getter_t>();
    }
    // Releases the core before the base fixture is torn down, the reverse of the order in SetUp().
    void TearDown() override {
        core.reset();
        BattleShapeTest::TearDown();
    }
    // With running false the frame still takes place but counts as paused, so timers and fades
    // must stand still whatever the seconds.
    void Advance(double seconds, bool running = true) { rlibtest::advance_core(*core, seconds, running); }
    // Markers made in one test share the same getter, so a second call also replaces the list that
    // an earlier marker would read at its next update().
    std::shared_ptr<head_condition_t> Marker(std::vector<int32_t> ids) {
        getter->ids = std::move(ids);
        return make_head_condition(core.get(), getter);
    }
    // The id of the icon on show, 0 when there is no icon, or -1 when an icon exists but has no
    // cell. The last two stay distinct so that a failed image lookup does not pass for an empty
    // marker.
    static int32_t Shown(const head_condition_t& m) {
        return m.icon ? m.icon->cell() ? m.icon->cell()->id : -1 : 0;
    }
    std::shared_ptr<rlibtest::bare_core_t> core;
    std::shared_ptr<fake_getter_t> getter;
};

// ---- head marker ------------------------------------------------------------------------

TEST_F(ConditionIndicators, MarkerJoinsTheCoreAndShowsNothingBeforeItsFirstFrame) {
    auto m = Marker({kD, kA, kA});
    EXPECT_EQ(m->ids, (std::vector<int32_t>{kA, kD}));  // sorted, once each
    EXPECT_EQ(m->current, 0);
    // Nothing remains of the interval from the start, so even a frame of zero length makes the
    // first pick.
    EXPECT_EQ(m->remaining, 0.0);
    EXPECT_FALSE(m->icon);
    EXPECT_FALSE(m->frame);
    int drawn = 0, advanced = 0;
    // The marker is a node in both the draw tree and the advancer list. The casts pick the
    // matching base for the address comparison, and a count of exactly 1 rules out a missing or a
    // double entry.
    core->drawer_.main_tree.for_each([&](drawer::node_t& n) { drawn += &n == static_cast<drawer::node_t*>(m.get()); });
    core->advancers.for_each([&](advancer::node_t& n) { advanced += &n == static_cast<advancer::node_t*>(m.get()); });
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(advanced, 1);
}

TEST_F(ConditionIndicators, IconsCycleInAscendingOrderSkippingTheUnshown) {
    auto m = Marker({kD, kHidden, kC, kA});
    Advance(0.0);  // the first frame picks the first shown id
    EXPECT_EQ(Shown(*m), kA);
    EXPECT_EQ(m->remaining, 0.75);
    ASSERT_TRUE(m->frame);
    EXPECT_EQ(m->frame->cell()->id, kHeadFrameImage);
    // 0.5 of the 0.75 s leaves 0.25. These values are exact in binary, so the next step ends the
    // interval precisely, with no rounding remainder to delay the pick.
    Advance(0.5);
    EXPECT_EQ(Shown(*m), kA);
    Advance(0.25);  // 0.75 s: the next one, the hidden id passed over
    EXPECT_EQ(Shown(*m), kC);
    Advance(0.75);
    EXPECT_EQ(Shown(*m), kD);
    Advance(0.75);  // round again
    EXPECT_EQ(Shown(*m), kA);
    // Frames that do not run take no time.
    Advance(5.0, false);
    EXPECT_EQ(Shown(*m), kA);
}

TEST_F(ConditionIndicators, ALoneIconWaitsUntilTheListChanges) {
    auto m = Marker({kHidden, kC});
    Advance(0.0);
    EXPECT_EQ(Shown(*m), kC);
    EXPECT_EQ(m->remaining, 0.75);  // the first pick does not know it is alone
    Advance(0.75);
    EXPECT_EQ(Shown(*m), kC);
    // The second pick comes round to kC itself, and the endless interval then stops further picks
    // until update() sees a change.
    EXPECT_TRUE(std::isinf(m->remaining));
    // Holding the old icon keeps its address in use, so a newly made icon could not compare equal
    // by chance.
    const auto icon = m->icon;
    Advance(100.0);
    EXPECT_EQ(m->icon, icon);  // no new pick
    // A second shown condition: cycling restarts on the next frame after the current one.
    getter->ids = {kA, kHidden, kC, kD};
    // The cycle goes on from the current id instead of starting over: after kC comes kD, although
    // kA is now first in the list.
    m->update();
    EXPECT_EQ(m->remaining, 0.0);
    Advance(0.0);
    EXPECT_EQ(Shown(*m), kD);
    Advance(0.75);
    EXPECT_EQ(Shown(*m), kA);
}

TEST_F(ConditionIndicators, RemovingTheShownConditionShowsTheNextFromTheNextFrame) {
    auto m = Marker({kA, kC, kD});
    Advance(0.0);
    Advance(0.75);
    ASSERT_EQ(Shown(*m), kC);
    // Leaves 0.5 s of kC's interval, so the zero expected below must come from update() and not
    // from time running out.
    Advance(0.25);
    getter->ids = {kD, kA};
    m->update();
    EXPECT_EQ(m->remaining, 0.0);
    EXPECT_EQ(Shown(*m), kC);  // until the next frame
    // kC is no longer in the list, yet its id still marks the place: the next higher id is kD, not
    // the first one, kA.
    Advance(0.0);
    EXPECT_EQ(Shown(*m), kD);
    // A change that keeps the current one lets its interval run on.
    Advance(0.5);
    getter->ids = {kA, kC, kD};
    m->update();
    EXPECT_NEAR(m->remaining, 0.25, 1e-12);
}

TEST_F(ConditionIndicators, NoShownConditionLeavesAnEmptyMarker) {
    // The list is not empty, but its one id lacks flag 0x4, so the pick finds nothing to show and
    // waits without end.
    auto m = Marker({kHidden});
    Advance(0.0);
    EXPECT_FALSE(m->icon);
    EXPECT_FALSE(m->frame);
    EXPECT_TRUE(std::isinf(m->remaining));
    // Shown ones drop out: icon and frame go, the current id stays.
    auto n = Marker({kA});
    Advance(0.0);
    ASSERT_EQ(Shown(*n), kA);
    getter->ids = {kHidden};
    n->update();
    Advance(0.0);
    EXPECT_FALSE(n->icon);
    EXPECT_FALSE(n->frame);
    EXPECT_EQ(n->current, kA);
}

TEST_F(ConditionIndicators, TheFrameTurnsWithTheUnitTheIconNeverDoes) {
    auto m = Marker({kA, kC});
    // The flip is stored in the marker and has to be applied when the first frame creates the
    // image, or a unit already turned would start with its frame the wrong way round.
    m->set_mirror(true);  // before the frame exists
    EXPECT_EQ(m->flip_x, -1.0f);
    Advance(0.0);
    ASSERT_TRUE(m->frame);
    EXPECT_EQ(m->frame->attributes.scale_x, -1.0);
    EXPECT_EQ(m->frame->attributes.scale_y, 1.0);
    // With the frame image in place a flip reaches it at once, without an Advance() in between.
    m->set_flip_y(true);
    EXPECT_EQ(m->frame->attributes.scale_y, -1.0);
    m->set_flip_x(false);
    EXPECT_EQ(m->frame->attributes.scale_x, 1.0);
    EXPECT_EQ(m->icon->attributes.scale_x, 1.0);
    EXPECT_EQ(m->icon->attributes.scale_y, 1.0);
    // What the conditions object places.
    m->set_flag_byte(1);
    EXPECT_TRUE(m->drawer::node_t::attributes.absolute);
    m->set_position(120.0, 40.0);
    // Position and sizes go to the marker's own node, while flips go to the frame image. The
    // vertical flip is still set here, yet the node's scale_y stays a positive 0.25.
    m->set_sizes(0.5, 0.25);
    EXPECT_EQ(m->drawer::node_t::attributes.x, 120.0);
    EXPECT_EQ(m->drawer::node_t::attributes.y, 40.0);
    EXPECT_EQ(m->drawer::node_t::attributes.scale_x, 0.5);
    EXPECT_EQ(m->drawer::node_t::attributes.scale_y, 0.25);
    // Returns whether the order changed, so the same value given twice yields false the second
    // time.
    EXPECT_TRUE(m->set_draw_order(77));
    EXPECT_FALSE(m->set_draw_order(77));
    EXPECT_EQ(m->drawer::node_t::priority(), 77);
}

TEST_F(ConditionIndicators, TheMarkerFadesWithItsUnit) {
    auto m = Marker({kA, kC});
    getter->alpha = 0.4;
    Advance(0.0);
    EXPECT_EQ(m->icon->attributes.alpha, 0.4);
    EXPECT_EQ(m->frame->attributes.alpha, 0.4);
    getter->alpha = 0.1;
    // 0.1 s is well inside the 0.75 s interval, so no pick happens and the new alpha must come
    // from the per-frame update.
    Advance(0.1);  // between picks too
    EXPECT_EQ(m->icon->attributes.alpha, 0.1);
    EXPECT_EQ(m->frame->attributes.alpha, 0.1);
    // A unit gone: the list is no longer read.
    getter.reset();
    m->update();
    EXPECT_EQ(m->ids, (std::vector<int32_t>{kA, kC}));
}

// ---- field condition ------------------------------------------------------------------------

TEST_F(ConditionIndicators, FieldConditionFadesInOverHalfASecondWithItsTint) {
    auto handle = make_field_condition(*core, kDarkField);
    std::shared_ptr<field_condition_t> c = current_field_condition();
    ASSERT_TRUE(c);
    EXPECT_EQ(core->owned.size(), 1u);
    // The state is 1 while fading in, 0 when steady and -1 while fading out. A speed of 2.0 per
    // second makes a full fade last 0.5 s.
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(c->speed, 2.0);
    ASSERT_TRUE(c->panel);
    ASSERT_TRUE(c->icon);
    // 0x50000000: black at 80 / 255 over the whole 1024 x 576 virtual screen.
    EXPECT_EQ(c->panel->width, 1024.0f);
    EXPECT_EQ(c->panel->height, 576.0f);
    // The tint's own alpha stays in the colour, and the fade is kept apart in attributes.alpha, so
    // fading never alters the tint.
    EXPECT_FLOAT_EQ(c->panel->color[3], 80.0f / 255.0f);
    EXPECT_EQ(c->panel->color[0], 0.0f);
    EXPECT_EQ(c->panel->priority(), 0x18003);
    EXPECT_EQ(c->icon->priority(), 0x18004);
    EXPECT_EQ(c->icon->cell()->id, kDarkField);
    EXPECT_EQ(c->icon->attributes.x, 502.0);
    EXPECT_EQ(c->icon->attributes.y, -142.0);
    EXPECT_EQ(c->panel->attributes.alpha, 0.0);
    EXPECT_EQ(c->icon->attributes.alpha, 0.0);
    // 0.25 s at speed 2.0 gives a fade of 0.5.
    Advance(0.25);
    EXPECT_EQ(c->fade, 0.5);
    EXPECT_EQ(c->panel->attributes.alpha, 0.5);
    EXPECT_EQ(c->icon->attributes.alpha, 0.5);
    Advance(0.5, false);
    EXPECT_EQ(c->fade, 0.5);
    // 0.5 + 0.3 * 2.0 would be 1.1; the fade stops at 1.0 and the state turns to 0.
    Advance(0.3);
    EXPECT_EQ(c->state, 0);
    EXPECT_EQ(c->fade, 1.0);
    EXPECT_EQ(c->icon->attributes.alpha, 1.0);
}

TEST_F(ConditionIndicators, TintsByCondition) {
    EXPECT_EQ(field_condition_tint(kWhiteField), 0x40FFFFFFu);
    EXPECT_EQ(field_condition_tint(kDarkField), 0x50000000u);
    EXPECT_EQ(field_condition_tint(kOtherField), 0u);
    // Another id still gets its panel, fully transparent; id 0 none.
    auto other = make_field_condition(*core, kOtherField);
    ASSERT_TRUE(current_field_condition()->panel);
    EXPECT_EQ(current_field_condition()->panel->color[3], 0.0f);
    // The condition for id 0 becomes the current one even though the handle of the previous
    // condition is still held.
    auto none = make_field_condition(*core, 0);
    EXPECT_FALSE(current_field_condition()->panel);
}

TEST_F(ConditionIndicators, TheSameIdKeepsItsHandleAndItsFade) {
    auto handle = make_field_condition(*core, kWhiteField);
    Advance(0.1);
    auto again = make_field_condition(*core, kWhiteField);
    EXPECT_EQ(again, handle);
    EXPECT_EQ(core->owned.size(), 1u);
    // 0.1 s at speed 2.0 is 0.2, so asking again for the same id neither restarted nor advanced
    // the fade.
    EXPECT_NEAR(current_field_condition()->fade, 0.2, 1e-12);
    // Without a live handle the same condition gets a new one.
    std::weak_ptr<destruct_callback_t> first = handle;
    // Keeps the old condition alive so that the comparison with its successor below is between two
    // live objects.
    std::shared_ptr<field_condition_t> c = current_field_condition();
    handle.reset();
    EXPECT_FALSE(first.expired());  // `again` still holds it
    again.reset();
    EXPECT_EQ(c->state, -1);  // its last holder let go: fading out
    auto fresh = make_field_condition(*core, kWhiteField);
    EXPECT_NE(current_field_condition(), c);  // a fading one does not match
    // The dismissed condition stays owned by the core until its fade ends, next to the new one.
    EXPECT_EQ(core->owned.size(), 2u);
}

TEST_F(ConditionIndicators, DroppingTheHandleFadesTheConditionOutAndRemovesIt) {
    auto handle = make_field_condition(*core, kWhiteField);
    Advance(0.5);
    // Held weakly, so that expiry below proves the core let go of it and the test itself does not
    // prolong its life.
    std::weak_ptr<field_condition_t> c = current_field_condition();
    ASSERT_EQ(c.lock()->state, 0);
    handle.reset();
    EXPECT_EQ(c.lock()->state, -1);
    Advance(0.25);
    EXPECT_EQ(c.lock()->fade, 0.5);
    EXPECT_EQ(c.lock()->panel->attributes.alpha, 0.5);
    // The fade goes from 0.5 to 0, and the condition is removed in that same frame.
    Advance(0.25);
    EXPECT_TRUE(c.expired());
    EXPECT_TRUE(core->owned.empty());
}

TEST_F(ConditionIndicators, AConditionDismissedBeforeItShowedIsRemovedAtTheNextFrame) {
    auto handle = make_field_condition(*core, kWhiteField);
    std::weak_ptr<field_condition_t> c = current_field_condition();
    handle.reset();  // fade still 0
    ASSERT_EQ(c.lock()->state, -1);
    Advance(0.0, false);  // paused: it waits
    EXPECT_FALSE(c.expired());
    // Removal is the work of a running frame, not of dropping the handle. Zero seconds suffice
    // because the fade is already 0.
    Advance(0.0);
    EXPECT_TRUE(c.expired());
    EXPECT_TRUE(core->owned.empty());
}

TEST_F(ConditionIndicators, ANewIdFadesTheOldOneOutWhileItFadesIn) {
    auto white = make_field_condition(*core, kWhiteField);
    Advance(0.5);
    std::weak_ptr<field_condition_t> old = current_field_condition();
    // The new id dismisses the old condition although its handle, `white`, is still held.
    auto dark = make_field_condition(*core, kDarkField);
    EXPECT_NE(dark, white);
    std::shared_ptr<field_condition_t> now = current_field_condition();
    EXPECT_EQ(now->id, kDarkField);
    EXPECT_EQ(old.lock()->state, -1);
    Advance(0.25);  // both visible
    // The two fades cross: the old one has come down from 1.0 by 0.25 * 2.0, the new one has risen
    // from 0 by the same amount.
    EXPECT_EQ(old.lock()->fade, 0.5);
    EXPECT_EQ(now->fade, 0.5);
    // The old handle going now dismisses a condition already fading: nothing more.
    white.reset();
    EXPECT_EQ(old.lock()->state, -1);
    EXPECT_EQ(old.lock()->fade, 0.5);
    // The late release must reach the old condition alone; the new one goes on fading in.
    EXPECT_EQ(now->state, 1);
    Advance(0.25);
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(now->state, 0);
    // Both fades end in this frame, and only the dark condition is still owned.
    EXPECT_EQ(core->owned.size(), 1u);
}

TEST_F(ConditionIndicators, AHandleWhoseConditionIsGoneDoesNothing) {
    auto handle = make_field_condition(*core, kWhiteField);
    // Takes the condition away while its handle lives on. The lookup below then finds nothing, so
    // it does not keep the condition alive itself.
    core->advancers.clear();
    suicidable_t::release_all(core->owned);
    EXPECT_FALSE(current_field_condition());
    handle.reset();  // the guard is gone: no call
    SUCCEED();
}

}  // namespace
