// The order bar: face and span positions, span lengths, the blinks of the
// player's chains and their pulse, and the single bar.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/presentation/order_bar.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;
using battletest::ImageRecord;

// Drives the single order bar through make_order_bar and update_order_bar and measures the nodes
// they leave behind: faces, background, spans and blinks. The update takes only the orders and
// finds the living bar by itself, so a test has to hold the pointer it got from the make call.
// Time reaches the blinks through advance, with a hand-filled input state. Image rows are written
// before the core is made, and the cell ids read through IdOf tell which picture was chosen.
class OrderBar : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        std::vector<bt_image_t> rows;
        for (int32_t id : {1030, 1031, 1032, 1033, 1100, 1101, 1102, 1103, 1104, 1105})
            rows.push_back(ImageRecord(id, 40, 20));
        WriteImages(rows);
        core = pre_shared_make<rlibtest::bare_core_t>();
    }
    void TearDown() override {
        // The core goes first, while what the base fixture set up still stands.
        core.reset();
        BattleShapeTest::TearDown();
    }
    static orders_t Order(std::initializer_list<int32_t> ids) {
        orders_t o;
        // Ids below 7 equal their remainder, so Order({1, 2, 3}) fills the three members of an
        // entry with one number. Larger ids keep their full value as the unit id that spans name.
        for (int32_t id : ids) o.order.push_back({int32_t(id % 7), id, id});
        return o;
    }
    // Gives -1 for a null pointer or one without a cell, so a missing picture fails the comparison
    // instead of crashing the test.
    template <class D>
    static int32_t IdOf(const std::shared_ptr<D>& d) {
        return d && d->cell() ? d->cell()->id : -1;
    }
    std::shared_ptr<rlibtest::bare_core_t> core;
};

TEST_F(OrderBar, FacesAndBackgroundFollowTheOrder) {
    auto bar = make_order_bar(*core);
    EXPECT_EQ(bar->drawer::node_t::priority(), 0x18006);
    EXPECT_EQ(bar->group->attributes.y, 40.0);
    orders_t o = Order({1, 2, 3});
    o.order[0].element = 9;   // outside 1..5: plain frame
    o.order[1].face = -12;    // the absolute value names the picture
    update_order_bar(o);
    ASSERT_EQ(bar->faces.size(), 3u);
    EXPECT_FLOAT_EQ(bar->background->value, 162.0f);
    EXPECT_EQ(bar->background->attributes.x, -162.0);
    // x = -54 N - 88 + 54 i
    const float xs[3] = {-250.0f, -196.0f, -142.0f};
    // The last face is at -142 for any N, since -54 N - 88 + 54 (N - 1) = -142, so a longer order
    // grows to the left.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(bar->faces[i]->x, xs[i]);
        EXPECT_FLOAT_EQ(bar->faces[i]->picture->center_x, xs[i]);
        EXPECT_FLOAT_EQ(bar->faces[i]->frame->center_x, xs[i] - 15.0f);
    }
    EXPECT_EQ(IdOf(bar->faces[0]->frame), 1100);
    EXPECT_EQ(IdOf(bar->faces[1]->frame), 1102);
    EXPECT_EQ(IdOf(bar->faces[2]->frame), 1103);
}

TEST_F(OrderBar, EmptyOrderAndUnknownUnits) {
    auto bar = make_order_bar(*core);
    orders_t o;
    o.upper_blink_spans = {{1, 2}};
    o.lower_spans = {{3, 4}};
    update_order_bar(o);
    EXPECT_FLOAT_EQ(bar->background->value, 0.0f);
    EXPECT_EQ(bar->background->attributes.x, 0.0);
    EXPECT_TRUE(bar->faces.empty());
    EXPECT_TRUE(bar->spans.empty());
    o = Order({1, 2});
    o.upper_blink_spans = {{2, 5}};  // 5 is not in the order: nothing, not even blinks
    update_order_bar(o);
    EXPECT_TRUE(bar->spans.empty());
    EXPECT_TRUE(bar->blinks.empty());
}

TEST_F(OrderBar, SpansPositionsLengthsAndBlinks) {
    auto bar = make_order_bar(*core);
    orders_t o = Order({10, 20, 30, 40, 20});  // 20 twice: its first place counts
    o.upper_blink_spans = {{40, 20}, {30, 20}};  // indices b = 1, a = 3 and a = 2
    o.upper_spans = {{20, 40}};                  // a < b: a span of length 0, no blinks
    o.lower_spans = {{20, 10}};                  // adjacent: length 0
    update_order_bar(o);
    // A span pair is (last, first): a is the place of the last, b that of the first. x is 54 b -
    // 54 N - 112, here with N = 5, and the length is 54 (a - b - 1) but not below 0: 54 for a = 3
    // and b = 1, 0 for a = 2 and b = 1.
    ASSERT_EQ(bar->spans.size(), 4u);
    struct want_t {
        int32_t id;
        float x, y, length;
    } want[4] = {
        {1032, 54.0f * 1 - 270.0f - 112.0f, -19.0f, 54.0f},
        {1032, 54.0f * 1 - 270.0f - 112.0f, -19.0f, 0.0f},
        {1033, 54.0f * 3 - 270.0f - 112.0f, -19.0f, 0.0f},
        {1031, 54.0f * 0 - 270.0f - 112.0f, 19.0f, 0.0f},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(IdOf(bar->spans[i]), want[i].id) << i;
        EXPECT_FLOAT_EQ(bar->spans[i]->center_x, want[i].x) << i;
        EXPECT_FLOAT_EQ(bar->spans[i]->center_y, want[i].y) << i;
        EXPECT_FLOAT_EQ(bar->spans[i]->value, want[i].length) << i;
        // The two fractions are the same for length 54 and for length 0, so the length does not
        // move the caps.
        EXPECT_FLOAT_EQ(bar->spans[i]->left_cap(), float(1.0 / 3.0));
        EXPECT_FLOAT_EQ(bar->spans[i]->right_start(), float(25.0 / 39.0));
    }
    // Blinks over 20, 30, 40 and again over 20, 30 (the faces shared by two spans glow twice).
    ASSERT_EQ(bar->blinks.size(), 5u);
    // With five in the order, faces sit at -358 + 54 i, so places 1, 2 and 3 are -304, -250 and
    // -196.
    const float xs[5] = {-304.0f, -250.0f, -196.0f, -304.0f, -250.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(bar->blinks[i]->picture->center_x, xs[i]) << i;
        EXPECT_EQ(bar->blinks[i]->picture->attributes.blend_index, 2);
        EXPECT_EQ(bar->blinks[i]->frame->attributes.blend_index, 2);
        // At pi the cosine is -1, so a new blink starts dark.
        EXPECT_DOUBLE_EQ(bar->blinks[i]->phase, M_PI);
        EXPECT_DOUBLE_EQ(bar->blinks[i]->picture->attributes.alpha, 0.0);
    }
}

