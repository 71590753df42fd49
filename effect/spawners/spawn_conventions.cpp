/*
 * Turns effect data into billboards: numbers are bounded, colours unpacked or packed, a record is
 * filled in, and a new billboard goes through the gates to AddBillboard. The three Add functions
 * return null when the allocation or the placement yields nothing. The track helpers dereference
 * their pointer unchecked, so a caller tests the result before it sets tracks. The gate record is
 * the only state kept here.
 */
#include "effect/spawners/spawn_conventions.h"

#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "effect/billboard_manager.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "foundation/values/numeric.h"

namespace {

// Default-constructed functions test false, and each use checks for that first, so with no gates
// installed everything passes.
SpawnObjectGates g_gates;

// The byte of a channel as a float 0 to 1.
float ChannelFloat(D3DCOLOR c, int shift) { return float((c >> shift) & 0xFFu) / 255.0f; }

uint32_t PackChannel(float x) {
    if (!(x > 0.0f)) return 0;  // 0 or less, and NaN
    // Values above 1 must stop here: 1.01 would give 258, which no longer fits a byte and would
    // spill into the neighbouring channel in PackColour.
    if (x >= 1.0f) return 255;
    return uint32_t(x * 255.0f + 0.5f);
}

template <class T>
T* Placed(const char* texture, T* billboard) {
    // The downcast needs the pointer that comes back to be either null or the very object handed
    // in.
    return static_cast<T*>(PlaceBillboard(texture, billboard));
}

}  // namespace

int32_t RequestCount(const SpawnRequest& r) { return SpawnCount(double(r.value_a)); }

int32_t SpawnInt(double v, int32_t lo, int32_t hi) {
    // Infinities are no count: they give 0 like NaN before the range applies.
    const int32_t t = std::isfinite(v) ? trunc_to_int32(v) : 0;
    // NaN has become 0 by now and is still clamped, so with a range of 1 to 10 it gives 1, not 0.
    return t < lo ? lo : t > hi ? hi : t;
}

int32_t SpawnCount(double v, int32_t cap) { return SpawnInt(v, 0, cap < 0 ? 0 : cap); }

int32_t SpawnCount(int32_t n, int32_t cap) {
    if (n < 0) return 0;
    return n > cap ? (cap < 0 ? 0 : cap) : n;
}

