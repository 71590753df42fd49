// Small ball-shaped billboards thrown out of a point: sparks that fly off in
// all directions, sparks thrown up that fall back, motes that rise, the
// puffs of an explosion and darts that blink their way to a target. Sparks
// whose current alpha is cleared show from their first update on.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "effect/builders/cone_light_builders.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// What an explosion lends its puffs: its particle size, its colour, its
// pause-group value and its depth-test byte; it counts the puffs emitted.
struct ExplodePuffSource {
    float particle_size = 1;
    D3DCOLOR colour = 0;
    uint32_t pause_group = 1;
    uint8_t depth_test = 1;
    int32_t emitted = 0;
};

// Sixteen "ball_03" sparks leaping up and sinking, a shine flash and "sb002"
// (scale up to 3) or "sb000".
void EmitSparkFountain(const D3DXVECTOR3& position, float scale, D3DCOLOR spark_colour, D3DCOLOR flash_colour,
                       D3DCOLOR flash_end_colour);
// One glowing spark flying out by about the spread; the billboard or null.
CBillboard* EmitGlowScatter(double life, const D3DXVECTOR3& position, float spread, float size, D3DCOLOR colour,
                            uint8_t depth_test);
// Twenty "ball_02" sparks flying out by 1.4 x reach x [1.2, 1.8], ten of them
// half size. The first argument is not used.
void EmitBallScatter(double ignored, const D3DXVECTOR3& position, float reach, D3DCOLOR colour);
// 120 motes rising from the disc of the radius, one every 0.01 s, then "ef077b".
void EmitRisingMotes(const D3DXVECTOR3& position, float radius, D3DCOLOR colour, int32_t kind);
// `count` sparks thrown mostly upward and a light of 3 x scale; the auto light or null.
efEffect::CAutoLight* EmitSparksWithLight(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, int32_t count);
// `count` sparks flying out in all directions by 0.9 to 1.8 x scale.
void EmitSparkSpray(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, int32_t count);
// `count` pieces of the texture from the shell of radii 0.2 spread to
// spread, thrown up by the throw and falling back. Always true.
bool EmitBallisticShards(const char* texture, const D3DXVECTOR3& position, float spread, float throw_height,
                         float size, D3DCOLOR colour, int32_t kind, int32_t count, uint8_t depth_test);
// One "explo_00" puff of the explosion at the point; the explosion's count grows by one.
void EmitExplodePuff(ExplodePuffSource& explosion, const D3DXVECTOR3& point);
// A dart of the texture that flies to the target with t_sqrt while its alpha
// pulses towards the colour's (by the curve, or one of t_pi3, t_pi4 and
// t_pi2 drawn at random). The billboard or null.
CBillboard* EmitFlickerDart(const char* texture, double life, const D3DXVECTOR3& position, const D3DXVECTOR3& target,
                            float size, D3DCOLOR colour, curve_t alpha_curve);
// The pulsing alpha curve drawn when none is given: t_pi3 half the time,
// t_pi4 and t_pi2 a quarter each.
curve_t RandomFlickerCurve();
