// The pulse and pop-and-fade animators, stepped frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "rlib/animators.h"
#include "rlib/families.h"

namespace {

using ronsel::pop_fade_t;
using ronsel::pulse_t;

TEST(Pulse, FallsAlongAHalfCosineThenRestsAtItsEnd) {
    pulse_t p;
    p.start(false, false);  // from time 0 toward 0
    EXPECT_TRUE(p.running());
    EXPECT_DOUBLE_EQ(p.target(), 1.0);
    EXPECT_DOUBLE_EQ(p.value(0.0), 1.0);
    EXPECT_NEAR(p.value(0.5), 0.5, 1e-12);
    // Each value call first adds its seconds to the same animator, so the order of these checks
    // matters: 0.5 + 0.25 puts the time at 0.75.
    EXPECT_NEAR(p.value(0.25), (std::cos(0.75 * M_PI) + 1) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(p.value(0.5), 0.0);  // passed the target: stopped
    EXPECT_FALSE(p.running());
    // The last step would have made 1.25; the time is set to the target instead.
    EXPECT_DOUBLE_EQ(p.time(), 1.0);
    EXPECT_DOUBLE_EQ(p.value(1.0), 0.0);
}

TEST(Pulse, ReversedRisesBackWithoutAJumpAndRestsAtOne) {
    pulse_t p;
    p.start(false, false);
    EXPECT_NEAR(p.value(0.25), (std::cos(0.25 * M_PI) + 1) / 2, 1e-12);
    p.start(true, false);  // the time is folded and negated: the same value
    EXPECT_DOUBLE_EQ(p.target(), 0.0);
    EXPECT_NEAR(p.value(0.0), (std::cos(0.25 * M_PI) + 1) / 2, 1e-12);
    // The time runs up toward 0, from -0.25 to -0.125; the cosine is even, so the value climbs.
    EXPECT_NEAR(p.value(0.125), (std::cos(0.125 * M_PI) + 1) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(p.value(1.0), 1.0);
    EXPECT_FALSE(p.running());
    EXPECT_TRUE(p.reversed());
}

TEST(Pulse, EndlessKeepsRunningAndAPulseAtItsEndDoesNotStart) {
    pulse_t p;
    p.start(false, true);
    EXPECT_TRUE(std::isinf(p.target()));
    for (int i = 0; i < 10; ++i) p.value(0.5);
    EXPECT_TRUE(p.running());
    // The cosine goes on past 1 with a period of 2, so 5.5 lies midway between two extremes.
    EXPECT_NEAR(p.value(0.5), 0.5, 1e-9);  // time 5.5

    pulse_t q;
    q.time() = 1.00005;  // within the tolerance of target 1
    q.start(false, false);
    EXPECT_FALSE(q.running());
    // An exact zero is the value at time 1; 1.00005 itself would give about 6e-9.
    EXPECT_DOUBLE_EQ(q.value(0.1), 0.0);
}

TEST(PopFade, GrowsAndFadesThenEndsOnce) {
    ronsel::drawer::base_node_t node;
    pop_fade_t pop{1.0, &node};
    EXPECT_FALSE(pop.step(0.1, 1.5, 1.5));
    // The remainder falls by 3 per second: 1.0 - 3 * 0.1 = 0.7. Before the factor of 1.5 the scale
    // is 1.75 less half the remainder, and the alpha is half the remainder.
    EXPECT_NEAR(pop.remaining, 0.7, 1e-12);
    EXPECT_NEAR(node.attributes.scale_x, 1.4 * 1.5, 1e-12);
    EXPECT_NEAR(node.attributes.scale_y, 1.4 * 1.5, 1e-12);
    EXPECT_NEAR(node.attributes.alpha, 0.35 * 1.5, 1e-12);
    EXPECT_FALSE(pop.step(0.2, 1.5, 1.5));
    EXPECT_NEAR(pop.remaining, 0.1, 1e-12);
    EXPECT_NEAR(node.attributes.scale_x, 1.7 * 1.5, 1e-12);
    EXPECT_TRUE(pop.step(0.1, 1.5, 1.5));
    EXPECT_EQ(pop.remaining, 0.0);
    EXPECT_EQ(node.attributes.alpha, 0.0);
    EXPECT_FALSE(pop.step(0.1, 1.5, 1.5));  // nothing left to do
}

TEST(PopFade, AnOvershootingStepEndsAtOnce) {
    ronsel::drawer::base_node_t node;
    node.attributes.scale_x = node.attributes.scale_y = 2.0;
    pop_fade_t pop{1.0, &node};
    EXPECT_TRUE(pop.step(0.5, 1.0, 1.0));
    EXPECT_EQ(node.attributes.alpha, 0.0);
    EXPECT_EQ(node.attributes.scale_x, 2.0);  // only the alpha is written at the end
    // A pop with nothing remaining reports no end, so true comes once per pop.
    pop_fade_t idle{0.0, &node};
    EXPECT_FALSE(idle.step(0.1, 1.0, 1.0));
}

}  // namespace