uint32_t ElementTypeOf(float v) {
    return uint32_t(SpawnInt(double(v), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

float InverseLife(double life) {
    const float t = float(life);
    return std::isfinite(t) && t != 0.0f ? 1.0f / t : 0.0f;
}

float InverseLifeSquared(double life) {
    const float t = float(life);
    const float t2 = t * t;
    // Tests the square, not the life: 1e-30 squares to 0 and 1e20 to infinity in single precision,
    // and both give 0. A life of 0.5 gives 4.
    return std::isfinite(t2) && t2 != 0.0f ? 1.0f / t2 : 0.0f;
}

void ColourFloats(D3DCOLOR c, float out[4]) {
    // The packed order is alpha, red, green, blue from the top byte down, so these shifts put
    // alpha last, the order ColourTo hands to its track.
    out[0] = ChannelFloat(c, 16);
    out[1] = ChannelFloat(c, 8);
    out[2] = ChannelFloat(c, 0);
    out[3] = ChannelFloat(c, 24);
}

D3DCOLOR PackColour(float red, float green, float blue, float alpha) {
    return PackChannel(alpha) << 24 | PackChannel(red) << 16 | PackChannel(green) << 8 | PackChannel(blue);
}

BillboardRecord BillboardInit(const D3DXVECTOR3& position, float w, float h, D3DCOLOR colour, float rotation) {
    BillboardRecord r;
    r.position = position;
    r.size = D3DXVECTOR2(w, h);
    r.rotation = rotation;
    r.color = colour;
    return r;
}

BillboardRecord BillboardInit(const D3DXVECTOR3& position, float w, float h, D3DCOLOR colour, float rotation,
                              D3DXVECTOR2 pivot, const float uv[4]) {
    BillboardRecord r = BillboardInit(position, w, h, colour, rotation);
    r.pivot = pivot;
    for (int i = 0; i < 4; ++i) r.rect[i] = uv[i];
    return r;
}

bool SpawnAllocationAllowed(const char* what) { return !g_gates.allocate || g_gates.allocate(what); }

// Takes ownership of an object made with new. A refused one is deleted here, so afterwards the
// caller may use only the returned pointer.
CBillboard* PlaceBillboard(const char* texture, CBillboard* billboard) {
    if (!billboard) return nullptr;
    if (g_gates.accept && !g_gates.accept(texture, *billboard)) {
        delete billboard;
        return nullptr;
    }
    CBillboard* placed = AddBillboard(texture, billboard, false);
    if (placed && g_gates.placed) g_gates.placed(texture, placed);
    return placed;
}

CBillboard* AddScreenBillboard(const char* texture, const BillboardRecord& record, double life, int32_t kind) {
    if (!SpawnAllocationAllowed("CBillboard")) return nullptr;
    return PlaceBillboard(texture, new (std::nothrow) CBillboard(record, life, kind));
}

CPrimitive* AddWorldQuad(const char* texture, const BillboardRecord& record, double life, int32_t kind, bool align,
                         const D3DXVECTOR3& axis, bool face_camera) {
    if (!SpawnAllocationAllowed("CPrimitive")) return nullptr;
    return Placed(texture, new (std::nothrow) CPrimitive(record, life, kind, align, axis, face_camera));
}

CBBSprite* AddSpriteBillboard(const char* texture, const SpriteSheet& sheet, const BillboardRecord& record,
                              double life, int32_t kind) {
    if (!SpawnAllocationAllowed("CBBSprite")) return nullptr;
    return Placed(texture, new (std::nothrow) CBBSprite(sheet, record, life, kind));
}

void SizeTo(CBillboard* b, float w, float h, curve_t e) {
    const float to[2] = {w, h};
    b->SetTrack(kTrackSize, TrackBlendVec2, e, to);
}

void PositionTo(CBillboard* b, const D3DXVECTOR3& p, curve_t e) { b->SetTrack(kTrackPosition, TrackBlendVec3, e, &p.x); }

void PivotTo(CBillboard* b, float x, float y, curve_t e) {
    const float to[2] = {x, y};
    b->SetTrack(kTrackPivot, TrackBlendVec2, e, to);
}

void RotationTo(CBillboard* b, float r) { b->SetTrack(kTrackRotation, TrackBlendFloat, t_lerp, &r); }

void ColourTo(CBillboard* b, D3DCOLOR c) {
    float to[4];
    ColourFloats(c, to);
    b->SetTrack(kTrackColor, TrackBlendVec4, t_lerp, to);
}

void AlphaFade(CBillboard* b, float fade_in_end, float fade_out_start) {
    b->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in_end, &fade_out_start);
}

// Ballistic, Drift and PositionTo write the same position slot, so a billboard takes one of them,
// not a combination.
void Ballistic(CBillboard* b, const D3DXVECTOR3& velocity, const D3DXVECTOR3& acceleration) {
    b->SetTrack(kTrackPosition, TrackBallistic, t_lerp, &velocity.x, &acceleration.x);
}

void Drift(CBillboard* b, const D3DXVECTOR3& velocity) { b->SetTrack(kTrackPosition, TrackRateVec3, t_lerp, &velocity.x); }

SpawnObjectGates SetSpawnObjectGates(SpawnObjectGates gates) { return std::exchange(g_gates, std::move(gates)); }

void SpawnSounds(std::initializer_list<const char*> names, double delay) {
    for (const char* name : names) PlayEffectSound(name, 100, delay);
}
