// Periodic ticks, rotations between directions and the data paths of field meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effect/field_services.h"
#include "tests/support/fake_platform.h"

namespace {

TEST(FieldServices, PeriodicTicksCountGridBoundariesCrossed) {
    struct Case {
        double p, t, dt;
        int32_t ticks;
    } cases[] = {
        {0.25, 0.5, 0.25, 1},   // (0.25, 0.5] holds 0.5
        {0.25, 0.49, 0.25, 1},  // holds 0.25
        {0.25, 1.0, 1.0, 4},    // a long step emits every boundary
        {0.25, 0.1, 0.05, 0},
        {0.1, 0.0, 0.0, 0},
        {0.0, 5.0, 1.0, 0},     // no period, no ticks
        {0.5, -0.25, 0.5, 1},   // quotients truncate towards zero: 0 - (-1)
    };
    for (const Case& c : cases) EXPECT_EQ(CountPeriodicTicks(c.p, c.t, c.dt), c.ticks) << c.p << " " << c.t << " " << c.dt;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

TEST(FieldServices, RotationsTurnOneDirectionOntoAnother) {
    D3DXVECTOR3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, out;
    D3DXMATRIX m;
    MakeRotationBetween(&m, &x, &y);
    D3DXVec3TransformNormal(&out, &x, &m);
    ExpectNear(out, y);
    MakeRotationBetween(&m, &x, &x);  // parallel: identity
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(m == identity);
    // The camera-facing form: (0, 0, 1) onto the view, then (0, 1, 0) onto up.
    D3DXVECTOR3 view{1, 0, 0}, up{0, 0, -1};
    MakeRotationBetweenEx(&m, &z, &y, &view, &up);
    D3DXVec3TransformNormal(&out, &z, &m);
    ExpectNear(out, view);
    D3DXVec3TransformNormal(&out, &y, &m);
    ExpectNear(out, up);

    D3DXQUATERNION q;
    D3DXVECTOR3 back{-1, 0, 0.001f};
    RotationBetween(&q, &x, &back);  // facing apart: pi - asin(length)
    D3DXMatrixRotationQuaternion(&m, &q);
    D3DXVec3TransformNormal(&out, &x, &m);
    D3DXVECTOR3 unit_back;
    D3DXVec3Normalize(&unit_back, &back);
    ExpectNear(out, unit_back);
    RotationBetween(&q, &y, &y);  // parallel: angle 0
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

TEST(FieldServices, PerpendicularDropsTheAxisPart) {
    D3DXVECTOR3 axis{0, 1, 0}, v{3, 5, 0}, out;
    MakePerpendicular(&out, &axis, &v);
    ExpectNear(out, D3DXVECTOR3{1, 0, 0});
    D3DXVECTOR3 along{0, 2, 0};
    MakePerpendicular(&out, &axis, &along);  // nothing left: a fallback across the axis
    EXPECT_NEAR(D3DXVec3Dot(&out, &axis), 0.0f, 1e-6);
    EXPECT_NEAR(D3DXVec3Length(&out), 1.0f, 1e-6);
}

class FieldPaths : public testsupport::FakePlatformTest {};

TEST_F(FieldPaths, DataNamesAreAlwaysBuilt) {
    testsupport::MakeUserFolder();
    EXPECT_NE(std::string(MakePathIfRelative(29, "rock")).find("mesh\\obj\\rock.x"), std::string::npos);
    EXPECT_STREQ(MakePathIfRelative(29, "\\etc\\passwd"), "");
    EXPECT_STREQ(MakePathIfRelative(29, "C:\\x"), "");
}

}  // namespace
