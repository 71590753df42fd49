// The heavier pieces of an impact and the effect objects of fire and flying
// weapons: the stone impact, the explosion sprites, the puff-emitting
// explosion, the whole fireball cast, the flame carpet handed back to its
// spawner and the launched spear.
#pragma once
#include <cstdint>

#include "effect/classes/explode_strike.h"
#include "effect/classes/fire_breath_spear.h"
#include "effect/classes/ground_fire.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The explosion colour of the stone impact and of MakeExplode (alpha 0).
inline constexpr D3DCOLOR kExplodeColour = 0x00C85032u;

// A flame column, a ring and, heavy, flying stones and an explosion, else embers and a second ring. Always true.
bool EmitStoneImpact(double life, const D3DXVECTOR3& position, float size, float height, int32_t heavy,
                     uint8_t depth_test);
// Two "explo_16" sheet sprites running one pass of the 4 x 4 explosion over the life. Always true.
bool EmitExplosionSprites(double life, const D3DXVECTOR3& position, float size, uint8_t depth_test, double start);
// The puff-emitting explosion in the default colour, all groups; null when
// it could not be made.
efEffect::CExplode* MakeExplode(double life, const D3DXVECTOR3& position, float puff_size, float start_radius,
                            float end_radius, uint8_t spherical, uint8_t depth_test);
// The same with every argument given.
efEffect::CExplode* MakeExplodeColoured(double life, const D3DXVECTOR3& position, float puff_size,
                                        float start_radius, float end_radius, uint8_t spherical, D3DCOLOR colour,
                                        int32_t group, uint8_t depth_test);
// Flash, sparks, the flying fireball, rows of fire at the target and sounds, from start time x.
void EmitFireballCast(double start, const D3DXVECTOR3& caster, const D3DXVECTOR3& target, uint8_t red, int32_t rows);
// The ground flame of a spawn request, not entered in the effect table: the
// caller owns it. Null when it could not be made.
efEffect::CGroundFlame* MakeFlameCarpet(const SpawnRequest& request, D3DCOLOR colour, int32_t flag);
// The control point of a spear thrown from a to b (random height in [4.5, 6.5]).
D3DXVECTOR3 SpearControlPoint(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
// The fire spear's 0.6-second arc from a to b. Null when it could not be made.
efEffect::CFireSpear* LaunchSpear(const char* texture, const D3DXVECTOR3& from, const D3DXVECTOR3& to);
