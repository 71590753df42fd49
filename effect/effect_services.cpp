#include "effect/effect_services.h"

#include "foundation/system/seam_log.h"

namespace {
int32_t g_sound_volume = 100;
}

namespace EffectCamera {
void Advance(double) { foundation::seam_called("EffectCamera::Advance"); }
void Apply() { foundation::seam_called("EffectCamera::Apply"); }
void Reset() { foundation::seam_called("EffectCamera::Reset"); }
}  // namespace EffectCamera

int32_t GetEffectSoundVolume() { return g_sound_volume; }
void SetEffectSoundVolume(int32_t percent) { g_sound_volume = percent; }

void UpdateEffectSounds(double) { foundation::seam_called("UpdateEffectSounds"); }

void ClearEffectSounds() {
    foundation::seam_called("ClearEffectSounds");
    g_sound_volume = 100;
}
