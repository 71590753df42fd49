// What the field container uses of the dungeon and 3-D field code: the scene
// settings of a field (held here only through settings_t, since the field
// code lies above this module), field maps, the frame render and the model's
// animation. They are the field's contract (contracts/field.h); until the
// field answers, its stand-in does (settings keep their defaults, no field
// map can be made), each call logged once.
#pragma once
#include "contracts/field.h"

namespace ronsel::field {

using camera_t = contracts::FieldCamera;
enum : int { kAtX, kAtY, kAtZ, kYaw, kPitch, kDistance };
using view_t = contracts::FieldView;
using settings_t = contracts::FieldSceneSettings;
using render_callback_t = contracts::FieldRenderCallback;

// The camera step: each component whose speed is 1 or less takes the target
// value; otherwise, when elapsed > 0, it moves by
// (target - current) / (speed / (elapsed / step) + 1). True while some
// component still differs from its target by more than 0.01.
bool step_camera(view_t& view, const camera_t& target, double elapsed, double step);

}  // namespace ronsel::field
