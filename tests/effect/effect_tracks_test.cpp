// Track functions and the effect easing curves, as tables of values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/effect_tracks.h"
#include "foundation/system/random.h"

namespace {

// Checks the track functions and easing curves against worked values. A row of the track table
// gives a start value, two parameter sets, a time, a duration and an easing; the loop calls the
// function through its pointer and compares both the floats written and the returned flag. The
// curve table needs only an x and a result. Separate tests handle what a row can't express: a seed
// in the easing slot, an easing without a curve, and the flicker curve, which draws from the
// global random generator.
struct TrackCase {
    const char* name;
    track_fn_t fn;
    // The function receives bare pointers into these vectors, so each must hold as many floats as
    // that function reads from it.
    std::vector<float> init, p1, p2;
    // Blends use time / duration, so 1 of 4 is a quarter of the way. Rates use the time itself: 1
    // + 2 * 0.5 = 2 whatever the duration.
    double time, duration;
    track_easing_t easing;
    std::vector<float> expected;
    // The function's return value. It is false in the two arc rows whose height has come down to
    // 0, one of them at only half the duration.
    bool goes_on;
};

TEST(EffectTracks, TableOfValues) {
    // What p1 and p2 mean depends on the function. In a blend p1 is the end value: 1 + (3 - 1) *
    // 1/4 = 1.5. In the ballistic row they are velocity and acceleration: y = 2 * 2 - 4 * 2 * 2 /
    // 2 = -4. In the two-stage rows p2 holds the switch point and the final value: at 1.5 of 2 the
    // second stage is half done, so 2 + (4 - 2) * 0.5 = 3.
    const TrackCase cases[] = {
        {"blend float", TrackBlendFloat, {1}, {3}, {0}, 1, 4, t_lerp, {1.5f}, true},
        {"blend vec3 pow2", TrackBlendVec3, {0, 0, 0}, {4, 8, -4}, {0}, 1, 2, t_pow2, {1, 2, -1}, true},
        {"blend vec4", TrackBlendVec4, {0, 0, 0, 1}, {2, 2, 2, 0}, {0}, 1, 2, t_lerp, {1, 1, 1, 0.5f}, true},
        {"rate float uses seconds", TrackRateFloat, {1}, {2}, {0}, 0.5, 10, t_lerp, {2}, true},
        {"rate vec3", TrackRateVec3, {0, 1, 0}, {2, 2, 2}, {0}, 2, 10, t_pow2, {8, 9, 8}, true},
        {"ballistic", TrackBallistic, {0, 0, 0}, {1, 2, 0}, {0, -4, 0}, 2, 10, t_lerp, {2, -4, 0}, true},
        {"fade in", TrackFadeEnvelope, {1}, {0.25f}, {0.75f}, 0.125, 1, t_lerp, {0.5f}, true},
        {"fade hold", TrackFadeEnvelope, {0.5f}, {0.25f}, {0.75f}, 0.5, 1, t_lerp, {0.5f}, true},
        {"fade out", TrackFadeEnvelope, {1}, {0.25f}, {0.75f}, 0.875, 1, t_lerp, {0.5f}, true},
        {"fade never falls", TrackFadeEnvelope, {1}, {0.1f}, {1.0f}, 0.99, 1, t_lerp, {1}, true},
        {"fade no rise", TrackFadeEnvelope, {1}, {0}, {0.5f}, 0, 1, t_lerp, {1}, true},
        {"early blend", TrackBlendFloatEarly, {0}, {1}, {0.5f}, 0.5, 2, t_lerp, {0.5f}, true},
        {"early blend holds", TrackBlendFloatEarly, {0}, {1}, {0.5f}, 1.5, 2, t_lerp, {1}, true},
        {"early vec2 holds", TrackBlendVec2Early, {0, 2}, {4, 6}, {0.25f}, 1.5, 2, t_lerp, {4, 6}, true},
        {"two stage first", TrackTwoStageVec2, {0, 0}, {2, 2}, {0.5f, 4}, 0.5, 2, t_lerp, {1, 1}, true},
        {"two stage second", TrackTwoStageVec2, {0, 0}, {2, 2}, {0.5f, 4}, 1.5, 2, t_lerp, {3, 3}, true},
        {"hop top", TrackHop, {0, 1, 0}, {4, 3, 2}, {0}, 0.5, 1, nullptr, {2, 3, 1}, true},
        {"bounce first", TrackBounceHop, {0, 0, 0}, {10, 2, 0}, {0}, 0.25, 1, t_lerp, {3.5f, 2, 0}, true},
        {"bounce second", TrackBounceHop, {0, 0, 0}, {10, 2, 0}, {0}, 0.75, 1, t_lerp, {8.5f, 1, 0}, true},
        {"curve middle", TrackCurveThrough, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 0.5, 1, t_lerp, {1, 1, 0}, true},
        {"curve end", TrackCurveThrough, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}, 1, 1, t_lerp, {2, 0, 0}, true},
        {"arc apex", TrackArc, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0.5, 1, t_pow2, {1, 1, 0}, true},
        {"arc lands", TrackArc, {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 1, 1, t_lerp, {2, 0, 0}, false},
        {"arc below start ends early", TrackArc, {0, 1, 0}, {4, -1, 0}, {0, 0, 0}, 0.5, 1, t_lerp, {2, 0, 0}, false},
        {"orbit", TrackOrbitXZ, {1, 2, 3}, {2, 0, 0}, {0}, 1, 1, t_lerp, {1, 2, 5}, true},
        {"spiral", TrackSpiral, {0, 0, 0}, {0, 0, 1}, {0, 0, 3}, 0.5, 1, t_lerp, {2, 0, 0}, true},
        {"wobble", TrackBlendWobble, {0, 0, 0}, {2, 2, 2}, {1, 0, 0}, 0.5, 1, t_lerp, {0.4f, 1, 1}, true},
        {"pulse start", TrackSinePulse2, {0, 0}, {2, 4}, {1.5707964f, 0}, 0.1, 1, nullptr, {2, 4}, true},
        {"pulse over", TrackSinePulse2, {1, 1}, {2, 4}, {1.5707964f, 0}, 0.7, 1, nullptr, {1, 1}, true},
        {"constant writes nothing", TrackConstant, {5}, {1}, {1}, 0.5, 1, t_lerp, {-7}, true},
    };
    for (const TrackCase& c : cases) {
        // The fill value -7 differs from what the writing rows expect, so an untouched component
        // shows up. The constant row relies on it: its expected -7 means nothing was written.
        float out[4] = {-7, -7, -7, -7};
        bool on = c.fn(out, c.init.data(), c.time, c.duration, c.easing, c.p1.data(), c.p2.data());
        EXPECT_EQ(on, c.goes_on) << c.name;
        // Compares only the components the row lists; a write beyond them goes unnoticed here.
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 2e-6) << c.name << " [" << i << "]";
    }
}

