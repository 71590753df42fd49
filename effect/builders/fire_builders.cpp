/*
 * Makes flame columns, smoke puffs and a rising bubble from textured billboards, with size, alpha
 * and motion tracks set on each after it is added. The plain and the ringed flame column share
 * Column and Embers, and the two smoke puff functions share Puff; the pair is built from two drift
 * puffs. A billboard that cannot be made is skipped and the rest of the effect still appears.
 * Sizes, lives and directions are drawn at random on each call, so two calls with the same
 * arguments look different.
 */
#include "effect/builders/fire_builders.h"

#include <cmath>

#include "effect/builders/grow_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// A third of a full turn in radians, 2 pi / 3.
constexpr float kThirdTurn = 2.0943952f;

// Depth test and start of the ringed column's billboards; null = leave both.
struct ColumnFields {
    uint8_t depth_test;
    double start;
};

// Takes a null billboard, so the result of a spawn can be passed straight in.
void Apply(CBillboard* b, const ColumnFields* fields) {
    if (!b || !fields) return;
    b->depth_test = fields->depth_test;
    StartAt(b, fields->start);
}

void Column(double life, const D3DXVECTOR3& position, float b, float c, const ColumnFields* fields) {
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    const BillboardRecord r = BillboardInit(position, 2.0f * b, 0, 0x64C86432u, 0, D3DXVECTOR2(0, 1), kWhole);
    if (CBillboard* column = AddScreenBillboard("ball_05", r, life, 5)) {
        // The column starts 2b wide with no height and ends at height c with no width, so it
        // narrows as it shoots up.
        SizeTo(column, 0, c, t_sqrt2);
        AlphaFade(column, 0, 0.7f);
        Apply(column, fields);
    }
}

void Embers(const D3DXVECTOR3& position, float b, float c, float gravity, const ColumnFields* fields) {
    // Speeds are scaled to a column 18 high: at c = 18 the factor is 1, at c = 36 it is 2 and the
    // upward speed g is 40 to 80. Gravity is not scaled, so embers of taller columns climb further
    // in proportion.
    const float c1 = c / 18.0f;
    for (int i = 0; i < 8; ++i) {
        const float r = RandomFloat(0.1f, 0.5f) * b;
        const uint32_t alpha = RandomUintRange(140, 255);
        const double ember_life = RandomDouble(0.8, 1.2);
        CBillboard* e = AddScreenBillboard("ball_02", BillboardInit(position, r, r, WithAlpha(0xC86432u, alpha)),
                                           ember_life, 5);
        if (!e) continue;
        D3DXVECTOR3 v;
        RandomInShell(&v, 1.0f, 5.0f);
        const float f = RandomFloat(1.0f, 2.0f) * c1;
        const float g = RandomFloat(20.0f, 40.0f) * c1;
        // Only the sideways parts of the random vector are multiplied by f; its vertical part is
        // added to g as it is.
        Ballistic(e, D3DXVECTOR3(v.x * f, v.y + g, v.z * f), D3DXVECTOR3(0, -gravity, 0));
        AlphaFade(e, 0, 0.7f);
        Apply(e, fields);
    }
}

CBillboard* Puff(double life, const D3DXVECTOR3& position, float s, D3DCOLOR colour, const D3DXVECTOR3* extra,
                 float throw_reach, int32_t kind) {
    const float r = RandomFloat(0.4f, 0.6f) * s;
    CBillboard* puff = AddScreenBillboard("smoke", BillboardInit(position, r, r, colour), life, kind);
    if (!puff) return nullptr;
    const float k = RandomFloatUpTo(throw_reach);
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    // A distance, not a speed: how far the puff would go over its whole life without braking. The
    // division by life comes below, so puffs of long and short life cover similar ground.
    const D3DXVECTOR3 v = d * k * s;
    const float m = RandomFloat(-1.3f, -1.6f);
    const float o = RandomFloat(1.5f, 2.0f);
    // The extra vector is also scaled by the inverse life, so it counts as distance per lifetime:
    // (0, 4, 0) with a life of 2 s moves the puff at 2 units per second. The braking is worked out
    // from v alone and does not slow this part.
    const D3DXVECTOR3 velocity = extra ? v + *extra : v;
    // With m between -1.3 and -1.6 the braking exceeds the throw, so the puff turns back late in
    // its life and ends at about 0.2 to 0.35 of v. The upward pull adds a rise of about 0.75 to 1
    // times s.
    Ballistic(puff, velocity * InverseLife(life), D3DXVECTOR3(v.x * m, o * s, v.z * m) * InverseLifeSquared(life));
    SizeTo(puff, 2.4f * r, 2.4f * r, t_lerp);
    AlphaFade(puff, 0.2f, 0.6f);
    return puff;
}

}  // namespace

void EmitFlameColumn(double life, const D3DXVECTOR3& position, float width, float height) {
    Column(life, position, width, height, nullptr);
    Embers(position, width, height, 30.0f, nullptr);
}

// The two rings live 1.2 and 1.1 times as long as the column and so outlast it, while the embers
// keep their own random lives. The same fields go to each part, so all wait for the same start.
// The weaker gravity, 10 against 30 in the plain column, lets the embers float longer.
bool EmitFlameColumnRinged(double life, const D3DXVECTOR3& position, float width, float height, uint8_t depth_test,
                           double start) {
    const ColumnFields fields{depth_test, start};
    Column(life, position, width, height, &fields);
    Apply(EmitGrowQuadSoft("circle_02", 1.2 * life, position, 1.7f * width, 0xFFC89664u, 5), &fields);
    Embers(position, width, height, 10.0f, &fields);
    Apply(EmitGrowQuadSoft("circle_04", 1.1 * life, position, 1.2f * width, 0x64C89664u, 5), &fields);
    return true;
}

