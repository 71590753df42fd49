// What every spawner and shared builder has in common: the spawn request the
// effect-id dispatcher hands on, the base values of the effect objects they
// make, the group-2 creation switch held for a scope, the one checked way a
// value from data becomes a whole number, and the billboard recipe: an init
// record, a CBillboard or CPrimitive handed to AddBillboard, and only when it
// came back, its tracks, start time and depth test.
//
// A spawner works in this order: derive its values from the arguments
// (scaled sizes, midpoints, random draws, colours by element type); hold a
// Group2CreationScope where its effect asks for pause group 2; create its
// effect objects (each registers itself in the effect table when
// constructed; fields the class leaves to its creator are written after);
// create its billboards by the recipe; call the shared builders; play its
// sounds (PlayEffectSound, volume 100 and delay 0 unless stated); return.
// Random values come from the one global generator through effect_random.h.
//
// Spawners and builders keep no state and report no errors: an object that
// cannot be allocated or that AddBillboard refuses is skipped and the rest is
// built. Everything here runs on the main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "effect/billboard.h"
#include "effect/effect_table.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// ---- the spawn request

// The record the effect-id dispatcher hands to spawners (the fields spawners read).
struct SpawnRequest {
    int32_t effect_id = 0;    // 1 to 478
    double start_time = 0;    // negative = delay; battle code passes 0
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 target{0, 0, 0};  // where a projectile flies to, or the point a special faces
    float direction = 0;      // a sign or small number chosen by the caller
    float scale = 0;
    int32_t option = 0;       // the integer parameter: element or colour type, sound flag
    float value_a = 0;        // float parameter A: flight time, height or a count
    float value_b = 0;        // float parameter B
};

// The argument forms that read more than a field as it stands.
// Flight time of a projectile: float parameter A widened to double.
inline double RequestFlightTime(const SpawnRequest& r) { return double(r.value_a); }
// A flag taken from float parameter B: true when it is not 0.
inline bool RequestFlagB(const SpawnRequest& r) { return r.value_b != 0.0f; }
// Float parameter A as a whole-number count (checked, see SpawnCount).
int32_t RequestCount(const SpawnRequest& r);

// ---- base values of the effect objects spawners make

struct EffectBaseValues {
    int32_t kind = 16;          // draw pass
    int32_t pause_group = 1;    // forced to 2 while the group-2 creation switch is set
    int32_t draw_mask = 1;
    double start_time = 0;      // negative = delay
    int32_t register_mode = kRegisterByKind;
};
inline constexpr EffectBaseValues kSpawnBase{};

// ---- the group-2 creation switch

// Sets the group-2 creation switch for its lifetime, so that every effect
// object and billboard constructed meanwhile gets pause group 2, and puts
// back the value it found: a spawner called inside a group-2 effect's update
// leaves the switch set for the rest of that update instead of clearing it.
class Group2CreationScope {
public:
    Group2CreationScope() : was_set_(SetEffectGroup2Updating(true)) {}
    ~Group2CreationScope() { SetEffectGroup2Updating(was_set_); }
    Group2CreationScope(const Group2CreationScope&) = delete;
    Group2CreationScope& operator=(const Group2CreationScope&) = delete;

private:
    bool was_set_;
};

// ---- whole numbers from data

// The most objects one count from data may ask of a spawner or builder.
inline constexpr int32_t kSpawnCountCap = 1000;

// The one way spawners turn a real number into an integer: NaN and
// infinities give 0, anything else is truncated toward zero; the result is
// then clamped to [lo, hi].
int32_t SpawnInt(double v, int32_t lo, int32_t hi);
// A count: as SpawnInt with the range [0, cap].
int32_t SpawnCount(double v, int32_t cap = kSpawnCountCap);
// A count already an integer, capped the same way (negative gives 0).
int32_t SpawnCount(int32_t n, int32_t cap = kSpawnCountCap);
// An element type taken from a float field: truncated, NaN and infinities
// give 0; a negative value becomes large as an unsigned number, so every
// table takes its "other" row for it.
uint32_t ElementTypeOf(float v);

// 1 / T and 1 / T^2 of a life T in seconds, formed in single precision, as
// the ballistic builders divide their displacements by them. 0 for a life of
// 0 or one that is not finite, so that no infinity reaches a track.
float InverseLife(double life);
float InverseLifeSquared(double life);

// ---- sounds

// PlayEffectSound for each name in order, at volume 100 and the delay.
void SpawnSounds(std::initializer_list<const char*> names, double delay = 0);

// ---- colours

