// Flashes and rings that mark a hit, a cast or a trap: short-lived additive
// billboards that grow or stretch at one point and fade out. EmitShineFlash
// is the flash that almost every impact ends with; EmitTrapCircle is called
// by the trap circle every frame and emits by the ticks of its own periods.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Two "shine_00" layers and a "ball_03" core in the colour's RGB (alphas
// 0xC8, 0x64, 0xF0), each shifting to the whole end colour over the life.
void EmitShineFlash(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour, D3DCOLOR end_colour,
                    double delay);
// A thin glow line that opens into a tall flare, with two cores and a "hit1",
// stretched along the rotation; with the slash flag two "hit2" slashes.
void EmitHitFlashStretched(const D3DXVECTOR3& position, float size, float rotation, D3DCOLOR glow_colour,
                           D3DCOLOR core_colour, float stretch, uint8_t slash, double delay);
// Two "circle_11" rings 0.05 s apart, the colour's alpha halved.
void EmitDoubleRing(const D3DXVECTOR3& position, float size, D3DCOLOR colour, double delay);
// Two shine flashes, then `count` "circle_11" and `count` "circle_30" rings.
void EmitImpactRings(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t count, float flash_factor,
                     double delay);
// The angled element slash: the request's position, scale, direction, float
// parameter A (angle in degrees) and B (element type).
void EmitElementSlash(const SpawnRequest& request, double delay);
// The glow and core colours of EmitElementSlash for an element type.
void ElementSlashFlashColours(uint32_t element, D3DCOLOR* glow, D3DCOLOR* core);
// One world quad from (start, start) to (end, end) with t_pow2; with an axis
// its up direction is turned onto it. The billboard or null.
CPrimitive* EmitOrientedFlash(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                              float end_size, float rotation, D3DCOLOR colour, int32_t kind, const D3DXVECTOR3* axis);
// The trap circle's emission for the frame (time - frame_time, time]: shadow
// discs, turning rings, expanding circles, rising motes and, with the cross
// flag, flickering crosses, each stream counting the ticks of its own period.
// `alpha_scale` (0 to 255) scales the colour's alpha.
void EmitTrapCircle(double time, double frame_time, const D3DXVECTOR3& position, float radius, D3DCOLOR colour,
                    int32_t alpha_scale, int32_t kind, uint8_t cross);
