// The effect camera: one controller that can fly the 3-D view along a keyed
// path while effects that want it are alive. Effects count themselves as
// users while they live (EffectCameraUser); the last user leaving clears the
// path. Once a frame the effect table advances the controller and applies
// its current key to the device view, before it updates the effects.
//
// Nothing in the effects themselves loads a path: a caller that wants the
// camera to move loads one with EffectCamera::StartPath.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/system/curves.h"

// One camera key: 14 floats, all interpolated linearly.
struct EffectCameraKey {
    static constexpr int kCentre = 0;    // 0-2: the point looked at
    static constexpr int kSpare = 3;     // 3-5: interpolated, not used by the view
    static constexpr int kUp = 6;        // 6-8: up vector
    static constexpr int kYaw = 9;       // radians, about y
    static constexpr int kPitch = 10;    // radians, about x
    static constexpr int kSpare2 = 11;   // interpolated, not used by the view
    static constexpr int kDistance = 12; // centre to eye
    static constexpr int kCount = 14;
    float v[kCount] = {};
};

struct EffectCameraState {
    std::vector<EffectCameraKey> keys;    // the path, in order
    std::vector<EffectCameraKey> second;  // emptied with the keys
    double path_flag = 0;                 // 0: hold the last key
    std::vector<double> key_times;        // normalised, ascending, one per key
    EffectCameraKey current;              // the key applied to the view
    double path_duration = 0;             // seconds; 0 = no path running
    double path_time = 0;                 // seconds along the running path
    curve_t path_easing = nullptr;        // elapsed / duration -> path parameter; null = linear
    int32_t users = 0;                    // live effects that use the camera
};

// The one camera, zero-filled on first use.
EffectCameraState& GetEffectCamera();

// Once a frame with the frame time: false and nothing changed while no path
// runs; else advances the path time, eases the fraction, sets the current
// key from the path at that fraction and, once the fraction reached 1,
// stops the path (its last key stays current). True.
bool AdvanceEffectCamera(double frame_time);

namespace EffectCamera {
// The key at path parameter s (out unchanged when there are no keys).
void Evaluate(EffectCameraKey* out, double s);
// AdvanceEffectCamera.
void Advance(double dt);
// Puts the current key into the device view; 0 when it did nothing (no
// users or no keys).
int32_t Apply();
// Empties the path, stops it and forgets the users (DeleteAllEffects).
void Reset();
// Loads a path and starts it: one time per key, ascending, within [0, 1];
// a duration above 0. False (nothing changed) otherwise.
bool StartPath(const std::vector<EffectCameraKey>& keys, const std::vector<double>& times, double duration,
               curve_t easing);
// A user arrives / leaves; the last one leaving empties the path.
void AddUser();
void RemoveUser();
}  // namespace EffectCamera

// A member of an effect that uses the camera: one user for the member's life.
class EffectCameraUser {
public:
    EffectCameraUser() { EffectCamera::AddUser(); }
    ~EffectCameraUser() { EffectCamera::RemoveUser(); }
    EffectCameraUser(const EffectCameraUser&) = delete;
    EffectCameraUser& operator=(const EffectCameraUser&) = delete;
};
