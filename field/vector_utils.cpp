/*
 * Works out turns between directions, angles on a circle, a flat triangle test and picking rays.
 * The quaternion and matrix builders share AxisAngleBetween, and their Ex forms chain two such
 * turns; the angle functions first bring their input into one turn through Wrap. Angles are in
 * radians, and the direction functions expect unit vectors.
 */
#include "field/vector_utils.h"

#include <cmath>

#include "field/field_constants.h"
#include "media/d3d/d3d_application.h"

namespace field {

namespace {

// Brings an angle into 0 up to, but not including, a full turn: -90 degrees becomes 270.
float Wrap(float a) {
    while (a < 0) a += kTwoPi;
    return std::fmod(a, kTwoPi);
}

// q1 followed by q2 (the Hamilton product q2 q1).
D3DXQUATERNION Then(const D3DXQUATERNION& q1, const D3DXQUATERNION& q2) {
    D3DXQUATERNION r;
    r.w = q2.w * q1.w - q2.x * q1.x - q2.y * q1.y - q2.z * q1.z;
    r.x = q2.w * q1.x + q2.x * q1.w + q2.y * q1.z - q2.z * q1.y;
    r.y = q2.w * q1.y - q2.x * q1.z + q2.y * q1.w + q2.z * q1.x;
    r.z = q2.w * q1.z + q2.x * q1.y - q2.y * q1.x + q2.z * q1.w;
    return r;
}

}  // namespace

D3DXVECTOR3* AxisAngleBetween(D3DXVECTOR3* axis, float* angle, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVec3Cross(axis, &a, &b);
    float s = D3DXVec3Length(axis);
    float turn;
    // Parallel or opposite vectors have no cross product to use as axis, so one perpendicular to a
    // is built from up, or from forward when a itself runs along y.
    if (s < 1e-6f) {
        const D3DXVECTOR3 up{0, 1, 0}, forward{0, 0, 1};
        D3DXVec3Cross(axis, &up, &a);
        if (D3DXVec3Length(axis) < 1e-6f) D3DXVec3Cross(axis, &forward, &a);
        turn = 0;
    } else {
        turn = std::asin(std::fmin(s, 1.0f));
    }
    // asin reaches only 90 degrees. For vectors 120 degrees apart it gives 60, and the negative
    // dot product turns that into 180 - 60 = 120.
    if (D3DXVec3Dot(&a, &b) < 0) turn = kPi - turn;
    *angle = turn;
    return axis;
}

D3DXQUATERNION* QuaternionBetween(D3DXQUATERNION* q, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 axis;
    float angle;
    AxisAngleBetween(&axis, &angle, a, b);
    return D3DXQuaternionRotationAxis(q, &axis, angle);
}

D3DXQUATERNION* QuaternionBetweenEx(D3DXQUATERNION* q, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                    const D3DXVECTOR3& c, const D3DXVECTOR3& d) {
    D3DXQUATERNION first, second;
    QuaternionBetween(&first, a, b);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &first);
    D3DXVECTOR3 turned;
    // c is carried along by the first turn, so the second starts from where c now is. It brings c
    // onto d, but can move a off b again unless its axis lies along b.
    D3DXVec3TransformNormal(&turned, &c, &m);
    QuaternionBetween(&second, turned, d);
    *q = Then(first, second);
    return q;
}

D3DXMATRIX* MatrixBetween(D3DXMATRIX* m, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 axis;
    float angle;
    AxisAngleBetween(&axis, &angle, a, b);
    return D3DXMatrixRotationAxis(m, &axis, angle);
}

D3DXMATRIX* MatrixBetweenEx(D3DXMATRIX* m, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                            const D3DXVECTOR3& d) {
    D3DXMATRIX first, second;
    MatrixBetween(&first, a, b);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &c, &first);
    MatrixBetween(&second, turned, d);
    // D3DX transforms row vectors, so the matrix on the left is applied first.
    return D3DXMatrixMultiply(m, &first, &second);
}

D3DXVECTOR3* PerpendicularPart(D3DXVECTOR3* v, const D3DXVECTOR3& n, const D3DXVECTOR3& a) {
    D3DXVECTOR3 p = a - n * D3DXVec3Dot(&n, &a);
    // When a runs along n nothing is left, so up takes its place, and forward if n is vertical
    // too. With n = (0, 1, 0) and a = (0, 3, 0) the result is (0, 0, 1).
    if (D3DXVec3Length(&p) < 1e-6f) {
        p = D3DXVECTOR3(0, 1, 0) - n * n.y;
        if (D3DXVec3Length(&p) < 1e-6f) p = D3DXVECTOR3(0, 0, 1) - n * n.z;
    }
    return D3DXVec3Normalize(v, &p);
}

