// What the field units use of their neighbours, in one place: the unit
// definitions of the "dunUnit" table and the effect spawners. The spawners
// are built with the effect dispatcher; until then they answer with a
// logged stand-in that makes nothing.
#pragma once
#include <cstdint>

#include "field/base_unit.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class CEffect;

namespace field {

// The definition of that id in the "dunUnit" table (loaded on first use), or null.
const UnitDefinition* FindUnitDefinition(uint32_t id);

// What a named effect is spawned with.
struct UnitEffectRecord {
    int32_t id = 0;
    double time = 0;
    D3DXVECTOR3 position{0, 0, 0};
    float direction = 1;  // -1 or +1
    float scale = 1;
    int32_t zero = 0;
    float p1 = 0, p2 = 0;
};
// "Twinkle", "WarpPoint", "MagicBarrier" and the other named effects.
CEffect* SpawnEffectByName(const char* name, const UnitEffectRecord& record);
// Ten "ball_02" billboards about a point, coloured by element 1..6.
void SpawnElementBalls(const D3DXVECTOR3& position, float spread, float size, int element);

// The texture divisors of unit models: 2 raised to the sprite or the mesh
// texture-reduction setting.
unsigned SpriteTextureDivisor();
unsigned MeshTextureDivisor();

}  // namespace field
