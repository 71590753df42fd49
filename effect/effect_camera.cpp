/*
 * Moves one shared camera along a list of keys and writes the result into the device view.
 * StartPath loads the keys and their times, AdvanceEffectCamera turns elapsed time into a fraction
 * and has Evaluate blend the current key, and Apply builds the view from that key. All of them
 * work on the single state behind GetEffectCamera. Apply also needs a counted user, so a path may
 * run without being seen.
 */
#include "effect/effect_camera.h"

#include "effect/effect_view.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3dx/d3dx9math.h"

namespace {

EffectCameraKey Lerp(const EffectCameraKey& a, const EffectCameraKey& b, float f) {
    EffectCameraKey out;
    for (int i = 0; i < EffectCameraKey::kCount; ++i) out.v[i] = a.v[i] + (b.v[i] - a.v[i]) * f;
    return out;
}

// Leaves the duration, the clock, the current key and the user count alone; Reset clears the
// duration and the count itself.
void ClearPath(EffectCameraState& camera) {
    camera.keys.clear();
    camera.second.clear();
    camera.key_times.clear();
    camera.path_flag = 0;
}

}  // namespace

EffectCameraState& GetEffectCamera() {
    static EffectCameraState camera;
    return camera;
}

bool AdvanceEffectCamera(double frame_time) {
    EffectCameraState& camera = GetEffectCamera();
    if (camera.path_duration == 0) return false;
    camera.path_time += frame_time;
    // With a duration of 2 and 0.5 seconds elapsed, s is 0.25 before easing. The duration cannot
    // be 0 here because of the test above.
    double s = camera.path_time / camera.path_duration;
    if (camera.path_easing) s = double(camera.path_easing(s));
    EffectCamera::Evaluate(&camera.current, s);
    // Tests the eased value, so the curve decides when the path stops: one that reaches 1 early
    // ends it early, and one that stays below 1 keeps it running past its duration.
    if (s >= 1.0) camera.path_duration = 0;
    return true;
}

namespace EffectCamera {

void Evaluate(EffectCameraKey* out, double s) {
    const EffectCameraState& camera = GetEffectCamera();
    const size_t n = camera.keys.size();
    // After the last user has left there may be no keys while the clock still runs; the current
    // key then stays as it was.
    if (n == 0 || !out) return;
    if (s >= 1.0 || camera.path_flag == 0) {
        *out = camera.keys.back();
        return;
    }
    if (s <= 0.0 || n == 1) {
        *out = camera.keys.front();
        return;
    }
    // With two keys the fraction blends them directly and their times are not used.
    if (n == 2) {
        *out = Lerp(camera.keys[0], camera.keys[1], float(s));
        return;
    }
    const std::vector<double>& t = camera.key_times;
    for (size_t i = 0; i + 1 < n && i + 1 < t.size(); ++i) {
        // The half-open test picks one segment and passes over those of zero length, so equal
        // times cannot cause a division by zero. For times 0, 0.25 and 1 and s = 0.4, the second
        // segment is blended at 0.15 / 0.75 = 0.2.
        if (t[i] <= s && s < t[i + 1]) {
            *out = Lerp(camera.keys[i], camera.keys[i + 1], float((s - t[i]) / (t[i + 1] - t[i])));
            return;
        }
    }
    *out = camera.keys.back();
}

void Advance(double dt) { AdvanceEffectCamera(dt); }

int32_t Apply() {
    const EffectCameraState& camera = GetEffectCamera();
    if (camera.users == 0 || camera.keys.empty()) return 0;
    const float* k = camera.current.v;
    D3DXMATRIX back, pitch, yaw, to_centre, m;
    D3DXMatrixTranslation(&back, 0, 0, -k[EffectCameraKey::kDistance]);
    D3DXMatrixRotationX(&pitch, k[EffectCameraKey::kPitch]);
    D3DXMatrixRotationY(&yaw, k[EffectCameraKey::kYaw]);
    D3DXMatrixTranslation(&to_centre, k[EffectCameraKey::kCentre], k[EffectCameraKey::kCentre + 1],
                          k[EffectCameraKey::kCentre + 2]);
    // Vectors are rows here, so the leftmost matrix acts first: step back from the centre, tilt,
    // turn, then move to the centre. With distance 10, yaw 0 and pitch 30 degrees, the eye lies 5
    // above and about 8.66 behind the centre along z.
    D3DXMatrixMultiply(&m, &back, &pitch);
    D3DXMatrixMultiply(&m, &m, &yaw);
    D3DXMatrixMultiply(&m, &m, &to_centre);
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 eye;
    D3DXVec3TransformCoord(&eye, &origin, &m);
    const D3DXVECTOR3 centre(k[EffectCameraKey::kCentre], k[EffectCameraKey::kCentre + 1],
                             k[EffectCameraKey::kCentre + 2]);
    const D3DXVECTOR3 up(k[EffectCameraKey::kUp], k[EffectCameraKey::kUp + 1], k[EffectCameraKey::kUp + 2]);
    D3D_SetViewLookAt(&eye, &centre, &up);
    // Comes after the look-at call so that it runs with the new view in place.
    EffectView().Prepare();
    return 1;
}

void Reset() {
    EffectCameraState& camera = GetEffectCamera();
    // EffectCameraUser members may outlive this; their later RemoveUser calls find the count at 0
    // and return, so it does not go negative.
    camera.users = 0;
    ClearPath(camera);
    camera.path_duration = 0;
}

bool StartPath(const std::vector<EffectCameraKey>& keys, const std::vector<double>& times, double duration,
               curve_t easing) {
    // Written as !(duration > 0) so that NaN is refused as well; the range test on the times does
    // the same. Everything is checked before the state is touched, which keeps a running path
    // intact on failure.
    if (keys.empty() || times.size() != keys.size() || !(duration > 0)) return false;
    for (size_t i = 0; i < times.size(); ++i) {
        if (!(times[i] >= 0 && times[i] <= 1) || (i > 0 && times[i] < times[i - 1])) return false;
    }
    EffectCameraState& camera = GetEffectCamera();
    camera.keys = keys;
    camera.key_times = times;
    camera.second.clear();
    camera.path_flag = 1;
    camera.path_duration = duration;
    camera.path_time = 0;
    camera.path_easing = easing;
    // Sets the first key at once, so an Apply before the first advance does not show the key of an
    // earlier path.
    camera.current = keys.front();
    return true;
}

void AddUser() { ++GetEffectCamera().users; }

void RemoveUser() {
    EffectCameraState& camera = GetEffectCamera();
    if (camera.users <= 0) return;
    if (--camera.users == 0) ClearPath(camera);
}

}  // namespace EffectCamera