TEST(EffectTracks, HopReturnsToTheStartHeight) {
    float init[3] = {0, 1, 0}, p1[3] = {4, 3, 2}, out[3];
    // The y in p1 is the height of the hop's top, not its end: at full time y is back at 1, while
    // x has reached 4.
    TrackHop(out, init, 1, 1, t_lerp, p1, p1);
    EXPECT_NEAR(out[1], 1.0f, 2e-7);
    EXPECT_EQ(out[0], 4.0f);
}

TEST(EffectTracks, RiseFloatTakesItsSeedFromTheEasingSlot) {
    float init[3] = {0, 0, 0}, p1[3] = {1, 1, 1}, p2[3] = {2, 2, 2}, out[3];
    // Recomputes the sideways offset for seed k at phase a. For k = 50 and a = 0.15 the angle is 4
    // * 0.65 = 2.6, giving about 0.155.
    auto wobble = [](int32_t k, double a) { return 0.3f * float(std::sin(4.0 * (double(k) / 100.0 + a))); };
    // Before 15 % the phase is fixed at 0.15 duration.
    for (double t : {0.05, 0.1}) {
        // An integer in the easing slot acts as the seed, where other tracks take a curve.
        TrackRiseFloat(out, init, t, 1, track_easing_t{int32_t(50)}, p1, p2);
        // The rise follows a square root over the first 15 %: at 0.05 it is sqrt(1/3), about
        // 0.577. The division stays in float so that rounding keeps within the tolerance. Only x
        // carries the wobble; y is the bare rise.
        float base = float(std::sqrt(double(float(t) / 0.15f)));
        EXPECT_NEAR(out[1], base, 1e-6);
        EXPECT_NEAR(out[0], base + wobble(50, double(0.15f)), 1e-6) << t;
    }
    // After 60 % the value holds at P2 with the phase fixed at 0.6 duration.
    TrackRiseFloat(out, init, 0.9, 1, track_easing_t{int32_t(50)}, p1, p2);
    EXPECT_EQ(out[1], 2.0f);
    // With the phase held, the angle is 4 * (0.5 + 0.6) = 4.4, so x ends near 1.714 although the
    // rise itself is at 2.
    EXPECT_NEAR(out[0], 2.0f + wobble(50, double(0.6f)), 1e-6);
    // A curve in the slot is no seed: k = 0, no crash.
    TrackRiseFloat(out, init, 0.9, 1, track_easing_t{t_lerp}, p1, p2);
    EXPECT_NEAR(out[0], 2.0f + wobble(0, double(0.6f)), 1e-6);
}

TEST(EffectTracks, MissingCurveEasesLinearly) {
    float init[1] = {0}, p1[1] = {4}, out[1];
    // A null curve must not be called; the plain fraction 1/4 gives 4 * 0.25 = 1.
    TrackBlendFloat(out, init, 1, 4, curve_t{nullptr}, p1, p1);
    EXPECT_EQ(out[0], 1.0f);
    // An integer is no curve either, so this track ignores the 3 and gives the same linear result.
    TrackBlendFloat(out, init, 1, 4, track_easing_t{int32_t(3)}, p1, p1);
    EXPECT_EQ(out[0], 1.0f);
}

