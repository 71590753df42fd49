/*
 * Keeps the living billboards of each kind in one manager and draws them in as few calls as their
 * order allows. RegisterBillboard finds or makes the manager, whose Update advances times and
 * tracks and whose Draw writes vertices into one buffer that is flushed whenever a drawing state
 * changes or the buffer is full. That buffer and its counter are shared by all managers, so one
 * Draw must finish before another begins. Entries are addressed by index and stay in place for a
 * billboard's whole stay. The warm-up at the end sends degenerate quads through the same
 * DrawBatch, so it meets the same state combinations.
 */
#include "effect/billboard_manager.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "effect/effect_files.h"
#include "media/d3d/state_guards.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_transforms.h"

namespace {

// These pointers do not own: a manager enters itself in its constructor and takes itself out in
// its destructor.
std::array<CVertexMgr*, kBillboardKindCount> g_managers{};

// The shared batch: vertex memory for 1024 vertices of up to 32 bytes.
alignas(16) uint8_t g_vertices[kBatchVertexCount * kBillboardMaxStride];
// Counts vertices, not quads or bytes; the byte offset comes from multiplying by the open batch's
// stride.
int32_t g_pending = 0;

// Built at compile time. The last quad starts at vertex 4 * 255 = 1020 and its highest index is
// 1023, well inside 16 bits.
struct QuadIndices {
    uint16_t index[kBatchQuadCount * 6];
    constexpr QuadIndices() : index{} {
        for (int i = 0; i < kBatchQuadCount; ++i) {
            const uint16_t v = uint16_t(4 * i);
            const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1),
                                      uint16_t(v + 3)};
            for (int k = 0; k < 6; ++k) index[6 * i + k] = quad[k];
        }
    }
};
constexpr QuadIndices kQuadIndices;

bool KindHasSlot(int32_t kind) { return kind >= 0 && kind < kBillboardKindCount; }

bool Shares(uint32_t a, uint32_t b) { return (a & b) != 0; }

// The states every batch of a manager is drawn with, for the scope.
struct BatchStates {
    SamplerStateGuard wrap_u{0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP};
    SamplerStateGuard wrap_v{0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP};
    RenderStateGuard depth{D3DRS_ZENABLE, FALSE};
    RenderStateGuard lighting{D3DRS_LIGHTING, FALSE};
    BatchStates() {
        // World-format vertices are given in world space, so the world matrix must not move them a
        // second time.
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        D3D_SetTransform(D3DTS_WORLD, &identity);
    }
};

// One batch: `vertices` vertices (whole quads) at `data`.
void DrawBatch(IDirect3DDevice9* device, DWORD fvf, D3DTexture* texture, bool depth_test, int32_t vertices,
               const uint8_t* data, UINT stride) {
    device->SetFVF(fvf);
    D3D_SetTexture(0, texture);
    // Overrides the depth setting made by BatchStates, since batches of one manager may differ in
    // it.
    device->SetRenderState(D3DRS_ZENABLE, depth_test ? TRUE : FALSE);
    // Four vertices make two triangles, hence half the vertex count: 12 vertices are 3 quads and 6
    // triangles. The index list always starts at vertex 0, so data must point at the first vertex
    // of the batch.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices), UINT(vertices / 2), kQuadIndices.index,
                                   D3DFMT_INDEX16, data, stride);
}

