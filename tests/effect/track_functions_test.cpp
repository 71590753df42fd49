// The added track functions and what the
// builders rely on of the field and curve services (periodic ticks, the
// rotation between directions and the easing curves).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect/builders/track_functions.h"
#include "effect/field_services.h"
#include "effect/effect_math.h"

namespace {

using effect_math::kPi;

TEST(TrackFunctions, ArriveEarlyAndHold) {
    const float from = 2, to = 6, p = 0.2f, whole = 1;
    float out = 0;
    TrackLerpFloatUntil(&out, &from, 0.1, 1.0, t_lerp, &to, &p);
    EXPECT_NEAR(out, 4.0f, 1e-5f);
    TrackLerpFloatUntil(&out, &from, 0.2, 1.0, t_lerp, &to, &p);
    EXPECT_NEAR(out, 6.0f, 1e-5f);
    TrackLerpFloatUntil(&out, &from, 0.9, 1.0, t_lerp, &to, &p);
    EXPECT_EQ(out, 6.0f);
    TrackLerpFloatUntil(&out, &from, 0.5, 1.0, t_lerp, &to, &whole);  // p = 1: a plain linear move
    EXPECT_EQ(out, 4.0f);
    const float from2[2] = {0, 10}, to2[2] = {4, 20};
    float out2[2];
    TrackLerpVec2Until(out2, from2, 1.0, 2.0, t_lerp, to2, &p);
    EXPECT_EQ(out2[0], 4.0f);
    EXPECT_EQ(out2[1], 20.0f);
}

// With p or the life at 0 or below, or p not a number, the end value holds
// from the start (no division by an empty span).
TEST(TrackFunctions, AnEmptySpanHoldsTheEndValue) {
    const float from = 2, to = 6;
    for (const float p : {0.0f, -0.5f, std::nanf("")}) {
        for (const double t : {0.0, 0.3}) {
            float out = 0;
            TrackLerpFloatUntil(&out, &from, t, 1.0, t_lerp, &to, &p);
            EXPECT_EQ(out, 6.0f) << p << " " << t;
        }
    }
    const float p = 0.5f;
    float out = 0;
    TrackLerpFloatUntil(&out, &from, 0.0, 0.0, t_lerp, &to, &p);
    EXPECT_EQ(out, 6.0f);
}

TEST(TrackFunctions, BezierPassesItsThreePoints) {
    const float start[3] = {0, 0, 0}, control[3] = {4, 8, 0}, end[3] = {8, 0, 4};
    float out[3];
    TrackBezierVec3(out, start, 0, 1, t_lerp, control, end);
    EXPECT_EQ(out[0], 0.0f);
    TrackBezierVec3(out, start, 1, 1, t_lerp, control, end);
    EXPECT_EQ(out[0], 8.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 4.0f);
    TrackBezierVec3(out, start, 0.5, 1, t_lerp, control, end);  // start/4 + control/2 + end/4
    EXPECT_FLOAT_EQ(out[0], 4.0f);
    EXPECT_FLOAT_EQ(out[1], 4.0f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
}

TEST(TrackFunctions, OrbitSlidesAlongX) {
    const float start[3] = {1, 2, 3}, a[3] = {0, 0, 1}, b[3] = {2 * kPi, 3, 1};
    float out[3];
    TrackOrbitSlideXZ(out, start, 0, 1, t_lerp, a, b);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[2], 3.0f);
    TrackOrbitSlideXZ(out, start, 0.25, 1, t_lerp, a, b);  // a quarter turn, shifted by 0.75
    EXPECT_NEAR(out[0], 1.75f, 1e-5f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_NEAR(out[2], 4.0f, 1e-5f);
    TrackOrbitSlideXZ(out, start, 1, 1, t_lerp, a, b);  // one whole turn, centre moved 3 along x
    EXPECT_NEAR(out[0], 5.0f, 1e-5f);
    EXPECT_NEAR(out[2], 3.0f, 1e-5f);
}

TEST(TrackFunctions, PolarPivot) {
    const float angles[2] = {0, kPi}, radii[2] = {1, 1};
    float out[2];
    TrackPolarVec2(out, angles, 0, 1, t_lerp, radii, nullptr);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], -1.0f, 1e-6f);
    TrackPolarVec2(out, angles, 0.5, 1, t_lerp, radii, nullptr);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);
    TrackPolarVec2(out, angles, 1, 1, t_lerp, radii, nullptr);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);
    const float still[2] = {0, 0}, half[2] = {0.5f, 0.5f};
    TrackPolarVec2(out, still, 0.3, 1, t_lerp, half, nullptr);  // the spinning wind's pivot
    EXPECT_NEAR(out[1], -0.5f, 1e-6f);
}

TEST(FieldAndCurveServices, WhatTheBuildersRelyOn) {
    // Ticks of the trap circle's periods over one second.
    EXPECT_EQ(CountPeriodicTicks(0.2, 1.0, 1.0), 5);
    EXPECT_EQ(CountPeriodicTicks(0.1, 1.0, 1.0), 10);
    EXPECT_EQ(CountPeriodicTicks(0.6, 1.0, 1.0), 1);
    EXPECT_EQ(CountPeriodicTicks(0.25, 1.0, 1.0), 4);
    EXPECT_EQ(CountPeriodicTicks(0.3, 0.61, 0.02), 1);
    EXPECT_EQ(CountPeriodicTicks(0, 5, 1), 0);
    // Curves of the easing-name table.
    EXPECT_FLOAT_EQ(t_sqrt2(0.0625), 0.5f);
    EXPECT_FLOAT_EQ(t_sqrt3(1.0 / 256), 0.5f);
    EXPECT_FLOAT_EQ(t_pow2(0.5), 0.25f);
    EXPECT_FLOAT_EQ(t_rlerp(0.25), 0.5f);
    EXPECT_FLOAT_EQ(t_rlerp(0.75), 0.5f);
    EXPECT_FLOAT_EQ(t_rpow4(0.25), 0.0625f);
    EXPECT_FLOAT_EQ(t_pi(0.5), 1.0f);
    EXPECT_NEAR(t_pi2(0.5), 0.0f, 1e-6f);
    EXPECT_NEAR(t_sin(1.0), 1.0f, 1e-6f);
    EXPECT_EQ(find_curve("t_sqrt2"), t_sqrt2);
    // The rotation that turns one direction onto another.
    D3DXMATRIX m;
    const D3DXVECTOR3 up(0, 1, 0), forward(0, 0, 1);
    MakeRotationBetween(&m, &up, &forward);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &up, &m);
    EXPECT_NEAR(turned.z, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
    MakeRotationBetween(&m, &up, &up);  // parallel: unchanged
    D3DXVec3TransformNormal(&turned, &forward, &m);
    EXPECT_EQ(turned, forward);
}

}  // namespace
