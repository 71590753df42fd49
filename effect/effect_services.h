// What the effect table calls of parts of the effect framework that are not
// built yet: the effect camera and the effect sound bookkeeping. The effect
// sound volume lives here already, since every effect captures it.
#pragma once
#include <cstdint>

namespace EffectCamera {
void Advance(double dt);
void Apply();
void Reset();
}  // namespace EffectCamera

// The effect sound volume in percent (100 = normal).
int32_t GetEffectSoundVolume();
void SetEffectSoundVolume(int32_t percent);
// Steps delayed and recent effect sounds by dt seconds.
void UpdateEffectSounds(double dt);
// Forgets every pending effect sound and sets the volume back to 100.
void ClearEffectSounds();
