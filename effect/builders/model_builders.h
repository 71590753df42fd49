// Textured mesh effects (CEffectModel): the flat ring that opens from nothing
// (facing the camera and drawn over everything, or lying in the world), the
// swirl column of a strong arrow impact, the dome of an explosion and the
// ice crystal cluster. A model is constructed, given its mesh and only then
// its texture, tracks and flags; when its mesh cannot be built it is deleted
// and the builder returns null.
//
// Colour A of a model is its first ring (the top of a tube, the pole of a
// dome), colour B its last; while an alpha track runs, its value times the
// alpha bytes of the parameter block sets the vertex alphas from ring 0 to
// the last ring, so changing those bytes after construction shows from the
// first update.
#pragma once
#include <cstdint>

#include "effect/effect_model.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Allocates (through the allocation gate, as "CEffectModel") and constructs
// a model, which registers itself; null when the allocation yields nothing.
CEffectModel* NewEffectModel(const EffectModelParams& params, double life, int32_t kind);
// A parameter block: position, scale, rotation, colours A and B, UV rectangle.
EffectModelParams ModelParams(const D3DXVECTOR3& position, const D3DXVECTOR3& scale, float rotation,
                              D3DCOLOR colour_a, D3DCOLOR colour_b, float u0, float v0, float u1, float v1);

// The vertex colour ramp from the first ring's colour to the last ring's,
// each channel a byte of the ARGB value divided by 255, eased linearly.
void ModelColourRamp(CEffectModel* model, D3DCOLOR from, D3DCOLOR to);

// A ring (inner edge half the size, colour c; outer edge the full size b,
// colour d) that opens fast, faces the camera and is drawn without the depth
// test; an axis lays it across the axis first. UV height f across the ring.
CEffectModel* MakeModelRing(double life, const D3DXVECTOR3& position, float size, D3DCOLOR inner, D3DCOLOR outer,
                            const D3DXVECTOR3* axis, float uv_height);
// The same ring lying in the world plane across the axis (the horizontal
// plane without one), depth tested.
CEffectModel* MakeModelRingFlat(double life, const D3DXVECTOR3& position, float size, D3DCOLOR inner,
                                D3DCOLOR outer, const D3DXVECTOR3* axis, float uv_height);
// A tube along the axis that widens from nothing and stretches from b to 3b
// in 0.225 s, white above and light blue below.
CEffectModel* MakeSwirlColumn(const D3DXVECTOR3& position, const D3DXVECTOR3& axis, float height, float red,
                              float green, float blue, float alpha);
// A sphere cap growing to the size, its texture streaming to the pole,
// opaque at the pole and clear at the rim.
CEffectModel* MakeModelDome(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t kind);
// Up to nine ice crystals (the centre one first; counts above 9 are taken
// as 9) that shoot up, glow and shatter at the end of their lives, with
// ground swirls, glows, glints and sounds by the sound level.
void EmitIceCluster(const D3DXVECTOR3& position, float size, int32_t count, int32_t sound_level);