int PointInTriangleXZ(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    auto cross = [](float ax, float az, float bx, float bz) { return ax * bz - az * bx; };
    float px = p.x - a.x, pz = p.z - a.z, bx = b.x - a.x, bz = b.z - a.z, cx = c.x - a.x, cz = c.z - a.z;
    float whole = cross(bx, bz, cx, cz);
    if (whole == 0) return 0;  // a degenerate triangle holds no point
    // u and v are the weights of b and c. Dividing by the signed area makes either winding work,
    // and points on an edge count as inside. Height is ignored.
    float u = cross(px, pz, cx, cz) / whole;
    float v = cross(px, pz, bx, bz) / -whole;
    return u >= 0 && v >= 0 && u + v <= 1 ? 1 : 0;
}

float AngleDistance(float a, float b) {
    a = Wrap(a);
    b = Wrap(b);
    // For 350 and 10 degrees, b becomes 370 and the distance is 20.
    if (a > b) b += kTwoPi;
    float d = b - a;
    return d > kPi ? kTwoPi - d : d;
}

float ClampAngleToArc(float* clamped, float angle, float from, float to) {
    angle = Wrap(angle);
    from = Wrap(from);
    to = Wrap(to);
    // An arc across zero is unrolled. From 350 to 10 degrees, an angle of 5 becomes 365 and the
    // end 370, so the result is 15 / 20 = 0.75.
    if (from > to) {
        if (angle < to) angle += kTwoPi;
        to += kTwoPi;
    }
    if (angle < from || angle > to) {
        // Equally far from both ends goes to the end; the two distances are
        // rounded apart differently, so a tie is within a small tolerance.
        constexpr float kTie = 1e-5f;
        if (AngleDistance(angle, from) < AngleDistance(angle, to) - kTie) {
            // Shifts the angle by a turn so that the clamp picks the nearer end. For an arc of 10
            // to 90 degrees, 350 becomes -10 and clamps to 10. The returned fraction is not
            // clamped; here it is -0.25.
            if (std::fabs(to - angle) < std::fabs(from - angle)) angle -= kTwoPi;
        } else if (std::fabs(to - angle) > std::fabs(from - angle)) {
            angle += kTwoPi;
        }
    }
    *clamped = std::fmin(std::fmax(angle, from), to);
    return to == from ? 0.0f : (angle - from) / (to - from);
}

int PickRay(D3DXVECTOR3* direction, D3DXVECTOR3* origin, float x, float y, const POINT* viewport_origin,
            const SIZE* viewport_size) {
    D3DApplication* app = D3DApplication::Get();
    float left = 0, top = 0, width = 1, height = 1;
    if (viewport_origin) {
        left = float(viewport_origin->x);
        top = float(viewport_origin->y);
    }
    if (viewport_size) {
        width = float(viewport_size->cx);
        height = float(viewport_size->cy);
    } else if (app) {
        width = float(app->params.BackBufferWidth);
        height = float(app->params.BackBufferHeight);
    }
    D3DXMATRIX projection, world, view;
    D3DXMatrixIdentity(&projection);
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&view);
    if (app) {
        if (app->device) app->device->GetTransform(D3DTS_PROJECTION, &projection);
        world = app->world;
        view = app->view;
    }
    // Maps the point to -1 through 1 with y flipped, then undoes the projection's scale at depth
    // 1. In a width of 800, x = 600 gives 0.5.
    D3DXVECTOR3 v(((2 * (x - left) / width) - 1) / projection._11, -((2 * (y - top) / height) - 1) / projection._22,
                  1);
    D3DXMATRIX wv, inverse;
    D3DXMatrixMultiply(&wv, &world, &view);
    if (!D3DXMatrixInverse(&inverse, nullptr, &wv)) D3DXMatrixIdentity(&inverse);
    D3DXVECTOR3 zero(0, 0, 0);
    // The inverse covers world and view, so the ray is in the space of the application's world
    // matrix. The direction is not normalized.
    D3DXVec3TransformNormal(direction, &v, &inverse);
    D3DXVec3TransformCoord(origin, &zero, &inverse);
    return 1;
}

}  // namespace field
