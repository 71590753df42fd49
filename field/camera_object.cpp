// The camera object: the field camera seen through the common fields of a
// scene object.
#include <algorithm>
#include <cmath>

#include "field/field_map.h"
#include "field/scene_director.h"
#include "field/scene_objects.h"

namespace tovash {

// Moves the eye while the look-at point stays, by deriving distance, pitch and yaw from the two.
void CCameraObj::SetEyeVec(const D3DXVECTOR3& eye) {
    D3DXVECTOR3 d = center - eye;
    float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    scale.z = distance;
    // An eye at the look-at point has no direction: asin and atan2 would
    // give no number, so the angles stay.
    if (!(distance > 1e-6f)) return;
    // With the center at the origin and the eye at (0, 10, -10), d is (0, -10, 10), which gives a
    // pitch of 45 degrees and a yaw of 0. The clamp absorbs rounding beyond 1.
    float pitch = std::asin(std::clamp(-d.y / distance, -1.0f, 1.0f));
    float yaw = std::atan2(d.x, d.z);
    SetAngleVec(D3DXVECTOR3(pitch, yaw, 0));
}

D3DXVECTOR3 CCameraObj::GetEyeVec() const {
    ::SFieldCamera camera;
    // A temporary record lets the field camera's own GetEye do the calculation; atOffset is not
    // included.
    camera.x = center.x, camera.y = center.y, camera.z = center.z;
    camera.pitch = angles.x, camera.yaw = angles.y, camera.distance = scale.z;
    D3DXVECTOR3 eye;
    camera.GetEye(&eye);
    return eye;
}

void CCameraObj::SyncFromField() {
    const ::SFieldMapInfo& info = field::GlobalFieldMapInfo();
    center = D3DXVECTOR3(info.camera.x, info.camera.y, info.camera.z);
    angles = D3DXVECTOR3(info.camera.pitch, info.camera.yaw, 0);
    scale.z = info.camera.distance;
    // color carries the follow speeds: x for position, then yaw, pitch and distance. The y and z
    // speeds are not kept.
    color = D3DXVECTOR4(info.cameraSpeed.x, info.cameraSpeed.yaw, info.cameraSpeed.pitch, info.cameraSpeed.distance);
}

void CCameraObj::Update(double elapsed) {
    if (!IsActive()) return;
    double step = elapsed * timeRate;
    // Runs before the copying below, so what the director changes here reaches the camera in this
    // same call.
    if (step > 0) SceneDirector::Get().Step(this, step);
    ::SFieldMapInfo& info = field::GlobalFieldMapInfo();
    info.cameraSpeed.x = info.cameraSpeed.y = info.cameraSpeed.z = color.x;
    info.cameraSpeed.yaw = color.y;
    info.cameraSpeed.pitch = color.z;
    info.cameraSpeed.distance = color.w;
    ::SFieldCamera target;
    // The offset goes into the target alone, leaving center unchanged.
    target.x = center.x + atOffset.x;
    target.y = center.y + atOffset.y;
    target.z = center.z + atOffset.z;
    target.yaw = angles.y;
    target.pitch = angles.x;
    target.distance = scale.z;
    info.FollowCamera(target, step, 1.0 / 60.0);
}

void CCameraObj::Backup() {
    // Saves the live field camera, not this object's fields.
    const ::SFieldMapInfo& info = field::GlobalFieldMapInfo();
    saved.x = info.camera.x, saved.y = info.camera.y, saved.z = info.camera.z;
    saved.yaw = info.camera.yaw, saved.pitch = info.camera.pitch, saved.distance = info.camera.distance;
    const ::SFieldCamera& s = info.cameraSpeed;
    // Restore picks entries 0, 3, 4 and 5, so this order must stay.
    const float speeds[6] = {s.x, s.y, s.z, s.yaw, s.pitch, s.distance};
    std::copy(std::begin(speeds), std::end(speeds), saved.speed);
}

// Changes just this object; the field camera follows through a later Update.
void CCameraObj::Restore() {
    center = D3DXVECTOR3(saved.x, saved.y, saved.z);
    angles = D3DXVECTOR3(saved.pitch, saved.yaw, 0);
    scale.z = saved.distance;
    color = D3DXVECTOR4(saved.speed[0], saved.speed[3], saved.speed[4], saved.speed[5]);
}

}  // namespace tovash