TEST(EffectCurves, TableOfValues) {
    // The square-root "in" rows mostly sample a quarter of the rise, where the root is 0.5: 0.05
    // of 0.2, 0.0375 of 0.15, 0.1 of 0.4. Plateau falls are sampled halfway to 1: (1 - 0.925) / (1
    // - 0.85) = 0.5. The first two ramp rows are neighbouring doubles just under 0.2, and both
    // must give 0.
    struct Case {
        const char* name;
        curve_t curve;
        double x;
        float expected;
    } cases[] = {
        {"ramp before", EaseRampFrom20, 0.19999999999999996, 0},
        {"ramp start", EaseRampFrom20, 0.19999999999999998, 0},
        {"ramp middle", EaseRampFrom20, 0.35, 0.5f},
        {"ramp end", EaseRampFrom20, 0.9, 1},
        {"sqrt in 20", EaseSqrtIn20, 0.05, 0.5f},
        {"sqrt in 20 capped", EaseSqrtIn20, 3, 1},
        {"pi3", t_pi3, 0.5, 1},
        {"pi4", t_pi4, 0.125, 1},
        {"drop 0.15", EaseDropBounce, 0.15, 1},
        {"drop 0.3", EaseDropBounce, 0.3, 0.5f},
        {"drop 0.4", EaseDropBounce, 0.4, 0.75f},
        {"drop 0.5", EaseDropBounce, 0.5, 0.5f},
        {"drop 0.9", EaseDropBounce, 0.9, 0.5f},
        {"square in", EaseSquareIn20, 0.1, 0.25f},
        {"square in end", EaseSquareIn20, 0.2, 1},
        {"linear in", EaseLinearIn30, 0.15, 0.5f},
        {"linear in end", EaseLinearIn30, 0.3, 1},
        {"hold", EaseHoldThenFall, 0.1, 1},
        {"hold fall", EaseHoldThenFall, 0.4, 0.5f},
        {"hold gone", EaseHoldThenFall, 0.6, 0},
        {"late ramp off", EaseLateRamp, 0.6, 0},
        {"late ramp", EaseLateRamp, 1.0, 1},
        {"sqrt hold out in", EaseSqrtInHoldOut, 0.0375, 0.5f},
        {"sqrt hold out hold", EaseSqrtInHoldOut, 0.3, 1},
        {"sqrt hold out fall", EaseSqrtInHoldOut, 0.8, 0.5f},
        {"sqrt in 15", EaseSqrtIn15, 0.0375, 0.5f},
        {"sqrt in 15 end", EaseSqrtIn15, 0.15, 1},
        {"sqrt in 15f", EaseSqrtIn15f, 0.0375, 0.5f},
        {"sqrt in 25", EaseSqrtIn25, 0.0625, 0.5f},
        {"sqrt in 40", EaseSqrtIn40, 0.1, 0.5f},
        {"plateau 50 85 rise", EasePlateau50_85, 0.25, 0.5f},
        {"plateau 50 85 hold", EasePlateau50_85, 0.85, 1},
        {"plateau 50 85 fall", EasePlateau50_85, 0.925, 0.5f},
        {"plateau 05 90", EasePlateau05_90, 0.025, 0.5f},
        {"plateau 05 90 fall", EasePlateau05_90, 0.95, 0.5f},
        {"plateau 05 70 fall", EasePlateau05_70, 0.85, 0.5f},
        {"pulse 10", EasePulse10, 0.05, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve(c.x), c.expected, 2e-7) << c.name;
}

TEST(EffectCurves, FlickerDrawsOneStepPerCall) {
    // The generator is global, so its state is put back at the end; otherwise later random draws
    // in this process would depend on this test having run.
    xorshift128_t saved = global_xorshift128();
    // The first draw from this state is 1 ^ (1 << 11) = 2049, then 2049 ^ (2049 >> 8) = 2057, then
    // 2057 ^ 4 = 2061.
    global_xorshift128() = xorshift128_t(1, 2, 3, 4);  // 2061 is odd: 0
    EXPECT_EQ(EaseFlicker(0.3), 0.0f);
    // A private generator with the same seed follows along. Its first draw is thrown away to match
    // the call above, so the second agrees only if each call takes exactly one step.
    xorshift128_t expected(1, 2, 3, 4);
    expected.next();
    uint32_t second = expected.next();
    EXPECT_EQ(EaseFlicker(0.3), second % 2 == 0 ? 1.0f : 0.0f);
    // Reached even after a failed check, because EXPECT carries on; an ASSERT above would leave
    // the fixed seed in place.
    global_xorshift128() = saved;
}

}  // namespace
