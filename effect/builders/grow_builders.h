// The smallest shared builders: one billboard (or a small stack of them) that
// grows out of a point and fades: the rings, circles, crosses and glows that
// nearly every impact, cast and aura is dressed with. Two forms occur: a
// screen-facing CBillboard, and a world quad: a CPrimitive built with align
// byte 0, axis (0, 1, 0) and face-camera byte 0, an upright quad in the
// world's x-y plane; given an axis, the quad's up direction is turned onto it
// (a horizontal axis lays it flat).
//
// The ring builders return the billboard they made, or null when it was not
// made, and leave its start time at 0 so that the caller can delay it.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Screen-facing ring: size 0 to (size, size) with t_sqrt, held at the
// colour's alpha until 70 % of the life and then faded, depth test off.
CBillboard* EmitGrowBillboard(const char* texture, double life, const D3DXVECTOR3& position, float size,
                              D3DCOLOR colour, int32_t kind);
// The same with t_sqrt2.
CBillboard* EmitGrowBillboardSoft(const char* texture, double life, const D3DXVECTOR3& position, float size,
                                  D3DCOLOR colour, int32_t kind);
// World quad growing with t_sqrt, depth test on; `axis` (may be null) turns its up direction.
CBillboard* EmitGrowQuad(const char* texture, double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                         int32_t kind, const D3DXVECTOR3* axis);
// World quad growing with t_sqrt2, depth test on.
CBillboard* EmitGrowQuadSoft(const char* texture, double life, const D3DXVECTOR3& position, float size,
                             D3DCOLOR colour, int32_t kind);
// World quad from (start, start) to (end, end) with the easing; true when made.
bool EmitGrowQuadEased(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                       float end_size, D3DCOLOR colour, int32_t kind, curve_t easing);
// The same with the depth-test byte given.
bool EmitGrowQuadEasedDepth(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                            float end_size, D3DCOLOR colour, int32_t kind, curve_t easing, uint8_t depth_test);
// Screen-facing billboard that turns once a second from a random angle while
// it grows (t_sqrt) or shrinks (t_pow2); alpha fade (0.3, 0.7), depth test off.
CBillboard* EmitSpinGrow(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                         float end_size, D3DCOLOR colour, int32_t kind);
// A "cross_01" glint that swells and shrinks back over its life and a
// "circle_01" halo with a third of the colour's alpha.
void EmitCrossFlash(double life, const D3DXVECTOR3& position, float size, float rotation, D3DCOLOR colour,
                    uint8_t depth_test, double delay);
// Ten world quads stacked up a column of the given height, appearing one
// after another from the bottom up; the last one made or null.
CBillboard* EmitStackedRings(const D3DXVECTOR3& position, float size, float height, const char* texture);
// One ripple of a magic barrier with centre (x, y, z), size s and colour:
// "mag_deff" at (x, y + s, z) growing from s to 1.7 s over 1.6 s, from `start`.
void EmitBarrierRipple(const D3DXVECTOR3& centre, float size, D3DCOLOR colour, double start);
