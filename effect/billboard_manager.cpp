#include "effect/billboard_manager.h"

#include <algorithm>
#include <array>
#include <new>

#include "effect/effect_files.h"
#include "media/d3d/state_guards.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_transforms.h"

namespace {

std::array<CVertexMgr*, kBillboardKindCount> g_managers{};

// The shared batch: vertex memory for 1024 vertices of up to 32 bytes.
alignas(16) uint8_t g_vertices[kBatchVertexCount * kBillboardMaxStride];
int32_t g_pending = 0;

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

}  // namespace

CVertexMgr::CVertexMgr(int32_t kind_)
    : CEffect(kind_, -1, -1, 0.0, kRegisterByKind), billboard_kind_(kind_) {
    if (KindHasSlot(kind_)) g_managers[size_t(kind_)] = this;
}

CVertexMgr::~CVertexMgr() {
    for (CBillboard* b : billboards_) {
        if (!b) continue;
        // Leaving the list first keeps the billboard's destructor from coming back here.
        b->flags &= ~kBillboardRegistered;
        if (!(b->flags & kBillboardUnregisterOnly)) delete b;
    }
    billboards_.clear();
    free_.clear();
    if (KindHasSlot(billboard_kind_) && g_managers[size_t(billboard_kind_)] == this)
        g_managers[size_t(billboard_kind_)] = nullptr;
}

int32_t CVertexMgr::Add(CBillboard* billboard, bool lowest) {
    int32_t index;
    if (free_.empty()) {
        billboards_.push_back(billboard);
        index = int32_t(billboards_.size()) - 1;
    } else {
        auto it = lowest ? std::min_element(free_.begin(), free_.end()) : free_.end() - 1;
        index = *it;
        free_.erase(it);
        billboards_[size_t(index)] = billboard;
    }
    return index;
}

void CVertexMgr::FreeEntry(int32_t index) {
    billboards_[size_t(index)] = nullptr;
    free_.push_back(index);
}

void CVertexMgr::Remove(CBillboard* billboard) {
    if (!billboard) return;
    const int32_t i = billboard->manager_index;
    if (i >= 0 && i < EntryCount() && billboards_[size_t(i)] == billboard) FreeEntry(i);
    billboard->flags &= ~kBillboardRegistered;
}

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
        if (!b->started() || !Shares(b->pause_group, pause_mask)) step = 0;
        b->time += step;
        if (b->Update(step)) {
            b->flags |= kBillboardStarted;
        } else {
            Finish(i, b);
        }
    }
    return HasLive();
}

void CVertexMgr::OpenBatch(const CBillboard* b) {
    batch_texture_ = b->texture;
    batch_depth_test_ = b->depth_test;
    batch_fvf_ = b->GetFVF();
    batch_stride_ = b->GetStride();
}

void CVertexMgr::Flush() {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (device && g_pending > 0) {
        device->SetFVF(batch_fvf_);
        D3D_SetTexture(0, batch_texture_);
        device->SetRenderState(D3DRS_ZENABLE, batch_depth_test_ ? TRUE : FALSE);
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(g_pending), UINT(g_pending / 2),
                                       kQuadIndices.index, D3DFMT_INDEX16, g_vertices, batch_stride_);
    }
    g_pending = 0;
}

bool CVertexMgr::Draw() {
    if (!HasLive()) return false;
    SamplerStateGuard wrap_u(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SamplerStateGuard wrap_v(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    RenderStateGuard depth(D3DRS_ZENABLE, FALSE);
    RenderStateGuard lighting(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3D_SetTransform(D3DTS_WORLD, &identity);
    g_pending = 0;

    const uint32_t mask = CurrentDrawMask();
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
        if (b->texture != batch_texture_ || b->depth_test != batch_depth_test_ || b->GetFVF() != batch_fvf_ ||
            g_pending >= kBatchVertexCount) {
            Flush();
            OpenBatch(b);
        }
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
    if (!manager && KindHasSlot(billboard->kind)) manager = new (std::nothrow) CVertexMgr(billboard->kind);
    if (!manager) {
        log_printf("RegisterBillboard: no billboard manager for kind %d", int(billboard->kind));
        delete billboard;
        return nullptr;
    }
    billboard->manager_index = manager->Add(billboard, lowest);
    billboard->flags |= kBillboardRegistered;
    return billboard;
}

CBillboard* AddBillboard(const char* texture_name, CBillboard* billboard, bool lowest) {
    billboard = RegisterBillboard(billboard, lowest);
    if (billboard && texture_name && *texture_name && !billboard->texture)
        LoadEffectTexture(&billboard->texture, texture_name, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
    return billboard;
}

const uint16_t* BillboardQuadIndices() { return kQuadIndices.index; }
int32_t BillboardPendingVertices() { return g_pending; }
