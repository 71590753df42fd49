// Parts that an effect keeps for itself instead of handing them to a
// billboard manager: billboards it steps (and, attached to a beam, lets the
// beam draw), allocated under the spawn gates like every other part.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/billboard.h"

// A CBillboard that no manager holds, with the effect texture `texture`
// loaded into it (none for a null name). Null when the allocation yields
// nothing; the caller owns it.
CBillboard* NewOwnedBillboard(const char* texture, const BillboardRecord& record, double life, int32_t kind);
// The same for a CPrimitive lying across `axis` (not oriented, not turned
// towards the camera).
CPrimitive* NewOwnedPrimitive(const char* texture, const BillboardRecord& record, double life, int32_t kind,
                              const D3DXVECTOR3& axis);

// Appends the billboard's screen rectangle with each side moved inwards by
// 20 % of its extent (the middle 60 % in both directions); nothing for null.
void AddInnerScreenRect(const CBillboard* billboard, std::vector<EffectRect>& rects);