// The states a batch takes from whoever draws its pass (the rest it sets
// itself), hashed: the driver's code for the batch depends on them.
uint64_t PassStatesKey(IDirect3DDevice9* device) {
    static constexpr D3DRENDERSTATETYPE kRenderStates[] = {
        D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,      D3DRS_DESTBLEND,      D3DRS_BLENDOP,
        D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA,
        D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAFUNC,     D3DRS_CULLMODE,       D3DRS_ZWRITEENABLE,
        D3DRS_ZFUNC,            D3DRS_STENCILENABLE, D3DRS_FOGENABLE,      D3DRS_FOGTABLEMODE,
        D3DRS_FOGVERTEXMODE,    D3DRS_COLORWRITEENABLE, D3DRS_SPECULARENABLE, D3DRS_SHADEMODE,
        D3DRS_CLIPPLANEENABLE,  D3DRS_SCISSORTESTENABLE, D3DRS_FILLMODE,   D3DRS_SRGBWRITEENABLE,
    };
    static constexpr D3DTEXTURESTAGESTATETYPE kStageStates[] = {
        D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
    };
    static constexpr D3DSAMPLERSTATETYPE kSamplerStates[] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER,
                                                             D3DSAMP_MIPFILTER};
    uint64_t hash = 14695981039346656037ull;
    // FNV-1a over the four bytes of the value, lowest first. The order of the mix calls is part of
    // the key.
    auto mix = [&hash](DWORD v) {
        for (int i = 0; i < 4; ++i, v >>= 8) hash = (hash ^ (v & 0xFFu)) * 1099511628211ull;
    };
    DWORD v = 0;
    // A query that fails still mixes a marker, so the later values keep their place in the
    // sequence.
    for (D3DRENDERSTATETYPE r : kRenderStates) mix(SUCCEEDED(device->GetRenderState(r, &v)) ? v : kUnsetState);
    for (DWORD stage = 0; stage < 2; ++stage)
        for (D3DTEXTURESTAGESTATETYPE t : kStageStates)
            mix(SUCCEEDED(device->GetTextureStageState(stage, t, &v)) ? v : kUnsetState);
    for (D3DSAMPLERSTATETYPE t : kSamplerStates) mix(SUCCEEDED(device->GetSamplerState(0, t, &v)) ? v : kUnsetState);
    IDirect3DSurface9* target = nullptr;
    if (SUCCEEDED(device->GetRenderTarget(0, &target)) && target) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(target->GetDesc(&desc))) mix(DWORD(desc.Format));
        // GetRenderTarget added a reference, which has to be given back here; the same holds for
        // the depth surface below.
        target->Release();
    }
    IDirect3DSurface9* depth = nullptr;
    if (SUCCEEDED(device->GetDepthStencilSurface(&depth)) && depth) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(depth->GetDesc(&desc))) mix(DWORD(desc.Format));
        depth->Release();
    } else {
        mix(0);
    }
    return hash;
}

// The kinds' batches warmed so far, each with the states of the pass it was
// warmed in (bounded: a screen that changes its states without end stops
// being warmed).
struct Warmed {
    int32_t kind;
    uint64_t states;
};
// The limit covers all kinds together, not each kind.
constexpr size_t kMostWarmUps = 256;
std::vector<Warmed> g_warmed;
// After a reset the forms are drawn again for combinations that had been warmed before.
void reset_warm_ups() { g_warmed.clear(); }
const foundation::StateReset kWarmUpReset("effect.billboard_warm_ups", foundation::kSubsystemLayer, reset_warm_ups);

}  // namespace

CVertexMgr::CVertexMgr(int32_t kind_)
    : CEffect(kind_, -1, -1, 0.0, kRegisterByKind), billboard_kind_(kind_) {
    // The newest manager takes the slot even if another one holds it; the destructor allows for
    // that.
    if (KindHasSlot(kind_)) g_managers[size_t(kind_)] = this;
}

CVertexMgr::~CVertexMgr() {
    for (CBillboard* b : billboards_) {
        if (!b) continue;
        // Leaving the list first keeps the billboard's destructor from coming back here.
        b->flags &= ~kBillboardRegistered;
        // Unregister-only billboards outlive the manager, with their registered flag already
        // cleared.
        if (!(b->flags & kBillboardUnregisterOnly)) delete b;
    }
    billboards_.clear();
    free_.clear();
    // Clears the slot only if it still points here, so that a newer manager of the same kind is
    // not lost.
    if (KindHasSlot(billboard_kind_) && g_managers[size_t(billboard_kind_)] == this)
        g_managers[size_t(billboard_kind_)] = nullptr;
}

int32_t CVertexMgr::Add(CBillboard* billboard, bool lowest) {
    int32_t index;
    if (free_.empty()) {
        billboards_.push_back(billboard);
        index = int32_t(billboards_.size()) - 1;
    } else {
        // With free entries 5, 2, 7 in the order freed, lowest picks 2 and the default picks 7.
        // Draw walks the entries by index, so the choice also decides what is drawn over what.
        auto it = lowest ? std::min_element(free_.begin(), free_.end()) : free_.end() - 1;
        index = *it;
        free_.erase(it);
        billboards_[size_t(index)] = billboard;
    }
    return index;
}

