// What the effect table calls of parts of the effect framework that are not
// built yet: the effect camera. The effect sounds (with the effect sound
// volume that every effect captures) are in effect_sound.h.
#pragma once
#include <cstdint>

#include "effect/effect_sound.h"

namespace EffectCamera {
void Advance(double dt);
void Apply();
void Reset();
}  // namespace EffectCamera
