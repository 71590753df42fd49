// Counters, signs and the element guide: the counter's entry, reuse with a
// pop and exit, a second panel while the first leaves, sign priorities and
// timeline, the sign's echo, and the guide with its auto mark.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/presentation/screen_counters.h"
#include "shell/shell_state.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;
using battletest::ImageRecord;

class ScreenCounters : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        std::vector<bt_image_t> rows;
        for (int32_t id : {1037, 1040, 1042, 1045, 1046, 1047, 1090, 1092, 170}) rows.push_back(ImageRecord(id, 30, 20));
        for (int32_t d = 0; d < 10; ++d)
            for (int32_t base : {120, 140, 160}) rows.push_back(ImageRecord(base + d, 10, 14, 0, 0, 10));
        for (int32_t e = 1; e <= 5; ++e) {
            rows.push_back(ImageRecord(1120 + e, 16, 16));
            rows.push_back(ImageRecord(1130 + e, 16, 16));
        }
        WriteImages(rows);
        shell::shell_state().view_rect = win::RECT{100, 50, 1124, 626};
        shell::shell_state().view_scale = 2.0;
        core = pre_shared_make<rlibtest::bare_core_t>();
    }
    void TearDown() override {
        core.reset();
        BattleShapeTest::TearDown();
    }
    void Advance(double seconds, bool running = true) {
        inputter::state_t s;
        s.running = running;
        s.elapsed = running ? seconds : 0.0;
        s.frame_elapsed = seconds;
        // The core's own advancer walk, as one frame does.
        core->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    }
    static std::shared_ptr<counter_t> CounterOf(const std::shared_ptr<delay_killer_t>& token) {
        return std::dynamic_pointer_cast<counter_t>(token->target);
    }
    std::shared_ptr<rlibtest::bare_core_t> core;
};

TEST_F(ScreenCounters, CounterSlidesInReusesAndPops) {
    auto token = show_counter_1040(*core, 5);
    auto counter = CounterOf(token);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->state, -1);
    EXPECT_TRUE(counter->attributes.absolute);
    EXPECT_EQ(counter->attributes.x, 100.0);
    EXPECT_EQ(counter->attributes.y, 50.0 + 42.0 * 2.0);
    EXPECT_EQ(counter->attributes.scale_x, 2.0);
    EXPECT_EQ(counter->body->attributes.alpha, 0.0);
    ASSERT_TRUE(counter->second_label);
    EXPECT_EQ(counter->second_label->cell()->id, 1042);

    Advance(0.05);  // phase 0.5
    EXPECT_NEAR(counter->body->attributes.alpha, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(counter->body->attributes.x, 0.5 * -200.0 * 2.0, 1e-9);
    Advance(0.05);  // fully in: shown, in place and opaque
    EXPECT_EQ(counter->state, 0);
    EXPECT_DOUBLE_EQ(counter->body->attributes.alpha, 1.0);
    EXPECT_DOUBLE_EQ(counter->body->attributes.x, 0.0);

    // 12 within the same action: the same panel, a new pop.
    auto again = show_counter_1040(*core, 12);
    EXPECT_EQ(again, token);
    EXPECT_EQ(counter->number->value, 12u);
    // Centred on its group, the number's left edge stays at 136.
    EXPECT_DOUBLE_EQ(counter->number_group->attributes.x - 0.5 * counter->number->row_width(), 136.0);
    EXPECT_DOUBLE_EQ(counter->number_group->attributes.y, 2.0);
    EXPECT_GT(counter->number->row_width(), 0.0f);
    ASSERT_FALSE(counter->echoes.empty());
    auto pop = counter->echoes.back().target;
    EXPECT_EQ(pop->value, 12u);
    Advance(1.0 / 6.0);  // progress 0.5: 1.5 times, alpha 0.25
    EXPECT_NEAR(pop->attributes.scale_x, 1.5, 1e-9);
    EXPECT_NEAR(pop->attributes.alpha, 0.25, 1e-9);
    Advance(1.0 / 6.0 + 1e-9);
    EXPECT_TRUE(counter->echoes.empty());
    EXPECT_EQ(pop->attributes.alpha, 0.0);
}

TEST_F(ScreenCounters, ReleasedCounterLeavesAndANewOneComes) {
    std::weak_ptr<counter_t> first;
    {
        auto token = show_counter_1046(*core, 30);
        first = CounterOf(token);
        EXPECT_EQ(first.lock()->suffix, 170);
        EXPECT_EQ(first.lock()->attributes.y, 50.0 + 100.0 * 2.0);
        Advance(0.2);
    }
    ASSERT_FALSE(first.expired());  // it lives on in the owner list
    EXPECT_EQ(first.lock()->state, 1);
    Advance(0.25);  // half way out
    EXPECT_NEAR(first.lock()->body->attributes.x, 0.5 * -200.0 * 2.0, 1e-9);
    EXPECT_NEAR(first.lock()->body->attributes.alpha, std::sqrt(0.5), 1e-12);
    // A request while it leaves: a second panel.
    auto token = show_counter_1046(*core, 31);
    EXPECT_NE(CounterOf(token), first.lock());
    Advance(0.25);  // the first one is out and gone
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(CounterOf(token)->state == 1);
    // A big step past the end removes it without a phase below zero.
    auto second = std::weak_ptr<counter_t>(CounterOf(token));
    token.reset();
    Advance(5.0);
    EXPECT_TRUE(second.expired());
}

