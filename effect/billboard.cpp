/*
 * Animates billboards and turns them into vertices: camera-facing quads, world quads, triangles,
 * screen planes, trail emitters and sprite-sheet variants. Each object keeps the starting values
 * in `initial` and the live values beside them. Update runs the tracks, which compute the live
 * values from `initial` and `time`, and WriteVertices later projects or places those live values
 * into four vertices. Drawing one object alone goes through DrawOwnVertices, which calls the same
 * WriteVertices. Update does not advance `time` itself, so `time` must already be current when it
 * is called.
 */
#include "effect/billboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/billboard_manager.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "foundation/system/curves.h"
#include "media/d3d/d3d_application.h"

namespace {

// value x 255 truncated towards zero, low 8 bits.
uint32_t ChannelByte(float value) {
    double v = double(value) * 255.0;
    // The test is negated so that NaN fails it too; converting NaN or an out-of-range value to
    // int32_t would be undefined. Values above 1 wrap instead of clamping: 1.5 gives 382, whose
    // low byte is 126.
    if (!(std::fabs(v) < 2147483648.0)) return 0;
    return uint32_t(int32_t(v)) & 0xFFu;
}

float ByteOf(D3DCOLOR c, int shift) { return float((c >> shift) & 0xFFu) * (1.0f / 255.0f); }

// The four corners of a screen quad around (x, y): offsets from the pivot,
// turned by the rotation, in the order (left, top), (right, top),
// (left, bottom), (right, bottom).
void WriteScreenCorners(BillboardScreenVertex* v, float x, float y, float depth, float rhw, float sx, float sy,
                        const D3DXVECTOR2& pivot, float rotation, D3DCOLOR diffuse, D3DCOLOR specular,
                        const float r[4]) {
    // The pivot runs from -1 to 1 across the quad and sx, sy are half extents. With sx = 10, pivot
    // 0 spans -10..10, while pivot -1 spans 0..20, putting the point on the left edge.
    const float left = -(pivot.x + 1) * sx, right = (1 - pivot.x) * sx;
    const float top = -(pivot.y + 1) * sy, bottom = (1 - pivot.y) * sy;
    const float dx[4] = {left, right, left, right}, dy[4] = {top, top, bottom, bottom};
    const float u[4] = {r[0], r[2], r[0], r[2]}, vv[4] = {r[1], r[1], r[3], r[3]};
    const float c = rotation != 0 ? std::cos(rotation) : 1.0f, s = rotation != 0 ? std::sin(rotation) : 0.0f;
    for (int i = 0; i < 4; ++i) {
        float ox = dx[i], oy = dy[i];
        if (rotation != 0) {
            // Both lines read the unturned dx and dy, so the second is not affected by the first.
            // Screen y grows downwards, so a positive angle turns the quad clockwise.
            ox = dx[i] * c - dy[i] * s;
            oy = dy[i] * c + dx[i] * s;
        }
        v[i] = BillboardScreenVertex{x + ox, y + oy, depth, rhw, diffuse, specular, u[i], vv[i]};
    }
}

D3DXVECTOR3 UnitAxis(const D3DXVECTOR3& axis) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &axis);
    // Normalizing a zero vector yields zero, which is no use as a rotation axis, so the upward Y
    // axis stands in for it.
    if (n.x == 0 && n.y == 0 && n.z == 0) n = D3DXVECTOR3{0, 1, 0};
    return n;
}

// Keeps the cell of the sprite sheet inside the rectangle the tracks left.
void ApplySpriteCell(CBillboard& b, const SpriteSheet& sheet) {
    // The cell is taken as fractions of the current rectangle: u from 0.5 to 1 with a cell from 0
    // to 0.25 becomes 0.5 to 0.625. The caller must restore the rectangle before each update, or
    // cells would nest inside earlier cells.
    float c[4];
    PickSpriteCell(sheet, b.time, c);
    const float u0 = b.rect[0], v0 = b.rect[1], du = b.rect[2] - u0, dv = b.rect[3] - v0;
    b.rect[0] = u0 + c[0] * du;
    b.rect[1] = v0 + c[1] * dv;
    b.rect[2] = u0 + c[2] * du;
    b.rect[3] = v0 + c[3] * dv;
}

}  // namespace