CBillboard* EmitSmokePuff(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                          const D3DXVECTOR3* extra_velocity) {
    return Puff(life, position, size, colour, extra_velocity, 5.0f, 5);
}

// Throws the puff at most 2 sizes out before braking, against 5 in EmitSmokePuff.
CBillboard* EmitSmokePuffKind(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                              const D3DXVECTOR3* extra_velocity, int32_t kind) {
    return Puff(life, position, size, colour, extra_velocity, 2.0f, kind);
}

CBillboard* EmitDriftSmoke(const D3DXVECTOR3& position, float x, D3DCOLOR colour, const D3DXVECTOR3* velocity) {
    const float r = RandomFloat(0.4f, 0.6f) * x;
    const double life = RandomDouble(0.7, 0.9);
    CBillboard* puff = AddScreenBillboard("smoke", BillboardInit(position, r, r, colour), life, 2);
    if (!puff) return nullptr;
    // The velocity is used as given, not divided by the life as in Puff; with null the puff stays
    // in place and only grows.
    if (velocity) Drift(puff, *velocity);
    SizeTo(puff, 2.0f * r, 2.0f * r, t_lerp);
    AlphaFade(puff, 0.15f, 0.7f);
    return puff;
}

// With x = 10 both puffs are centred 2.5 above the position, and the second, of size 5 to 7,
// stands 5 to 7 units to the side. The start goes to StartAt unchanged, so a delay has to be
// passed in negated, as EmitIceCrystalTower does.
bool EmitSmokePair(const D3DXVECTOR3& position, float x, D3DCOLOR colour, const D3DXVECTOR3* velocity, double start) {
    const D3DXVECTOR3 c = position + D3DXVECTOR3(0, 0.25f * x, 0);
    if (CBillboard* first = EmitDriftSmoke(c, x, colour, velocity)) StartAt(first, start);
    D3DXVECTOR3 ring;
    RandomInRingXZ(&ring, 0.5f, 0.7f);
    const float second_size = RandomFloat(0.5f, 0.7f) * x;
    if (CBillboard* second = EmitDriftSmoke(c + ring * x, second_size, colour, velocity)) StartAt(second, start);
    return true;
}

bool EmitSmokeTrio(const D3DXVECTOR3& position, float a, D3DCOLOR colour, const D3DXVECTOR3* offset_velocity,
                   double start, int32_t kind, uint8_t depth_test, double speed_factor) {
    // Zero, negative, infinite and NaN factors count as 1, which keeps the division below valid.
    // The factor shortens the life only: at 2 the puffs live 0.4 to 0.6 s at unchanged speed and
    // so travel about half as far.
    const double speed = speed_factor > 0 && std::isfinite(speed_factor) ? speed_factor : 1.0;
    const float theta = RandomFloatUpTo(kTwoPi);
    for (int i = 0; i < 3; ++i) {
        const float r = RandomFloat(0.4f, 0.6f) * a;
        const float rotation = RandomFloatUpTo(kTwoPi);
        const double life = RandomDouble(0.8, 1.2) / speed;
        CBillboard* puff = AddScreenBillboard("smoke_00", BillboardInit(position, r, r, colour, rotation), life, kind);
        if (!puff) continue;
        const float length = RandomFloat(1.5f, 2.5f) * a;
        D3DXVECTOR3 dir;
        // One random angle is shared by the three puffs, which keeps them 120 degrees apart
        // however the trio is turned.
        DirectionXZ(&dir, theta + float(i) * kThirdTurn);
        D3DXVECTOR3 v = dir * length;
        if (offset_velocity) v += *offset_velocity;
        Ballistic(puff, v, D3DXVECTOR3(0, RandomFloatUpTo(3.0f) * a, 0));
        SizeTo(puff, 2.4f * r, 2.4f * r, t_lerp);
        RotationTo(puff, rotation + RandomFloat(-kPi / 4.0f, kPi / 4.0f));
        AlphaFade(puff, 0.2f, 0.7f);
        // Clears only the alpha byte, so the stored colour has no opacity of its own while the
        // puff waits for its start.
        puff->color &= 0x00FFFFFFu;
        StartAt(puff, start);
        puff->depth_test = depth_test;
    }
    return true;
}

CBBSprite* EmitRisingBubble(const D3DXVECTOR3& position, float x) {
    const float r = RandomFloat(0.4f, 0.6f) * x;
    SpriteSheet sheet;
    sheet.loop_mode = kSpriteLoopHold;
    // Equal to the billboard's life below, so the four cells of the 2 by 2 sheet play through
    // once; change both together.
    sheet.period = 1.8;
    sheet.cell_width = 0.5f;
    sheet.cell_height = 0.5f;
    sheet.columns = 2;
    sheet.rows = 2;
    sheet.cell_count = 4;
    sheet.first_cell = 0;
    sheet.easing = t_pow3;
    CBBSprite* bubble =
        AddSpriteBillboard("bubble_00", sheet, BillboardInit(position, 0.2f * r, 0.2f * r, 0xC8C86496u), 1.8, 5);
    if (!bubble) return nullptr;
    const D3DXVECTOR3 end = position + D3DXVECTOR3(0, 4.0f * x, 0);
    const float sway = RandomFloat(0.6f, 1.0f);
    // The sideways swing is 0.6 to 1 times x, to a random side: with x = 2 the bubble rises 8
    // units and swings by 1.2 to 2.
    const float side = RandomInt(2) != 0 ? x : -x;
    const D3DXVECTOR3 wobble(sway * side, 0, 0);
    bubble->SetTrack(kTrackPosition, TrackBlendWobble, t_lerp, &end.x, &wobble.x);
    SizeTo(bubble, r, r, t_lerp);
    return bubble;
}
