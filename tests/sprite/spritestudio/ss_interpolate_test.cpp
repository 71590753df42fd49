// Key-frame interpolation by the six types, with the fixed Bezier search.
#include <gtest/gtest.h>

#include "sprite/spritestudio/ss_interpolate.h"

namespace {

TEST(SsInterpolate, TypesAtKnownRatios) {
    SsCurve flat;
    struct Case {
        SsIpType type;
        float t, expect;
    } cases[] = {
        {SsIpType_none, 0.25f, 0.0f},        {SsIpType_none, 1.0f, 0.0f},
        {SsIpType_linear, 0.25f, 2.5f},      {SsIpType_acceleration, 0.25f, 0.625f},
        {SsIpType_deceleration, 0.25f, 4.375f}, {SsIpType_invalid, 0.5f, 0.0f},
    };
    // The cases follow from the ratio: acceleration squares it, 0.25 * 0.25 * 10 = 0.625, and
    // deceleration squares what is left, (1 - 0.75 * 0.75) * 10 = 4.375. Type none holds the start
    // value even at ratio 1.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SsInterpolate(c.type, c.t, 0.0f, 10.0f, flat), c.expect) << c.type;

    // Zero tangents: the curve values equal the key values.
    SsCurve zero_tangents;
    zero_tangents.startValue = 2.0f;
    zero_tangents.endValue = 6.0f;
    // Halfway along, the two key values weigh the same, so (2 + 6) / 2 = 4.
    EXPECT_FLOAT_EQ(SsInterpolate(SsIpType_hermite, 0.5f, 2.0f, 6.0f, zero_tangents), 4.0f);
}

TEST(SsInterpolate, BezierSearchEndsOnOddMultiplesOf1Over512) {
    SsCurve c;
    c.startKeyTime = 0;
    c.endKeyTime = 10;
    const double h0 = 1.0 / 512, h_mid = 257.0 / 512, h1 = 511.0 / 512;
    auto value = [](double h) { return 3 * (1 - h) * h * h + h * h * h; };  // y = 0, 0, 1, 1
    // At h = 1/512 the curve gives about 3 / 262144 = 1.14e-5, so ratio 0 does not return exactly
    // the start value.
    EXPECT_NEAR(SsBezierValue(0, 1, 0.0f, c), value(h0), 1e-7);
    EXPECT_NEAR(SsBezierValue(0, 1, 0.0f, c), 1.14e-5, 1e-7);
    EXPECT_NEAR(SsBezierValue(0, 1, 0.5f, c), value(h_mid), 1e-6);
    EXPECT_NEAR(SsBezierValue(0, 1, 0.5f, c), 0.50293, 1e-5);
    EXPECT_NEAR(SsBezierValue(0, 1, 1.0f, c), value(h1), 1e-6);
    // The search stops at 511/512, just short of the end key's value.
    EXPECT_LT(SsBezierValue(0, 1, 1.0f, c), 1.0f);
    EXPECT_EQ(SsInterpolate(SsIpType_bezier, 0.5f, 0, 1, c), SsBezierValue(0, 1, 0.5f, c));
}

}  // namespace