// A null `rect` leaves the record's default rectangle in place; otherwise four floats are read
// from it.
BillboardRecord* MakeBillboardRecord(BillboardRecord* out, const D3DXVECTOR3& position, const D3DXVECTOR2& size,
                                     float rotation, D3DCOLOR color, const float* rect) {
    *out = BillboardRecord{};
    out->position = position;
    out->size = size;
    out->rotation = rotation;
    out->color = color;
    if (rect) std::copy(rect, rect + 4, out->rect);
    return out;
}

// Gives how many floats a track's parameters hold, in slot order; an invalid slot gives 0, so
// nothing would be copied for it.
int32_t TrackValueCount(BillboardTrack slot) {
    static constexpr int32_t kCounts[kTrackCount] = {3, 2, 2, 1, 4, 1, 4};
    return slot >= 0 && slot < kTrackCount ? kCounts[slot] : 0;
}

// ---- CBillboard

CBillboard::CBillboard(const BillboardRecord& record, double duration_, int32_t kind_)
    : kind(kind_), initial(record), duration(duration_) {
    // `initial` stays the reference the tracks compute from, while the live fields start as copies
    // of it, so the object has usable values before its first Update.
    initial_alpha = float(record.color >> 24) / 255.0f;
    if (EffectGroup2Updating()) pause_group = kPauseGroupLinked;
    position = record.position;
    size = record.size;
    pivot = record.pivot;
    rotation = record.rotation;
    color = record.color;
    std::copy(record.rect, record.rect + 4, rect);
}

CBillboard::~CBillboard() {
    // A registered object takes itself out of its kind's manager, so that no pointer to it stays
    // behind there. The texture reference is owned by the object and is given back here.
    if (registered()) {
        if (CVertexMgr* manager = BillboardManager(kind)) manager->Remove(this);
    }
    if (texture) texture->Release();
}

// All three values must change together: a running colour or alpha track starts from
// `initial.color` or `initial_alpha` and would otherwise bring the old colour back.
void CBillboard::SetColor(D3DCOLOR argb) {
    initial.color = argb;
    color = argb;
    initial_alpha = float(argb >> 24) / 255.0f;
}

// Replaces the whole slot, so nothing of the earlier track survives. The parameters are copied,
// which lets callers pass locals, but each non-null pointer must supply TrackValueCount floats,
// such as three for a position. A null function becomes TrackConstant because RunTrack calls `fn`
// unchecked.
void CBillboard::SetTrack(BillboardTrack slot, track_fn_t fn, const track_easing_t& easing, const float* p1,
                          const float* p2) {
    if (slot < 0 || slot >= kTrackCount) return;
    BillboardTrackSlot& t = tracks[slot];
    t = BillboardTrackSlot{};
    t.fn = fn ? fn : TrackConstant;
    t.easing = easing;
    int32_t n = TrackValueCount(slot);
    if (p1) std::copy(p1, p1 + n, t.p1);
    if (p2) std::copy(p2, p2 + n, t.p2);
}

// Hands the track function the live value as output and the initial value as input. The result
// says whether the track goes on, which Update uses once the duration is over.
bool CBillboard::RunTrack(BillboardTrack slot) {
    const BillboardTrackSlot& t = tracks[slot];
    switch (slot) {
        case kTrackPosition: return t.fn(&position.x, &initial.position.x, time, duration, t.easing, t.p1, t.p2);
        case kTrackSize: return t.fn(&size.x, &initial.size.x, time, duration, t.easing, t.p1, t.p2);
        case kTrackPivot: return t.fn(&pivot.x, &initial.pivot.x, time, duration, t.easing, t.p1, t.p2);
        case kTrackRotation: return t.fn(&rotation, &initial.rotation, time, duration, t.easing, t.p1, t.p2);
        case kTrackColor: {
            const D3DCOLOR c0 = initial.color;
            // Tracks see colours as red, green, blue, alpha, so the packed ARGB value is reordered
            // here and put back below. The output is seeded with the current colour, so a channel
            // the function leaves alone keeps its value.
            const float in[4] = {ByteOf(c0, 16), ByteOf(c0, 8), ByteOf(c0, 0), ByteOf(c0, 24)};
            float out[4] = {ByteOf(color, 16), ByteOf(color, 8), ByteOf(color, 0), ByteOf(color, 24)};
            bool goes_on = t.fn(out, in, time, duration, t.easing, t.p1, t.p2);
            color = ChannelByte(out[3]) << 24 | ChannelByte(out[0]) << 16 | ChannelByte(out[1]) << 8 |
                    ChannelByte(out[2]);
            return goes_on;
        }
        case kTrackAlpha: {
            float out = initial_alpha;
            bool goes_on = t.fn(&out, &initial_alpha, time, duration, t.easing, t.p1, t.p2);
            // Replaces just the alpha byte, so a colour track's red, green and blue survive.
            color = (color & 0x00FFFFFFu) | ChannelByte(out) << 24;
            return goes_on;
        }
        case kTrackRect: return t.fn(rect, initial.rect, time, duration, t.easing, t.p1, t.p2);
        default: return false;
    }
}

