#include "effect/effect_services.h"

#include "shell/seam_log.h"

namespace EffectCamera {
void Advance(double) { shell::seam_called("EffectCamera::Advance"); }
void Apply() { shell::seam_called("EffectCamera::Apply"); }
void Reset() { shell::seam_called("EffectCamera::Reset"); }
}  // namespace EffectCamera
