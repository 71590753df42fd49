// What the effect table calls of other parts of the effect framework: the
// effect camera (effect_camera.h) and the effect sounds (with the effect
// sound volume that every effect captures, effect_sound.h).
#pragma once
#include <cstdint>

#include "effect/effect_camera.h"
#include "effect/effect_sound.h"
