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

}  // namespace
