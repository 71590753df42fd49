/*
 * Makes billboards and primitives that the caller must delete, and derives a shrunken screen
 * rectangle from a billboard. Both makers ask the allocation gate first, then allocate without
 * throwing and load the texture through one shared template, which passes a null part straight
 * through.
 */
#include "effect/classes/owned_parts.h"

#include <new>

#include "effect/effect_files.h"
#include "effect/spawners/spawn_conventions.h"

namespace {
template <class T>
T* WithOwnedTexture(T* b, const char* texture) {
    if (b && texture && *texture)
        LoadEffectTexture(&b->texture, texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
    return b;
}
}  // namespace

CBillboard* NewOwnedBillboard(const char* texture, const BillboardRecord& record, double life, int32_t kind) {
    if (!SpawnAllocationAllowed("CBillboard")) return nullptr;
    return WithOwnedTexture(new (std::nothrow) CBillboard(record, life, kind), texture);
}

CPrimitive* NewOwnedPrimitive(const char* texture, const BillboardRecord& record, double life, int32_t kind,
                              const D3DXVECTOR3& axis) {
    if (!SpawnAllocationAllowed("CPrimitive")) return nullptr;
    return WithOwnedTexture(new (std::nothrow) CPrimitive(record, life, kind, false, axis, false), texture);
}

void AddInnerScreenRect(const CBillboard* b, std::vector<EffectRect>& rects) {
    if (!b) return;
    EffectRect r;
    b->GetScreenRect(&r);
    // Both margins are taken before any side moves, so they stay equal: left 100 and right 200
    // give 20, hence 120 to 180.
    const float dx = 0.2f * (r.right - r.left), dy = 0.2f * (r.bottom - r.top);
    r.left += dx;
    r.right -= dx;
    r.top += dy;
    r.bottom -= dy;
    rects.push_back(r);
}
