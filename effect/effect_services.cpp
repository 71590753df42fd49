#include "effect/effect_services.h"

#include "foundation/system/seam_log.h"

namespace EffectCamera {
void Advance(double) { foundation::seam_called("EffectCamera::Advance"); }
void Apply() { foundation::seam_called("EffectCamera::Apply"); }
void Reset() { foundation::seam_called("EffectCamera::Reset"); }
}  // namespace EffectCamera
