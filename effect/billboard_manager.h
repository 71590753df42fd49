// Billboard batching. All billboards of one billboard kind (0..15) belong to
// one manager, a CVertexMgr, which is an effect of that kind in the effect
// table. It steps its billboards every frame, deletes those that finished and
// draws the rest from one shared block of vertex memory (1024 vertices) with
// one shared quad index list (256 quads): consecutive billboards that share
// texture, depth test and vertex format go into one indexed draw. A manager
// is made with the first billboard of its kind and deleted by the effect
// table on the first update that finds none left.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_table.h"

inline constexpr int32_t kBillboardKindCount = 16;
inline constexpr int32_t kBatchVertexCount = 1024;
inline constexpr int32_t kBatchQuadCount = kBatchVertexCount / 4;

class CVertexMgr final : public CEffect {
public:
    // Registers itself in the effect table and takes the slot of its kind.
    explicit CVertexMgr(int32_t kind);
    // Deletes its billboards (not those with the unregister-only flag) and
    // clears its slot.
    ~CVertexMgr() override;

    bool Update(double dt) override;
    bool Draw() override;

    // Takes the billboard: the most recently freed entry, or with `lowest`
    // the lowest free one, else a new entry at the end. Returns its index.
    int32_t Add(CBillboard* billboard, bool lowest);
    // Drops the billboard's entry (the billboard lives on).
    void Remove(CBillboard* billboard);

    int32_t LiveCount() const { return int32_t(billboards_.size() - free_.size()); }
    int32_t EntryCount() const { return int32_t(billboards_.size()); }
    CBillboard* EntryAt(int32_t index) const {
        return index >= 0 && index < EntryCount() ? billboards_[size_t(index)] : nullptr;
    }

private:
    bool HasLive() const { return !billboards_.empty() && billboards_.size() != free_.size(); }
    void FreeEntry(int32_t index);
    // Ends a billboard whose update returned false: freed, and deleted unless unregister-only.
    void Finish(int32_t index, CBillboard* billboard);
    void OpenBatch(const CBillboard* billboard);
    void Flush();

    std::vector<int32_t> free_;         // free entries in the order freed
    std::vector<CBillboard*> billboards_;
    int32_t billboard_kind_;
    DWORD batch_fvf_ = 0;
    UINT batch_stride_ = 0;
    uint8_t batch_depth_test_ = 0;
    D3DTexture* batch_texture_ = nullptr;  // not counted
};

// The manager of a kind, or null.
CVertexMgr* BillboardManager(int32_t kind);

// Hands the billboard to the manager of its kind, making the manager when
// there is none. A billboard already registered is returned unchanged. When
// no manager can take it (a kind outside 0..15, no memory) the billboard is
// deleted and null returned.
CBillboard* RegisterBillboard(CBillboard* billboard, bool lowest);
// RegisterBillboard, then loads the effect texture `name` (shared by name,
// managed pool, no filter; none for a null or empty name).
CBillboard* AddBillboard(const char* texture_name, CBillboard* billboard, bool lowest);

// ---- warm-up of the batches' drawing states
// The driver makes its code for each combination of drawing states the first
// time it is drawn, which would fall on the frame an effect first shows. A
// screen that will show effects (a battle) asks each pass to warm its kind
// (DrawEffects with warm_up): the first time a kind's pass is drawn with
// states it has not been warmed with (blending, alpha test, culling, fog,
// the first two texture stages, stage 0's filters, the target's and the
// depth surface's formats: what a batch does not set itself), a quad that
// covers no pixel is drawn in each batch form with those states, on the
// device that will draw the effects: billboards of either vertex format,
// tested against depth or not, with a 32-bit one-level picture whose sides
// are or are not powers of two, or none. True when it drew them; false for
// states already warmed for the kind, no device, or once 256 have been
// warmed.
bool WarmBillboardKind(int32_t kind);
// Draws one such quad of each batch form with the device's current states.
void DrawBillboardBatchForms();
// The kinds and states warmed so far.
size_t BillboardWarmUpCount();

// ---- inspection (tests, benchmarks)
// The quad index list: quad i is (4i, 4i+1, 4i+2) and (4i+2, 4i+1, 4i+3).
const uint16_t* BillboardQuadIndices();
// Vertices written since the last flush.
int32_t BillboardPendingVertices();