// Returns false when the object is finished. Until `duration` the tracks' results are ignored;
// afterwards the tracks named in `persistence` keep running, and each one that reports its end
// loses its bit. The object ends when no bit is left.
bool CBillboard::Update(double) {
    // A constant alpha track must be left out because RunTrack rewrites the alpha byte even if the
    // function changes nothing, which would undo a fade made by the colour track.
    auto skipped = [this](int slot) {
        return (slot == kTrackColor || slot == kTrackAlpha) && tracks[slot].fn == TrackConstant;
    };
    if (time < duration) {
        for (int slot = 0; slot < kTrackCount; ++slot)
            if (!skipped(slot)) RunTrack(BillboardTrack(slot));
        return true;
    }
    if (persistence == 0) return false;
    for (int slot = 0; slot < kTrackCount; ++slot) {
        const uint32_t bit = TrackBit(BillboardTrack(slot));
        // A persistent bit on a skipped track is not cleared here, so it keeps the object alive
        // past its duration.
        if (!(persistence & bit) || skipped(slot)) continue;
        if (!RunTrack(BillboardTrack(slot))) persistence &= ~bit;
    }
    return persistence != 0;
}

D3DCOLOR CBillboard::VertexColor() const { return ColorForKind(color); }

D3DCOLOR CBillboard::ColorForKind(D3DCOLOR argb) const {
    if (kind != kBillboardKindPremultiplied) return argb;
    // Scales the colour channels by alpha with integer division: 0x80FF8000 becomes 0x80804000.
    const uint32_t a = argb >> 24;
    const uint32_t r = ((argb >> 16) & 0xFF) * a / 255, g = ((argb >> 8) & 0xFF) * a / 255, b = (argb & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

void CBillboard::TextureRect(float out[4]) const {
    std::copy(rect, rect + 4, out);
    // `rect` is relative to the image, which may fill only part of its texture. An image 100 wide
    // in a texture 128 wide turns u = 1 into 0.78125. Without a texture, or with a zero dimension
    // that could not be divided by, the rectangle stays unscaled.
    if (!texture || !texture->texture_width || !texture->texture_height) return;
    const float su = float(texture->image_width) / float(texture->texture_width);
    const float sv = float(texture->image_height) / float(texture->texture_height);
    out[0] *= su;
    out[2] *= su;
    out[1] *= sv;
    out[3] *= sv;
}

int32_t CBillboard::WriteVertices(void* memory) {
    const CD3DXInfo& view = EffectView();
    EffectScreenPoint p;
    // A point that cannot be projected writes no vertices, and the 0 tells the caller to draw
    // nothing.
    if (!view.Project(position, &p)) return 0;
    float r[4];
    TextureRect(r);
    // The size is in world units, so it is scaled by the pixels per unit at this depth, which
    // makes distant billboards smaller. The fog value goes into the specular colour, and 1 / rhw
    // recovers the view depth it depends on.
    WriteScreenCorners(static_cast<BillboardScreenVertex*>(memory), p.x, p.y, p.depth, p.rhw,
                       size.x * p.pixels_per_unit, size.y * p.pixels_per_unit, pivot, rotation, VertexColor(),
                       view.ApplyFogAlpha(0, 1.0f / p.rhw), r);
    return 4;
}

bool CBillboard::DrawSingle() { return DrawOwnVertices(D3DPT_TRIANGLESTRIP, 2); }

bool CBillboard::DrawOwnVertices(D3DPRIMITIVETYPE type, UINT primitives) {
    // Sized for four vertices of the largest stride, so it fits whichever vertex type the derived
    // class writes. GetFVF and GetStride must describe that same type. A stack buffer is enough
    // because DrawPrimitiveUP copies the data before it returns.
    alignas(16) uint8_t vertices[4 * kBillboardMaxStride];
    if (WriteVertices(vertices) == 0) return false;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return false;
    device->SetFVF(GetFVF());
    D3D_SetTexture(0, texture);
    device->DrawPrimitiveUP(type, primitives, vertices, GetStride());
    return true;
}

EffectRect* CBillboard::GetScreenRect(EffectRect* out) const {
    // Works in the units of `position` with y upwards, so top is the larger value, unlike the
    // screen corners. Rotation is not taken into account.
    out->left = position.x - (pivot.x + 1) * size.x;
    out->top = position.y + (pivot.y + 1) * size.y;
    out->right = position.x + (1 - pivot.x) * size.x;
    out->bottom = position.y - (1 - pivot.y) * size.y;
    return out;
}

// ---- placement of world quads and triangles

D3DXMATRIX* BillboardPlacement(D3DXMATRIX* out, const D3DXVECTOR3& position, float rotation, bool orient,
                               const D3DXVECTOR3& axis) {
    static const D3DXVECTOR3 kUp{0, 1, 0};
    D3DXMATRIX turn, spin;
    D3DXMatrixIdentity(out);
    // With `orient` the local up axis is tilted onto `axis` and the rotation spins the shape about
    // its own up axis; without it, `axis` is itself the axis of rotation.
    if (orient) {
        D3DXQUATERNION q;
        RotationBetween(&q, &kUp, &axis);
        D3DXMatrixRotationQuaternion(&turn, &q);
    }
    if (rotation == 0) {
        if (orient) *out = turn;
    } else if (!orient) {
        const D3DXVECTOR3 unit = UnitAxis(axis);
        D3DXMatrixRotationAxis(out, &unit, rotation);
    } else {
        D3DXMatrixRotationY(&spin, rotation);
        // D3DX matrices apply from left to right: spin first, then tilt. Swapped, the spin would
        // turn about the world's Y axis. The translation comes last so that the shape turns about
        // its own position.
        D3DXMatrixMultiply(out, &spin, &turn);
    }
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, position.x, position.y, position.z);
    D3DXMatrixMultiply(out, out, &move);
    return out;
}

// ---- CPrimitive

CPrimitive::CPrimitive(const BillboardRecord& record, double duration_, int32_t kind_, bool orient_,
                       const D3DXVECTOR3& axis_, bool face_camera_)
    : CBillboard(record, duration_, kind_), axis(axis_), orient(orient_), face_camera(face_camera_) {}

int32_t CPrimitive::WriteVertices(void* memory) {
    D3DXMATRIX m;
    D3DApplication* app = D3DApplication::Get();
    if (face_camera && app) {
        static const D3DXVECTOR3 kZ{0, 0, 1}, kY{0, 1, 0};
        // The eye direction is taken afresh on each write, since the camera may have moved.
        // `rotation` plays no part in this branch; without an application object there is no eye,
        // and the fixed placement is used.
        const D3DXVECTOR3 unit = UnitAxis(axis);
        D3DXVECTOR3 to_eye = app->eye - position, d;
        D3DXVec3Normalize(&to_eye, &to_eye);
        MakePerpendicular(&d, &unit, &to_eye);
        D3DXMATRIX move;
        MakeRotationBetweenEx(&m, &kZ, &kY, &axis, &d);
        D3DXMatrixTranslation(&move, position.x, position.y, position.z);
        D3DXMatrixMultiply(&m, &m, &move);
    } else {
        BillboardPlacement(&m, position, rotation, orient != 0, axis);
    }
    // The quad lies flat in the local XZ plane with its top towards positive Z, so the vertical
    // signs are the reverse of those in WriteScreenCorners.
    const float left = -(pivot.x + 1) * size.x, right = (1 - pivot.x) * size.x;
    const float top = (pivot.y + 1) * size.y, bottom = -(1 - pivot.y) * size.y;
    const D3DXVECTOR3 local[4] = {{left, 0, top}, {right, 0, top}, {left, 0, bottom}, {right, 0, bottom}};
    float r[4];
    TextureRect(r);
    const float u[4] = {r[0], r[2], r[0], r[2]}, v[4] = {r[1], r[1], r[3], r[3]};
    const D3DCOLOR diffuse = VertexColor();
    auto* out = static_cast<BillboardWorldVertex*>(memory);
    for (int i = 0; i < 4; ++i) {
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &local[i], &m);
        out[i] = BillboardWorldVertex{p.x, p.y, p.z, diffuse, 0, u[i], v[i]};
    }
    return 4;
}

