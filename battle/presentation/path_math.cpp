/*
 * Converts between points and yaw, pitch and distance by building a matrix and carrying the origin
 * through it, with a direct trigonometric inverse.
 */
#include "battle/presentation/path_math.h"

#include <cmath>

namespace ronsel::battle {

win::D3DXMATRIX polar_matrix(float yaw, float pitch, float distance) {
    win::D3DXMATRIX m, factor;
    if (distance != 0.0f)
        win::D3DXMatrixTranslation(&m, 0.0f, 0.0f, distance);
    else
        win::D3DXMatrixIdentity(&m);
    // Under the row-vector convention the factor applied later stands on the right, so pitch must
    // be multiplied in before yaw.
    if (pitch != 0.0f) {
        win::D3DXMatrixRotationX(&factor, pitch);
        win::D3DXMatrixMultiply(&m, &m, &factor);
    }
    if (yaw != 0.0f) {
        win::D3DXMatrixRotationY(&factor, yaw);
        win::D3DXMatrixMultiply(&m, &m, &factor);
    }
    return m;
}

win::D3DXVECTOR3 polar_to_point(float yaw, float pitch, float distance) {
    win::D3DXMATRIX m = polar_matrix(yaw, pitch, distance);
    win::D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f), out;
    win::D3DXVec3TransformCoord(&out, &origin, &m);
    return out;
}

win::D3DXVECTOR3 polar_to_point(const polar_t& polar) { return polar_to_point(polar.yaw, polar.pitch, polar.distance); }

polar_t point_to_polar(const win::D3DXVECTOR3& v) {
    polar_t p;
    p.distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    p.yaw = std::atan2(v.x, v.z);
    // Positive pitch points down, hence the minus: (0, -2, 0) gives distance 2 and pitch asin(1),
    // about 1.5708.
    p.pitch = p.distance != 0.0f ? std::asin(-v.y / p.distance) : 1.5707964f;
    return p;
}

}  // namespace ronsel::battle
