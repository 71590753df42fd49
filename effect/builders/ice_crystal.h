// One ice crystal of the crystal clusters: a three- or four-sided double
// pyramid model that shoots up out of the ground and shatters at the end of
// its life, with ground swirls, a base glow, two inner glows and a glint.
// The cluster and the crystal builders differ only in the values below.
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

inline constexpr int32_t kIceCrystalCount = 9;

struct IceCrystalRecipe {
    float unit = 1;           // the size unit: width 4 unit, shard reach trunc(17 unit), glint size x unit
    float swirl = 0;          // I = [0.8, 1.2] x swirl; no ground swirls when not above 0
    float glint = 1;          // the glint's size factor
    double delay = 0;         // written into every start time
    bool hold_alpha = false;  // an alpha track that holds 1 (the vertex alphas of the ramp stay)
    bool fresh_fraction = false;  // glow heights by a 24-bit fraction in [0, 1) rather than Random01
};

// Crystal at p with the up axis (unit), full height h and life L.
void EmitIceCrystal(const IceCrystalRecipe& recipe, const D3DXVECTOR3& p, const D3DXVECTOR3& up, float height,
                    double life);