// ---- CTriangle

CTriangle::CTriangle(const BillboardRecord& record, double duration_, int32_t kind_, bool orient_,
                     const D3DXVECTOR3& axis_)
    : CBillboard(record, duration_, kind_), orient(orient_), axis(axis_) {}

int32_t CTriangle::WriteVertices(void* memory) {
    const CD3DXInfo& view = EffectView();
    D3DXMATRIX m;
    BillboardPlacement(&m, position, rotation, orient != 0, axis);
    EffectScreenPoint p[3];
    for (int i = 0; i < 3; ++i) {
        D3DXVECTOR3 w;
        D3DXVec3TransformCoord(&w, &corners[i], &m);
        // One corner that cannot be projected drops the whole triangle.
        if (!view.Project(w, &p[i])) return 0;
    }
    float r[4];
    TextureRect(r);
    const uint32_t alpha = color >> 24;
    auto* out = static_cast<BillboardScreenVertex*>(memory);
    for (int i = 0; i < 3; ++i) {
        const D3DCOLOR c = corner_colors[i];
        // The corner's alpha is scaled by the billboard's before ColorForKind, so that
        // premultiplying uses the final alpha: 128 and 128 give 64. The billboard's red, green and
        // blue are not used.
        const D3DCOLOR d = ColorForKind((c & 0x00FFFFFFu) | ((c >> 24) * alpha / 255) << 24);
        out[i] = BillboardScreenVertex{p[i].x, p[i].y, p[i].depth, p[i].rhw, d,
                                       view.ApplyFogAlpha(0, 1.0f / p[i].rhw), r[0] + uv_offsets[i].x,
                                       r[1] + uv_offsets[i].y};
    }
    // Repeating the third corner makes the second half of the quad degenerate, so the triangle
    // fills the same four-vertex space as a quad. DrawSingle draws a one-triangle list and does
    // not read it.
    out[3] = out[2];
    return 4;
}

