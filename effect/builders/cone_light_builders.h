// Ice crystal clusters and towers, cone models and the light that switches
// itself off. The cones are tubes that open upward: two counter-turning ones
// dress a spinning attack, hopping ones make the splashes of rain. The auto
// light gives sparks a short flash of light: it holds a light effect until
// the end of its hold, then hands it its fade-out time and ends
// (effect/screen_effects.h).
#pragma once
#include <cstdint>

#include "effect/effect_model.h"
#include "effect/effect_table.h"
#include "effect/screen_effects.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"


// Nine crystals at fixed offsets (world units) about the position, of full
// height 24a, leaning outward by the spread and turned by the yaw; ground
// swirls when c > 0; every start delayed. Returns 0.8, the centre crystal's life.
double EmitIceCrystals(const D3DXVECTOR3& position, float size, double delay, float swirl_size, float yaw,
                       float spread);
// Five clusters stacked 4 units apart, 0.1 s apart from the bottom.
void EmitIceCrystalTower(const D3DXVECTOR3& position, float size, double delay);
// A cone of (w, h, w) that turns to the end rotation over its life, its rim
// fading out. Null when it cannot be made or given its mesh.
CEffectModel* MakeConeModel(double life, const D3DXVECTOR3& position, float width, float height, float end_rotation,
                            D3DCOLOR colour);
// A tube of the top radius that grows to width w while it hops to height h
// and back; back faces culled unless the kind is 2. Null as above.
CEffectModel* MakeHopCone(double life, const D3DXVECTOR3& position, float width, float height, float top_radius,
                          D3DCOLOR colour, int32_t kind, double delay);
// A light coming up over the fade-in, held for the hold time and faded out
// over the fade-out time. Null when the auto light or its light cannot be made.
efEffect::CAutoLight* MakeAutoLight(double fade_in, double hold, double fade_out, const D3DXVECTOR3& position,
                                    const float colour[4], float intensity, curve_t easing);
