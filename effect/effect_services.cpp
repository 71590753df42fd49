#include "effect/effect_services.h"

#include "shell/seam_log.h"

namespace {
int32_t g_sound_volume = 100;
}

namespace EffectCamera {
void Advance(double) { shell::seam_called("EffectCamera::Advance"); }
void Apply() { shell::seam_called("EffectCamera::Apply"); }
void Reset() { shell::seam_called("EffectCamera::Reset"); }
}  // namespace EffectCamera

int32_t GetEffectSoundVolume() { return g_sound_volume; }
void SetEffectSoundVolume(int32_t percent) { g_sound_volume = percent; }

void UpdateEffectSounds(double) { shell::seam_called("UpdateEffectSounds"); }

void ClearEffectSounds() {
    shell::seam_called("ClearEffectSounds");
    g_sound_volume = 100;
}
