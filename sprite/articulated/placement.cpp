// Placement of the decoded parts on the screen: the placement matrix from
// position, scale, rotation and flips; in 3-D mode the position, scale and
// depth plane come from a world point seen through the captured camera.
#include <algorithm>
#include <cmath>

#include "foundation/values/numeric.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "sprite/articulated/articulated.h"

namespace articulated {

using win::D3DXMATRIX;
using win::D3DXVECTOR3;

CCapturedTransforms::CCapturedTransforms() {
    win::D3DXMatrixIdentity(&view);
    win::D3DXMatrixIdentity(&projection);
    win::D3DXMatrixIdentity(&world);
    win::D3DXMatrixIdentity(&product);
}

// Without a current device the viewport keeps the value it had before; the three transforms are
// asked for either way.
void CCapturedTransforms::Capture(bool identity_world) {
    if (win::IDirect3DDevice9* device = D3D_CurrentDevice()) device->GetViewport(&viewport);
    D3D_GetTransform(win::D3DTS_VIEW, &view);
    D3D_GetTransform(win::D3DTS_PROJECTION, &projection);
    if (identity_world) win::D3DXMatrixIdentity(&world);
    else D3D_GetTransform(win::D3DTS_WORLD, &world);
    // Vectors are rows here, so a point passes through world, then view, then projection.
    // PlaceInWorld hands this product over as the world matrix with null view and projection, so
    // it has to be rebuilt whenever one of the three changes.
    product = world * view * projection;
}

// Widens the box by 2 pixels on each side and limits it to the 1024 by 576 area: left 10.5 and
// right 20.5 become 8 and 22, while left 1.5 becomes 0 instead of -1.
BoundsRect BoundsToRect(const BoundsF& b) {
    BoundsRect r;
    r.rect.x1 = std::max(0, trunc_to_int32(b.left) - 2);
    r.rect.y1 = std::max(0, trunc_to_int32(b.top) - 2);
    r.rect.x2 = std::min(1024, trunc_to_int32(b.right) + 2);
    r.rect.y2 = std::min(576, trunc_to_int32(b.bottom) + 2);
    r.valid = true;
    return r;
}

namespace {

// Compares with ==, so a vector holding a NaN component counts as changed on every call.
template <class T>
bool Store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

// Float fields compare as their bits, so that storing NaN over NaN is no change.
bool StoreFloat(float& field, float value) {
    if (field == value || (std::isnan(field) && std::isnan(value))) return false;
    field = value;
    return true;
}

}  // namespace

bool CArticulated::SetPosition(float x, float y) { return SetPosition(x, y, place_.position.z); }

bool CArticulated::SetPosition(float x, float y, float z) {
    // Leaves 3-D mode even when the coordinates are unchanged and the result is false; otherwise
    // the next bounds query would move the figure back to its world anchor.
    place_.mode3D = false;
    if (!Store(place_.position, D3DXVECTOR3(x, y, z))) return false;
    place_.transformDirty = true;
    return true;
}

// Does not mark the transform dirty: the anchor only takes effect when PlaceInWorld projects it
// and finds that the screen position or scale has moved.
bool CArticulated::SetWorldPosition(float x, float y, float z) {
    place_.mode3D = true;
    return Store(place_.worldAnchor, D3DXVECTOR3(x, y, z));
}

bool CArticulated::SetScale(float sx, float sy) {
    bool changed = StoreFloat(place_.sx, sx);
    // StoreFloat stands before the || so that it runs even when the first field has changed; with
    // the operands swapped, sy would be skipped.
    changed = StoreFloat(place_.sy, sy) || changed;
    if (changed) place_.transformDirty = true;
    return changed;
}

bool CArticulated::SetScalar(float rotation) {
    if (!StoreFloat(place_.rotation, rotation)) return false;
    place_.transformDirty = true;
    return true;
}

// NaN is a meaningful value here: it tells BuildTransform to measure the figure and turn it about
// a point half its height from the origin.
bool CArticulated::SetRotationPivot(float ratio) {
    if (!StoreFloat(place_.pivot, ratio)) return false;
    place_.transformDirty = true;
    return true;
}

bool CArticulated::SetFlag(bool flip_x) {
    if (!Store(place_.flipX, flip_x)) return false;
    place_.transformDirty = true;
    return true;
}

bool CArticulated::SetFlipY(bool flip_y) {
    if (!Store(place_.flipY, flip_y)) return false;
    place_.transformDirty = true;
    return true;
}

bool CArticulated::SetWorldSize(float w, float h) {
    bool changed = StoreFloat(place_.worldW, w);
    return StoreFloat(place_.worldH, h) || changed;
}

// The order matters: decoding supplies the local corners, BuildTransform makes the matrix and sets
// placement_pending_, and ApplyPlacement then writes the screen vertices from both.
void CArticulated::Refresh(const CCapturedTransforms* captured) {
    if (decode_pending_) DecodeFrame();
    // A 3-D placement that keeps changing (NaN values) must not rebuild the
    // transform again from inside the pivot's bounds query.
    if (place_.transformDirty && !measuring_pivot_) BuildTransform(captured);
    if (placement_pending_) ApplyPlacement();
}

void CArticulated::BuildTransform(const CCapturedTransforms* captured) {
    // Cleared before the work starts, because the pivot measurement below comes back into Refresh
    // through GetBounds.
    place_.transformDirty = false;
    D3DXMATRIX scale;
    win::D3DXMatrixScaling(&scale, place_.sx, place_.sy, 1.0f);
    place_.matrix = scale;
    if (place_.rotation != 0) {
        float e;
        if (!std::isnan(place_.pivot)) {
            // The pivot is given in unscaled units: a pivot of 25 with sy = 2 gives e = 50.
            e = place_.sy * place_.pivot;
        } else {
            // Half the height of the figure as it stands scaled at the origin.
            placement_pending_ = true;
            BoundsF b;
            measuring_pivot_ = true;
            // The nested Refresh places the vertices with the matrix as it stands, which is scale
            // only, so the box is measured unrotated and near the origin. If the position's z lies
            // outside 0 to 1, GetBounds returns an empty box and e becomes 0.
            GetBounds(b, captured);
            measuring_pivot_ = false;
            e = (b.bottom - b.top) / 2;
            place_.matrix = scale;
        }
        D3DXMATRIX up, turn, down;
        win::D3DXMatrixTranslation(&up, 0, e, 0);
        win::D3DXMatrixRotationZ(&turn, place_.rotation);
        win::D3DXMatrixTranslation(&down, 0, -e, 0);
        // Turns the scaled figure about the point (0, -e). With e = 50 and a half turn, the origin
        // goes to (0, 50), then (0, -50), and ends at (0, -100).
        place_.matrix = place_.matrix * up * turn * down;
    }
    D3DXMATRIX m;
    // The flips come after the rotation and before the translation, so they mirror the already
    // turned figure about its own position rather than about the screen origin.
    if (place_.flipX) place_.matrix = place_.matrix * *win::D3DXMatrixScaling(&m, -1, 1, 1);
    if (place_.flipY) place_.matrix = place_.matrix * *win::D3DXMatrixScaling(&m, 1, -1, 1);
    place_.matrix = place_.matrix *
                    *win::D3DXMatrixTranslation(&m, place_.position.x, place_.position.y, place_.position.z);
    // Set again because the measurement above may have used up the flag while placing the vertices
    // with the scale-only matrix.
    placement_pending_ = true;
}

// Reads the local corners and writes only the vertices, so it can run again after each new matrix
// without the errors adding up.
void CArticulated::ApplyPlacement() {
    placement_pending_ = false;
    for (int i : draw_list_) {
        PartSlot& slot = slots_[size_t(i)];
        const int n = slot.hasCentre ? 5 : 4;
        D3DXVECTOR3 placed[5];
        win::D3DXVec3TransformCoordArray(placed, sizeof(D3DXVECTOR3), slot.local, sizeof(D3DXVECTOR3), &place_.matrix,
                                         UINT(n));
        for (int k = 0; k < n; ++k) {
            PartVertex& v = slot.vertices[k];
            v.x = placed[k].x;
            v.y = placed[k].y;
            v.z = place_.position.z;
            if (place_.mode3D) {
                // The line runs straight into the screen at this vertex, from depth 0 to depth 1;
                // where it meets the depth plane is the vertex's own depth. If the line is
                // parallel to the plane, the position's z stays.
                D3DXVECTOR3 near(v.x, v.y, 0), far(v.x, v.y, 1), hit;
                if (win::D3DXPlaneIntersectLine(&hit, &place_.depthPlane, &near, &far)) v.z = hit.z;
            }
        }
    }
}

// Projects the anchor and the point one world unit above it, then measures how much world 64
// pixels cover at the anchor's depth. From this come the screen position, the scale and the plane
// that gives each vertex its depth.
void CArticulated::PlaceInWorld(const CCapturedTransforms& c) {
    const D3DXVECTOR3 a = place_.worldAnchor;
    D3DXVECTOR3 in[2] = {a, a + D3DXVECTOR3(0, 1, 0)}, s[2];
    win::D3DXVec3ProjectArray(s, sizeof(D3DXVECTOR3), in, sizeof(D3DXVECTOR3), &c.viewport, nullptr, nullptr,
                              &c.product, 2);
    // The plane runs through the anchor, the point above it and a point 64 pixels to the side at
    // equal depth, so depth changes along the figure's height as it does for an upright surface in
    // the world.
    const D3DXVECTOR3 side = s[0] + D3DXVECTOR3(64, 0, 0);
    win::D3DXPlaneFromPoints(&place_.depthPlane, &s[0], &s[1], &side);
    D3DXVECTOR3 screen[2] = {side, s[0] + D3DXVECTOR3(0, 64, 0)}, u[2] = {a, a};
    win::D3DXVec3UnprojectArray(u, sizeof(D3DXVECTOR3), screen, sizeof(D3DXVECTOR3), &c.viewport, nullptr, nullptr,
                                &c.product, 2);
    D3DXVECTOR3 d1 = u[1] - a, d0 = u[0] - a;
    const float l1 = win::D3DXVec3Length(&d1), l0 = win::D3DXVec3Length(&d0);
    // The scale makes 64 local units cover the wanted world size: if 64 pixels span 2 world units
    // and worldH is 3, sy is 1.5. A zero length gives scale 0 instead of a division by zero.
    const float sy = l1 != 0 ? place_.worldH / l1 : 0.0f;
    if (sy == place_.sy && s[0] == place_.position) return;
    place_.sx = l0 != 0 ? place_.worldW / l0 : 0.0f;
    place_.sy = sy;
    place_.position = s[0];
    place_.transformDirty = true;
}

// May return a pointer to `local`, so the caller must keep that object alive for as long as it
// uses the result. Outside 3-D mode the argument comes back unchanged, null included.
const CCapturedTransforms* CArticulated::PlaceIfInWorld(const CCapturedTransforms* captured,
                                                         CCapturedTransforms& local) {
    if (!place_.mode3D) return captured;
    if (!captured) {
        local.Capture(true);
        captured = &local;
    }
    PlaceInWorld(*captured);
    return captured;
}

// `filter` holds blend kinds as integers and must be sorted ascending for the binary search; an
// empty filter lets all kinds through.
void CArticulated::GetBounds(BoundsF& out, const CCapturedTransforms* captured, const std::vector<int>& filter) {
    // The position is read after a 3-D placement has moved it.
    CCapturedTransforms local;
    captured = PlaceIfInWorld(captured, local);
    const D3DXVECTOR3 pos = place_.position;
    out = BoundsF{pos.x, pos.y, pos.x, pos.y};
    // Written as a negated range test so that a NaN depth also leaves here, with the empty box at
    // the position. Refresh has not run then, so pending work stays pending.
    if (!(pos.z >= 0.0f && pos.z <= 1.0f)) return;
    Refresh(captured);
    bool any = false;
    int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (int i : draw_list_) {
        const PartSlot& slot = slots_[size_t(i)];
        if (slot.part->type != SsPartType_normal) continue;
        if (!filter.empty() && !std::binary_search(filter.begin(), filter.end(), int(slot.blend))) continue;
        for (int k = 0, n = slot.hasCentre ? 5 : 4; k < n; ++k) {
            const int x = trunc_to_int32(slot.vertices[k].x), y = trunc_to_int32(slot.vertices[k].y);
            if (!any) {
                min_x = max_x = x;
                min_y = max_y = y;
                any = true;
            }
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        }
    }
    if (!any) {
        min_x = max_x = trunc_to_int32(pos.x);
        min_y = max_y = trunc_to_int32(pos.y);
    }
    // Whole pixels moved to their centres: vertices from x = 10.7 to 20.2 give 10.5 to 20.5. With
    // no counted part, the box is the single pixel centre at the position.
    out = BoundsF{float(min_x) + 0.5f, float(min_y) + 0.5f, float(max_x) + 0.5f, float(max_y) + 0.5f};
}

}  // namespace articulated
