// Polar path math of the movement and flight steps: a bearing about the
// vertical axis (yaw, from +z toward +x), an elevation (pitch, positive
// downward as the rotation about x turns it) and a distance, in battle-field
// coordinates with y up.
#pragma once
#include "platform/d3dx/d3dx9math.h"

namespace ronsel::battle {

// Translation(0, 0, distance) x RotationX(pitch) x RotationY(yaw) in the
// row-vector convention; a factor whose argument is 0 is left out.
win::D3DXMATRIX polar_matrix(float yaw, float pitch, float distance);

// The origin carried by polar_matrix:
// (distance cos(pitch) sin(yaw), -distance sin(pitch), distance cos(pitch) cos(yaw)).
win::D3DXVECTOR3 polar_to_point(float yaw, float pitch, float distance);

struct polar_t {
    float yaw = 0.0f;
    float pitch = 0.0f;
    float distance = 0.0f;
};
win::D3DXVECTOR3 polar_to_point(const polar_t& polar);

// distance |v|; yaw atan2(v.x, v.z); pitch asin(-v.y / distance), pi/2 for
// the zero vector.
polar_t point_to_polar(const win::D3DXVECTOR3& v);

}  // namespace ronsel::battle