// The entry is emptied but not erased, because erasing would shift the indices stored in other
// billboards. Nulling and listing belong together: HasLive and LiveCount compare the sizes of the
// two lists.
void CVertexMgr::FreeEntry(int32_t index) {
    billboards_[size_t(index)] = nullptr;
    free_.push_back(index);
}

void CVertexMgr::Remove(CBillboard* billboard) {
    if (!billboard) return;
    const int32_t i = billboard->manager_index;
    // manager_index is not reset when a billboard leaves, so the entry must be checked to hold
    // this very billboard before it is freed.
    if (i >= 0 && i < EntryCount() && billboards_[size_t(i)] == billboard) FreeEntry(i);
    billboard->flags &= ~kBillboardRegistered;
}

// The flag and the entry are cleared before the delete, so the destructor no longer finds a
// registered billboard and the list keeps no dangling pointer.
void CVertexMgr::Finish(int32_t index, CBillboard* b) {
    b->flags &= ~kBillboardRegistered;
    FreeEntry(index);
    if (b->flags & kBillboardUnregisterOnly) {
        b->flags |= kBillboardStarted;
    } else {
        delete b;
    }
}

bool CVertexMgr::Update(double dt) {
    const uint32_t pause_mask = GetEffectPauseMask();
    // The count is read again on each pass, so billboards appended during another's Update are
    // still visited. Finishing one leaves the other indices alone.
    for (int32_t i = 0; i < EntryCount(); ++i) {
        CBillboard* b = billboards_[size_t(i)];
        if (!b) continue;
        const double scaled = b->speed * dt;
        // The start delay counts down even while the billboard's group is paused.
        if (b->time < 0) {
            b->time += scaled;
            if (b->time < 0) continue;
        }
        double step = scaled;
        // A billboard that has not started gets a zero step, so its first Update runs at the time
        // it already has. With time -0.02 and a scaled step of 0.03 the delay ends at 0.01, and
        // Update(0) runs there.
        if (!b->started() || !Shares(b->pause_group, pause_mask)) step = 0;
        b->time += step;
        if (b->Update(step)) {
            b->flags |= kBillboardStarted;
        } else {
            Finish(i, b);
        }
    }
    // False tells the effect table that this manager has nothing left and can go.
    return HasLive();
}

void CVertexMgr::OpenBatch(const CBillboard* b) {
    batch_texture_ = b->texture;
    batch_depth_test_ = b->depth_test;
    batch_fvf_ = b->GetFVF();
    batch_stride_ = b->GetStride();
}

void CVertexMgr::Flush() {
    if (IDirect3DDevice9* device = D3D_CurrentDevice(); device && g_pending > 0)
        DrawBatch(device, batch_fvf_, batch_texture_, batch_depth_test_ != 0, g_pending, g_vertices, batch_stride_);
    // Reset even without a device: the pending vertices are then dropped and the next batch begins
    // at the start of the buffer.
    g_pending = 0;
}

bool CVertexMgr::Draw() {
    if (!HasLive()) return false;
    BatchStates states;
    g_pending = 0;

    const uint32_t mask = CurrentDrawMask();
    // Finds the first billboard this pass may show, so the batch opens with its states. If there
    // is none, the loop below does not run and the last Flush draws nothing.
    int32_t first = 0;
    while (first < EntryCount() && !(billboards_[size_t(first)] && Shares(billboards_[size_t(first)]->draw_mask, mask)))
        ++first;
    if (first < EntryCount()) OpenBatch(billboards_[size_t(first)]);

    for (int32_t i = first; i < EntryCount(); ++i) {
        CBillboard* b = billboards_[size_t(i)];
        if (!b || b->time < 0 || !Shares(b->draw_mask, mask)) continue;
        // Handed over after this frame's update: its first update happens here.
        if (!b->started() && !b->Update(0)) {
            Finish(i, b);
            continue;
        }
        // Fullness is tested before writing: at 1020 pending vertices one more quad fits, at 1024
        // the batch is flushed first. This relies on a billboard writing no more than four
        // vertices. Flush must come before OpenBatch, because it draws with the old batch's
        // states.
        if (b->texture != batch_texture_ || b->depth_test != batch_depth_test_ || b->GetFVF() != batch_fvf_ ||
            g_pending >= kBatchVertexCount) {
            Flush();
            OpenBatch(b);
        }
        // With a stride of 28 and 8 vertices pending, writing starts at byte 224. A billboard that
        // returns 0 leaves its place to the next one.
        g_pending += b->WriteVertices(g_vertices + size_t(batch_stride_) * size_t(g_pending));
    }
    Flush();
    return HasLive();
}