bool CTriangle::DrawSingle() { return DrawOwnVertices(D3DPT_TRIANGLELIST, 1); }

// ---- C2DPlane

C2DPlane::C2DPlane(const BillboardRecord& record, double duration_, int32_t kind_, bool project_point)
    : CBillboard(record, duration_, kind_), project(project_point) {}

int32_t C2DPlane::WriteVertices(void* memory) {
    // Without projection the position is already in screen pixels with z as depth. In both cases
    // the size stays in pixels, so a projected plane keeps its size at any distance.
    float x = position.x, y = position.y, depth = position.z;
    if (project) {
        EffectScreenPoint p;
        if (!EffectView().Project(position, &p)) return 0;
        x = p.x;
        y = p.y;
        depth = position.z * p.rhw;
    }
    float r[4];
    TextureRect(r);
    WriteScreenCorners(static_cast<BillboardScreenVertex*>(memory), x, y, depth, 1.0f, size.x, size.y, pivot,
                       rotation, VertexColor(), 0, r);
    return 4;
}

// ---- CBBAfter

bool CBBAfter::Update(double dt) {
    // The base runs first so that a copy is dropped at the current position, and a finished
    // emitter drops none. At most one copy is made per update, however many intervals a long step
    // covers.
    if (!CBillboard::Update(dt)) return false;
    if (CountPeriodicTicks(interval, time, dt) > 0) SpawnTrailCopy();
    return true;
}

bool CBBAfter::SpawnTrailCopy() {
    const double own = duration;
    // The duration is swapped just for the copy, so the copy lives for `lifetime`. Copying into a
    // plain CBillboard drops the emitter part, which keeps copies from leaving trails of their
    // own.
    duration = lifetime;
    auto* copy = new (std::nothrow) CBillboard(*this);
    duration = own;
    if (!copy) return false;
    // The copy is not yet in a manager, so it must not inherit the flags that say it is. It shares
    // the texture pointer and releases it in its destructor, hence the extra reference below.
    copy->flags &= ~(kBillboardRegistered | kBillboardUnregisterOnly);
    if (copy->texture) copy->texture->AddRef();
    copy->time = 0;
    copy->persistence = 0;
    if (RegisterBillboard(copy, false)) {
        // The copy takes the emitter's current position and drops its position track, so it does
        // not carry on the emitter's movement.
        copy->position = position;
        copy->tracks[kTrackPosition] = BillboardTrackSlot{};
    }
    return true;
}

// ---- sprite sheets