TEST_F(OrderBar, BlinksPulseOnlyWhileRunning) {
    auto bar = make_order_bar(*core);
    orders_t o = Order({1, 2});
    o.upper_blink_spans = {{2, 1}};
    update_order_bar(o);
    ASSERT_EQ(bar->blinks.size(), 2u);
    inputter::state_t state;
    state.running = false;
    state.elapsed = 0.25;
    bar->advance(state);
    EXPECT_DOUBLE_EQ(bar->blinks[0]->phase, M_PI);
    state.running = true;
    bar->advance(state);  // phase pi + 1: alpha (cos + 1) / 4
    // The phase moves by 4 * elapsed, so 0.25 s adds 1.
    EXPECT_DOUBLE_EQ(bar->blinks[0]->phase, M_PI + 1.0);
    EXPECT_NEAR(bar->blinks[0]->picture->attributes.alpha, (std::cos(M_PI + 1.0) + 1.0) * 0.25, 1e-12);
    EXPECT_NEAR(bar->blinks[1]->frame->attributes.alpha, (std::cos(M_PI + 1.0) + 1.0) * 0.25, 1e-12);
    state.elapsed = M_PI / 4.0;  // half a period on: the top of the pulse
    bar->advance(state);
    // Sets the phase one step short of 2 pi, so the next advance lands on it: the cosine is 1 and
    // alpha is (1 + 1) / 4 = 0.5.
    bar->blinks[0]->phase = M_PI * 2.0 - 4.0 * state.elapsed;
    bar->advance(state);
    EXPECT_NEAR(bar->blinks[0]->picture->attributes.alpha, 0.5, 1e-12);
}

TEST_F(OrderBar, TheSameOrdersAgainKeepThePicturesAndStartTheBlinksAgain) {
    auto bar = make_order_bar(*core);
    orders_t o = Order({1, 2, 3});
    o.upper_blink_spans = {{2, 1}};
    o.lower_spans = {{3, 2}};
    update_order_bar(o);
    ASSERT_EQ(bar->faces.size(), 3u);
    ASSERT_EQ(bar->blinks.size(), 2u);
    ASSERT_EQ(bar->spans.size(), 2u);
    // Holding the old nodes keeps them alive, so a rebuilt one can't get the same address and pass
    // for the old one.
    const auto picture = bar->faces[1]->picture;
    const auto blink = bar->blinks[0]->picture;
    const auto span = bar->spans[0];
    const size_t nodes = bar->group->children().size();
    inputter::state_t state;
    state.running = true;
    state.elapsed = 0.25;
    bar->advance(state);
    ASSERT_NE(bar->blinks[0]->phase, M_PI);

    // Asked again with the same orders: the same pictures, no more of them,
    // and the blinks at the start of their pulse as new ones would be.
    update_order_bar(o);
    EXPECT_EQ(bar->faces[1]->picture, picture);
    EXPECT_EQ(bar->blinks[0]->picture, blink);
    EXPECT_EQ(bar->spans[0], span);
    EXPECT_EQ(bar->group->children().size(), nodes);
    for (const auto& b : bar->blinks) {
        EXPECT_DOUBLE_EQ(b->phase, M_PI);
        EXPECT_DOUBLE_EQ(b->picture->attributes.alpha, 0.0);
        EXPECT_DOUBLE_EQ(b->frame->attributes.alpha, 0.0);
    }

    // Other orders: built anew.
    o.order[2].element = 4;
    update_order_bar(o);
    // Only the third entry changed, but the second face's picture is new too: the bar is rebuilt
    // as a whole.
    EXPECT_NE(bar->faces[1]->picture, picture);
    EXPECT_EQ(IdOf(bar->faces[2]->frame), 1104);
    EXPECT_EQ(bar->blinks.size(), 2u);
}

TEST_F(OrderBar, OneBarAtATime) {
    update_order_bar(Order({1}));  // no bar: nothing happens
    auto bar = make_order_bar(*core);
    update_order_bar(Order({1, 2}));
    auto again = make_order_bar(*core);
    EXPECT_EQ(again, bar);
    EXPECT_EQ(again->faces.size(), 2u);  // unchanged by the second make
    // Only the two local pointers own the bar; if the core or the update kept a share, it would
    // not expire below.
    std::weak_ptr<order_bar_t> weak = bar;
    bar.reset();
    again.reset();
    EXPECT_TRUE(weak.expired());
    auto fresh = make_order_bar(*core);
    // An order is not remembered past the bar that showed it.
    EXPECT_TRUE(fresh->faces.empty());
}

}  // namespace