CVertexMgr* BillboardManager(int32_t kind) { return KindHasSlot(kind) ? g_managers[size_t(kind)] : nullptr; }

CBillboard* RegisterBillboard(CBillboard* billboard, bool lowest) {
    if (!billboard) return nullptr;
    if (billboard->registered()) return billboard;
    CVertexMgr* manager = BillboardManager(billboard->kind);
    // The pointer is not stored here because the constructor fills the slot; the effect table
    // deletes the manager later.
    if (!manager && KindHasSlot(billboard->kind)) manager = new (std::nothrow) CVertexMgr(billboard->kind);
    if (!manager) {
        log_printf("RegisterBillboard: no billboard manager for kind %d", int(billboard->kind));
        // Ownership passes in with the call, even when it fails, so callers must go on with the
        // returned pointer and not their own.
        delete billboard;
        return nullptr;
    }
    billboard->manager_index = manager->Add(billboard, lowest);
    billboard->flags |= kBillboardRegistered;
    return billboard;
}

CBillboard* AddBillboard(const char* texture_name, CBillboard* billboard, bool lowest) {
    billboard = RegisterBillboard(billboard, lowest);
    // A texture set beforehand is kept, and a billboard refused above arrives here as null.
    if (billboard && texture_name && *texture_name && !billboard->texture)
        LoadEffectTexture(&billboard->texture, texture_name, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
    return billboard;
}

const uint16_t* BillboardQuadIndices() { return kQuadIndices.index; }
int32_t BillboardPendingVertices() { return g_pending; }

void DrawBillboardBatchForms() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    // Effect pictures are loaded as 32-bit pictures with alpha and one level;
    // whether each side is a power of two changes the driver's code for
    // sampling it, so both are drawn (and no picture at all).
    D3DTexture* power_of_two = nullptr;
    D3DTexture* other = nullptr;
    // The results are not checked: a texture that could not be made stays null, and its turn below
    // repeats the form without a picture.
    D3D_CreateTexture(&power_of_two, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3D_CreateTexture(&other, 3, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // A quad whose corners are one point covers no pixel: nothing of it
    // shows. (Its screen corners have w 1, as drawn billboards do.)
    static const std::array<BillboardScreenVertex, 4> kScreenPoint = [] {
        std::array<BillboardScreenVertex, 4> quad{};
        for (BillboardScreenVertex& v : quad) v.rhw = 1.0f;
        return quad;
    }();
    static const std::array<BillboardWorldVertex, 4> kWorldPoint{};
    {
        // The inner block ends the guards' scope before the textures are released.
        BatchStates states;
        for (DWORD fvf : {kScreenVertexFVF, kWorldVertexFVF}) {
            const bool screen = fvf == kScreenVertexFVF;
            const uint8_t* quad = screen ? reinterpret_cast<const uint8_t*>(kScreenPoint.data())
                                         : reinterpret_cast<const uint8_t*>(kWorldPoint.data());
            const UINT stride = screen ? sizeof(BillboardScreenVertex) : sizeof(BillboardWorldVertex);
            // Two formats, three texture choices and two depth settings make 12 draws.
            for (D3DTexture* texture : {power_of_two, other, static_cast<D3DTexture*>(nullptr)})
                for (bool depth_test : {false, true}) DrawBatch(device, fvf, texture, depth_test, 4, quad, stride);
        }
        // Unbinds the last texture before both are released below.
        D3D_SetTexture(0, nullptr);
    }
    if (power_of_two) power_of_two->Release();
    if (other) other->Release();
}

bool WarmBillboardKind(int32_t kind) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!KindHasSlot(kind) || !device || g_warmed.size() >= kMostWarmUps) return false;
    const Warmed now{kind, PassStatesKey(device)};
    for (const Warmed& w : g_warmed)
        if (w.kind == now.kind && w.states == now.states) return false;
    // Noted before drawing, so a combination is tried once whatever the draws return.
    g_warmed.push_back(now);
    DrawBillboardBatchForms();
    return true;
}

size_t BillboardWarmUpCount() { return g_warmed.size(); }
