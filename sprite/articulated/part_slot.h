// What decoding leaves for one animated part: its state for the frame, its
// vertices (pre-transformed screen vertices once placed) and its blend kind.
#pragma once
#include <memory>
#include <optional>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "sprite/articulated/part_colors.h"
#include "sprite/spritestudio/ss_model.h"

namespace articulated {

// The blend kind of a part when drawn. kBlendKeep sets no blend state; the
// drawing also uses it for "no kind reported yet".
enum Blend : int { kBlendNone = 0, kBlendMix = 1, kBlendAdd = 2, kBlendSub = 3, kBlendMul = 4, kBlendKeep = 5 };
enum ChangeBlend_Timing : int { kBlendBegin = 0, kBlendEnd = 1 };

// XYZRHW | DIFFUSE | TEX1, drawn as it is.
struct PartVertex {
    float x = 0, y = 0, z = 0, rhw = 1.0f;
    win::D3DCOLOR diffuse = 0xFFFFFFFFu;
    float u = 0, v = 0;
};
static_assert(sizeof(PartVertex) == 28);
inline constexpr win::DWORD kPartVertexFVF = 0x144;

// The decoded attribute values of one part for one frame.
struct PartState {
    float posX = 0, posY = 0, posZ = 0;
    float rotX = 0, rotY = 0, rotZ = 0;  // radians
    float sclX = 1, sclY = 1;
    float alph = 1;
    float prio = 0;
    bool flph = false, flpv = false, hide = true;
    std::optional<ColorBlendValue> colorBlend;
    std::optional<VertexOffsets> vertexOffsets;
    float pvtX = 0, pvtY = 0;
    bool hasSize = false;
    float sizeW = 0, sizeH = 0;  // NaN until given, once hasSize
    bool iflh = false, iflv = false;
    win::D3DXMATRIX matrix;
};

struct PartSlot {
    const SsPart* part = nullptr;
    int parent = -1;  // index of the slot of the nearest placed ancestor
    const SsPartAnime* anime = nullptr;
    const SsCellMap* cellMap = nullptr;
    const SsCell* cell = nullptr;
    const SsKeyframe* lastCellKey = nullptr;
    const float* inheritRates = nullptr;
    int index = -1;
    Blend blend = kBlendNone;
    float alpha = 1.0f;
    std::optional<ColorBlendValue> colorBlend;
    win::D3DXMATRIX vertexMatrix;
    win::D3DXVECTOR3 local[5];  // LT, RT, LB, RB, centre, in the animation's space after decoding
    PartVertex vertices[5];
    bool hasCentre = false;
};

}  // namespace articulated