// (c AND 0x00FFFFFF) OR (alpha << 24).
constexpr D3DCOLOR WithAlpha(D3DCOLOR c, uint32_t alpha) { return (c & 0x00FFFFFFu) | (alpha & 0xFFu) << 24; }
// ((c >> 1) AND 0x7F000000) OR (c AND 0x00FFFFFF).
constexpr D3DCOLOR AlphaHalved(D3DCOLOR c) { return ((c >> 1) & 0x7F000000u) | (c & 0x00FFFFFFu); }
constexpr uint32_t AlphaOf(D3DCOLOR c) { return c >> 24; }
// Red, green, blue and alpha as floats 0 to 1 (byte / 255).
void ColourFloats(D3DCOLOR c, float out[4]);
// Four floats packed channel by channel: 255 for 1 or more, 0 for 0 or less
// (and NaN), else trunc(x * 255 + 0.5).
D3DCOLOR PackColour(float red, float green, float blue, float alpha);

// ---- the billboard recipe

// An init record: position, half-size (w, h), rotation and colour; pivot
// (0, 0) and UV (0, 0)-(1, 1) unless set afterwards.
BillboardRecord BillboardInit(const D3DXVECTOR3& position, float w, float h, D3DCOLOR colour, float rotation = 0);
// The same with a pivot and a UV rectangle.
BillboardRecord BillboardInit(const D3DXVECTOR3& position, float w, float h, D3DCOLOR colour, float rotation,
                              D3DXVECTOR2 pivot, const float uv[4]);

// Allocates a CBillboard and hands it to AddBillboard with the texture's bare
// name (appended). Null when the allocation yields nothing or AddBillboard
// refuses it (the billboard is then destroyed).
CBillboard* AddScreenBillboard(const char* texture, const BillboardRecord& record, double life, int32_t kind);
// The same for a CPrimitive (align byte, axis, face-camera byte).
CPrimitive* AddWorldQuad(const char* texture, const BillboardRecord& record, double life, int32_t kind,
                         bool align = false, const D3DXVECTOR3& axis = D3DXVECTOR3(0, 1, 0),
                         bool face_camera = false);
// The same for a sprite-sheet billboard.
CBBSprite* AddSpriteBillboard(const char* texture, const SpriteSheet& sheet, const BillboardRecord& record,
                              double life, int32_t kind);
// Any billboard already allocated (null is passed on): the gate, then AddBillboard.
CBillboard* PlaceBillboard(const char* texture, CBillboard* billboard);

// Tracks in the recipe notation (each sets one slot of a placed billboard).
// size to (w, h) with e: TrackBlendVec2.
void SizeTo(CBillboard* b, float w, float h, curve_t e);
// position to p with e: TrackBlendVec3.
void PositionTo(CBillboard* b, const D3DXVECTOR3& p, curve_t e);
// pivot to (x, y) with e: TrackBlendVec2.
void PivotTo(CBillboard* b, float x, float y, curve_t e);
// rotation to r: TrackBlendFloat with t_lerp.
void RotationTo(CBillboard* b, float r);
// colour to c: TrackBlendVec4 with t_lerp towards c as four floats.
void ColourTo(CBillboard* b, D3DCOLOR c);
// alpha fade (a, b): TrackFadeEnvelope, fade-in end a, fade-out start b, t_lerp.
void AlphaFade(CBillboard* b, float fade_in_end, float fade_out_start);
// Ballistic flight with t_lerp: position = start + v t + a t^2 / 2 (t in seconds).
void Ballistic(CBillboard* b, const D3DXVECTOR3& velocity, const D3DXVECTOR3& acceleration);
// Drift with t_lerp: position = start + v t.
void Drift(CBillboard* b, const D3DXVECTOR3& velocity);
// depth test off; start -d.
inline void DepthTestOff(CBillboard* b) { b->depth_test = 0; }
inline void StartAt(CBillboard* b, double start) { b->time = start; }

// ---- allocation and AddBillboard gates (tests make them fail)

struct SpawnObjectGates {
    // Asked before each billboard or effect object is allocated with what it
    // is ("CBillboard", "CPrimitive", "CBBSprite" or the effect class name);
    // false makes the allocation yield nothing.
    std::function<bool(const char* what)> allocate;
    // Asked before AddBillboard with the texture name; false refuses the
    // billboard, which is then destroyed as AddBillboard does.
    std::function<bool(const char* texture, const CBillboard& billboard)> accept;
    // Told of every billboard that was placed, with its texture name.
    std::function<void(const char* texture, CBillboard* billboard)> placed;
};
// Installs the gates (empty ones let everything through); returns the old ones.
SpawnObjectGates SetSpawnObjectGates(SpawnObjectGates gates);
// The allocation gate for `what`.
bool SpawnAllocationAllowed(const char* what);
