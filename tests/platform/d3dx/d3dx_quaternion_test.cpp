// Quaternion products: the rotation of the first followed by the second.
#include <gtest/gtest.h>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

D3DXVECTOR3 Turn(const D3DXQUATERNION& q, const D3DXVECTOR3& v) {
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

TEST(D3DXQuaternion, MultiplyTurnsByTheFirstThenTheSecond) {
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    D3DXQUATERNION about_z, about_x, both;
    D3DXQuaternionRotationAxis(&about_z, &z, kHalfPi);  // x -> y
    D3DXQuaternionRotationAxis(&about_x, &x, kHalfPi);  // y -> z
    D3DXQuaternionMultiply(&both, &about_z, &about_x);
    const D3DXVECTOR3 v = Turn(both, x);  // x -> y -> z
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    EXPECT_NEAR(v.z, 1, 1e-6f);
    D3DXQuaternionMultiply(&both, &about_x, &about_z);  // x stays, then -> y
    const D3DXVECTOR3 w = Turn(both, x);
    EXPECT_NEAR(w.y, 1, 1e-6f);
    // In place, and the identity leaves a rotation as it was.
    D3DXQUATERNION identity{0, 0, 0, 1}, q = about_x;
    D3DXQuaternionMultiply(&q, &q, &identity);
    EXPECT_NEAR(q.x, about_x.x, 1e-7f);
    EXPECT_NEAR(q.w, about_x.w, 1e-7f);
    (void)y;
}

TEST(D3DXQuaternion, YawPitchRollMatchesTheMatrixForm) {
    const float cases[][3] = {{0.3f, -0.7f, 1.1f}, {kHalfPi, 0, 0}, {0, kHalfPi, 0}, {-2.0f, 0.5f, -0.25f}};
    for (const auto& c : cases) {
        D3DXQUATERNION q;
        D3DXQuaternionRotationYawPitchRoll(&q, c[0], c[1], c[2]);
        D3DXMATRIX from_q, direct;
        D3DXMatrixRotationQuaternion(&from_q, &q);
        D3DXMatrixRotationYawPitchRoll(&direct, c[0], c[1], c[2]);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(from_q.m[r][k], direct.m[r][k], 1e-5f) << r << "," << k;
    }
    // Yaw a quarter turn: +z goes to +x.
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, kHalfPi, 0, 0);
    const D3DXVECTOR3 v = Turn(q, D3DXVECTOR3(0, 0, 1));
    EXPECT_NEAR(v.x, 1, 1e-6f);
    EXPECT_NEAR(v.z, 0, 1e-6f);
}

TEST(D3DXMatrix, AffineTransformationTurnsAboutTheCentre) {
    // Scale 2, a quarter yaw about (1, 0, 0), then move by (0, 5, 0):
    // (2, 0, 0) -> scaled (4, 0, 0) -> relative (3, 0, 0) -> turned (0, 0, -3)
    // -> back (1, 0, -3) -> moved (1, 5, -3).
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, kHalfPi, 0, 0);
    const D3DXVECTOR3 centre(1, 0, 0), move(0, 5, 0), p(2, 0, 0);
    D3DXMATRIX m;
    D3DXMatrixAffineTransformation(&m, 2.0f, &centre, &q, &move);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    EXPECT_NEAR(out.x, 1, 1e-5f);
    EXPECT_NEAR(out.y, 5, 1e-5f);
    EXPECT_NEAR(out.z, -3, 1e-5f);
    // No rotation and no translation: scaling alone.
    D3DXMatrixAffineTransformation(&m, 3.0f, nullptr, nullptr, nullptr);
    D3DXVec3TransformCoord(&out, &p, &m);
    EXPECT_NEAR(out.x, 6, 1e-6f);
    EXPECT_NEAR(out.y, 0, 1e-6f);
}

}  // namespace