void PickSpriteCell(const SpriteSheet& sheet, double time, float out[4]) {
    const uint32_t n = sheet.cell_count;
    uint32_t f = 0;
    if (n > 0) {
        // Without a period every time lies past the end.
        const double x = sheet.period > 0 ? time / sheet.period : 2.0;
        const double u = sheet.period > 0 && sheet.easing ? double(sheet.easing(x)) : x;
        if (u <= 1) {
            // With 4 cells, u = 0.5 gives cell 2. From u = 0.6 on the result is 3 or more and is
            // capped at cell 3, so the last cell shows longer than the others.
            const double v = std::trunc((double(n) + 1) * u);
            f = v <= 0 ? 0 : uint32_t(std::min(v, double(n - 1)));
        } else if (sheet.loop_mode == kSpriteLoopRepeat) {
            // Only the fraction of u counts: with 4 cells, u = 1.5 gives 0.5 x 3.5 = 1.75, so cell
            // 1. The factor n - 0.5 gives the last cell half the time of the others.
            const double v = std::trunc((u - std::floor(u)) * (double(n) - 0.5));
            f = v >= double(n) || !(v > 0) ? 0 : uint32_t(v);
        } else if (sheet.loop_mode == kSpriteLoopHold) {
            f = n - 1;
        }
    }
    // Cells are numbered row by row: cell 5 on a sheet of 4 columns is column 1, row 1. At least
    // one column is assumed, to avoid dividing by zero.
    f += sheet.first_cell;
    const uint32_t columns = std::max<uint32_t>(sheet.columns, 1);
    out[0] = float(f % columns) * sheet.cell_width;
    out[1] = float(f / columns) * sheet.cell_height;
    out[2] = out[0] + sheet.cell_width;
    out[3] = out[1] + sheet.cell_height;
}

CBBSprite::CBBSprite(const SpriteSheet& sheet_, const BillboardRecord& record, double duration_, int32_t kind_)
    : CBillboard(record, duration_, kind_), sheet(sheet_) {}

bool CBBSprite::Update(double dt) {
    // Restores the full rectangle before the tracks run, because a rectangle track may not rewrite
    // it. Otherwise a cell of width 0.25 would shrink to 0.0625 on the next update.
    std::copy(initial.rect, initial.rect + 4, rect);
    if (!CBillboard::Update(dt)) return false;
    ApplySpriteCell(*this, sheet);
    return true;
}

CPRSprite::CPRSprite(const SpriteSheet& sheet_, const BillboardRecord& record, double duration_, int32_t kind_,
                     bool orient_, const D3DXVECTOR3& axis_)
    : CPrimitive(record, duration_, kind_, orient_, axis_, false), sheet(sheet_) {}

bool CPRSprite::Update(double dt) {
    // The same order as in CBBSprite: restore the rectangle, run the tracks, then narrow it to the
    // cell.
    std::copy(initial.rect, initial.rect + 4, rect);
    if (!CPrimitive::Update(dt)) return false;
    ApplySpriteCell(*this, sheet);
    return true;
}

// ---- the fire-ball pair

CBillboard* MakeFireBallPair(double duration_, const D3DXVECTOR3& position_, float size_, D3DCOLOR color_,
                             float angle, float distance, curve_t easing) {
    // Builds a ball and a smoke emitter that move alike from `position_` to a point `distance`
    // away in the XY plane; angle 0 points along +X. Just the emitter is added to a manager here;
    // the ball is returned for the caller to add. If adding the emitter yields null, the ball is
    // still returned.
    BillboardRecord record;
    const float whole[4] = {0, 0, 1, 1};
    MakeBillboardRecord(&record, position_, D3DXVECTOR2{size_, size_}, 0, color_, whole);
    const D3DXVECTOR3 to = position_ + D3DXVECTOR3{std::cos(angle), std::sin(angle), 0} * distance;
    auto* ball = new CBillboard(record, duration_, 5);
    ball->SetTrack(kTrackPosition, TrackBlendVec3, easing, &to.x);
    auto* trail = static_cast<CBBAfter*>(AddBillboard("smoke", new CBBAfter(record, duration_, 5), false));
    if (trail) {
        static const float kNoSize[2] = {0, 0}, kFadeIn = 0.1f, kFadeOut = 1.0f;
        trail->SetTrack(kTrackPosition, TrackBlendVec3, easing, &to.x);
        // Trail copies inherit the size and alpha tracks and run them over their own lifetime, so
        // each puff shrinks by itself.
        trail->SetTrack(kTrackSize, TrackBlendVec2, t_lerp, kNoSize);
        trail->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &kFadeIn, &kFadeOut);
        // A copy about every 0.033 s, each living 0.3 s, keeps roughly nine puffs behind the ball
        // when updates are frequent enough.
        trail->interval = 0.033;
        trail->lifetime = 0.3;
        trail->depth_test = 0;
    }
    return ball;
}
