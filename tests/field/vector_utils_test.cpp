// Rotations between directions, the perpendicular part, the ground-plane
// triangle test, angles on the circle and the camera pick ray.
#include <gtest/gtest.h>

#include <cmath>

#include "field/vector_utils.h"
#include "tests/field/field_angles.h"

namespace {

using namespace field;

using fieldtest::kPi;

D3DXVECTOR3 Turn(const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(VectorUtilsTest, AxisAngleBetweenWithFallbacks) {
    D3DXVECTOR3 axis;
    float angle = -1;
    // x onto y: axis z, a quarter turn.
    AxisAngleBetween(&axis, &angle, {1, 0, 0}, {0, 1, 0});
    ExpectNear(axis, {0, 0, 1});
    EXPECT_NEAR(angle, kPi / 2, 1e-6f);
    // 135 degrees apart: asin(sin 45) = 45, pointing apart gives pi - 45 degrees.
    AxisAngleBetween(&axis, &angle, {1, 0, 0}, {-0.70710678f, 0.70710678f, 0});
    EXPECT_NEAR(angle, 3 * kPi / 4, 1e-5f);
    // Parallel: (0, 1, 0) x a, angle 0.
    AxisAngleBetween(&axis, &angle, {1, 0, 0}, {1, 0, 0});
    ExpectNear(axis, {0, 0, -1});
    EXPECT_EQ(angle, 0.0f);
    // Opposite and along y: (0, 1, 0) x a is zero, so (0, 0, 1) x a; angle pi.
    AxisAngleBetween(&axis, &angle, {0, 1, 0}, {0, -1, 0});
    ExpectNear(axis, {-1, 0, 0});
    EXPECT_NEAR(angle, kPi, 1e-6f);
}

TEST(VectorUtilsTest, RotationsTurnTheFirstVectorOntoTheSecond) {
    // The angle comes from asin of the cross product's length, which loses
    // about 3e-4 rad near a right angle in float.
    const float kAsinTol = 1e-3f;
    D3DXMATRIX m;
    MatrixBetween(&m, {0, 0, 1}, {1, 0, 0});
    ExpectNear(Turn(m, {0, 0, 1}), {1, 0, 0}, kAsinTol);
    // z onto y (x stays x), then x onto z about -y, which leaves y in place.
    MatrixBetweenEx(&m, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    ExpectNear(Turn(m, {0, 0, 1}), {0, 1, 0}, kAsinTol);
    ExpectNear(Turn(m, {1, 0, 0}), {0, 0, 1}, kAsinTol);
    D3DXQUATERNION q;
    QuaternionBetweenEx(&q, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    D3DXMATRIX from_q;
    D3DXMatrixRotationQuaternion(&from_q, &q);
    ExpectNear(Turn(from_q, {1, 0, 0}), Turn(m, {1, 0, 0}), kAsinTol);
    ExpectNear(Turn(from_q, {0, 1, 0}), Turn(m, {0, 1, 0}), kAsinTol);
}

TEST(VectorUtilsTest, PerpendicularPartAndItsFallbacks) {
    D3DXVECTOR3 v;
    PerpendicularPart(&v, {0, 1, 0}, {3, 4, 0});
    ExpectNear(v, {1, 0, 0});
    // Along n = x: (0, 1, 0) - n n.y = (0, 1, 0).
    PerpendicularPart(&v, {1, 0, 0}, {2, 0, 0});
    ExpectNear(v, {0, 1, 0});
    // Along n = y: (0, 1, 0) - n is zero, so (0, 0, 1) - n n.z = (0, 0, 1).
    PerpendicularPart(&v, {0, 1, 0}, {0, -5, 0});
    ExpectNear(v, {0, 0, 1});
}

TEST(VectorUtilsTest, PointInTriangleSeenFromAbove) {
    const D3DXVECTOR3 a{0, 0, 0}, b{4, 9, 0}, c{0, -9, 4};
    struct Case {
        D3DXVECTOR3 p;
        int in;
    } cases[] = {
        {{1, 100, 1}, 1},   // inside; y ignored
        {{0, 0, 0}, 1},     // a corner
        {{2, 0, 2}, 1},     // on the long edge (u + v = 1)
        {{3, 0, 3}, 0},     // beyond it
        {{-1, 0, 1}, 0},    // left of a-c
        {{1, 0, -0.1f}, 0}, // below a-b
    };
    for (const auto& k : cases) EXPECT_EQ(PointInTriangleXZ(k.p, a, b, c), k.in) << k.p.x << "," << k.p.z;
    EXPECT_EQ(PointInTriangleXZ({0, 0, 0}, a, a, a), 0);  // no area
}

TEST(VectorUtilsTest, AngleDistanceIsTheShorterWay) {
    EXPECT_NEAR(AngleDistance(0.1f, 6.2f), 2 * kPi - 6.1f, 1e-5f);
    EXPECT_NEAR(AngleDistance(6.2f, 0.1f), 2 * kPi - 6.1f, 1e-5f);
    EXPECT_NEAR(AngleDistance(-kPi / 2, kPi / 2), kPi, 1e-5f);
    EXPECT_NEAR(AngleDistance(1, 2), 1, 1e-6f);
}

TEST(VectorUtilsTest, ClampAngleToArc) {
    float out;
    // Inside the arc 1..2: unchanged, position 0.5.
    EXPECT_NEAR(ClampAngleToArc(&out, 1.5f, 1, 2), 0.5f, 1e-6f);
    EXPECT_NEAR(out, 1.5f, 1e-6f);
    // Past the end, nearer it: clamped to 2.
    ClampAngleToArc(&out, 2.5f, 1, 2);
    EXPECT_NEAR(out, 2, 1e-6f);
    // An arc across 0 (from 6 to 0.5): 0.2 lies inside once moved up by 2 pi.
    float t = ClampAngleToArc(&out, 0.2f, 6, 0.5f);
    EXPECT_NEAR(out, 0.2f + 2 * kPi, 1e-5f);
    EXPECT_NEAR(t, (0.2f + 2 * kPi - 6) / (0.5f + 2 * kPi - 6), 1e-5f);
    // Just below the start of 1..2 wrapping round: stays at the start.
    ClampAngleToArc(&out, 0.9f, 1, 2);
    EXPECT_NEAR(out, 1, 1e-6f);
}

// The arc 350 deg .. 10 deg crosses 0: 5 deg lies inside as 365 deg (a quarter
// of the arc past its start, 15 of 20); 200 deg is nearer 350 deg; 180 deg,
// equally far from both ends, goes to the end, 10 deg taken as 370 deg.
TEST(VectorUtilsTest, ClampAngleToArcAcrossZero) {
    const float deg = kPi / 180;
    struct Case {
        float angle, clamped, position;
    };
    const Case cases[] = {
        {5, 365, 0.75f},
        {200, 350, (200 - 350) / 20.0f},
        {180, 370, (540 - 350) / 20.0f},
    };
    for (const Case& c : cases) {
        float out = 0;
        const float t = ClampAngleToArc(&out, c.angle * deg, 350 * deg, 10 * deg);
        EXPECT_NEAR(out / deg, c.clamped, 1e-3f) << c.angle;
        EXPECT_NEAR(t, c.position, 1e-4f) << c.angle;
    }
}

}  // namespace