TEST_F(ScreenCounters, SignPriorityAndTimeline) {
    EXPECT_EQ(critical_t::priority_at(0.0f, 576), 49154);
    EXPECT_EQ(critical_t::priority_at(576.0f, 576), 65538);
    EXPECT_EQ(critical_t::priority_at(288.0f, 576), 49154 + 8192);
    EXPECT_EQ(critical_t::priority_at(-50.0f, 576), 49154);
    EXPECT_EQ(critical_t::priority_at(900.0f, 576), 65538);
    EXPECT_EQ(critical_t::priority_at(300.0f, 0), 49154);  // a minimised window
    EXPECT_EQ(critical_t::priority_at(NAN, 576), 49154);

    make_critical(*core, 1037, [] { return std::make_pair(std::make_pair(40.0f, 60.0f), 2.0f); });
    ASSERT_EQ(core->owned.size(), 2u);  // the sign and its echo
    auto sign = std::dynamic_pointer_cast<critical_t>(core->owned[0]);
    auto coat = std::dynamic_pointer_cast<critical_t::coat_t>(core->owned[1]);
    ASSERT_TRUE(sign && coat);
    EXPECT_TRUE(sign->attributes.absolute);
    EXPECT_EQ(coat->scale, 2.0f);
    drawer::draw_context_t context;
    sign->pre_draw(context);
    EXPECT_EQ(sign->attributes.x, 40.0);
    EXPECT_EQ(sign->attributes.y, 60.0);
    EXPECT_EQ(sign->picture->attributes.scale_x, 2.0);
    Advance(1.0 / 6.0);  // the echo at progress 0.5: 1.5 x 1.5 x 2, alpha 0.375
    EXPECT_NEAR(coat->target->attributes.scale_x, 4.5, 1e-9);
    EXPECT_NEAR(coat->target->attributes.alpha, 0.375, 1e-9);
    Advance(1.0 / 6.0 + 1e-9);
    EXPECT_EQ(core->owned.size(), 1u);  // the echo is gone
    Advance(0.5 - 1.0 / 3.0 - 1e-9);
    EXPECT_EQ(sign->picture->attributes.alpha, 1.0);  // opaque for 0.5 s
    Advance(0.245);
    EXPECT_NEAR(sign->picture->attributes.alpha, 0.5, 1e-6);
    std::weak_ptr<critical_t> weak = sign;
    sign.reset();
    coat.reset();
    Advance(0.245);  // 0.99 s: gone
    EXPECT_TRUE(weak.expired());
}

TEST_F(ScreenCounters, SignWithoutPositionStaysAtItsOrigin) {
    make_critical(*core, 1037, {});
    auto sign = std::dynamic_pointer_cast<critical_t>(core->owned[0]);
    drawer::draw_context_t context;
    sign->pre_draw(context);
    EXPECT_EQ(sign->attributes.x, 0.0);
    EXPECT_EQ(sign->picture->attributes.scale_x, 1.0);
}

TEST_F(ScreenCounters, ElementGuideAndAutoMark) {
    EXPECT_FALSE(request_auto_mark());  // no guide: an empty token
    auto guide = get_element_guide(*core);
    EXPECT_EQ(get_element_guide(*core), guide);
    EXPECT_EQ(guide->drawer::node_t::priority(), 0x18008);
    EXPECT_EQ(guide->background->cell()->id, 1090);
    const element_guid_t::slot_t& s = guide->entries[3].slots[1];
    EXPECT_EQ(s.picture->cell()->id, 1123);
    EXPECT_EQ(s.frame->attributes.x, -103.0);
    EXPECT_EQ(s.frame->attributes.y, 72.0);
    EXPECT_EQ(guide->entries[5].slots[0].picture->cell()->id, 1135);
    EXPECT_EQ(guide->entries[5].slots[0].frame->attributes.x, -62.0);
    EXPECT_EQ(s.glow->attributes.alpha, 0.0);

    auto first = request_auto_mark();
    ASSERT_TRUE(first);
    auto second = request_auto_mark();
    EXPECT_EQ(first, second);  // one mark for every holder
    first.reset();
    EXPECT_FALSE(guide->auto_mark_picture.expired());  // the second holder keeps it
    second.reset();
    EXPECT_TRUE(guide->auto_mark_picture.expired());
    Advance(0.1);  // no request: nothing lights up
    EXPECT_EQ(s.glow->attributes.alpha, 0.0);
    EXPECT_EQ(s.inner->attributes.scale_x, 1.0);
}

}  // namespace
