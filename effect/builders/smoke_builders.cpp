/*
 * Adds single smoke or glow puffs and gives each a flight scaled to its life, so the same
 * distances are covered whether it lives long or short. Most emitters share one pattern: draw a
 * start size, add the billboard, draw the throw, then pass through Flight and GrowAndFade. The two
 * file-local builders, Ballistic and Floor, carry the common work, and the public functions mainly
 * fix their texture, kind or spread. A puff that cannot be added ends the call with null before
 * its throw is drawn.
 */
#include "effect/builders/smoke_builders.h"

#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/random.h"

namespace {

using namespace effect_math;

// Velocity V / T and acceleration G / T^2, the reciprocals in single precision.
void Flight(CBillboard* b, double life, const D3DXVECTOR3& v, const D3DXVECTOR3& g) {
    // With life 2, v.y = 4 becomes a speed of 2 and covers 4 by the end; g.y = 4 becomes an
    // acceleration of 1 and adds 2. This is the three-argument Ballistic of the included headers,
    // not the builder of that name below.
    Ballistic(b, v * InverseLife(life), g * InverseLifeSquared(life));
}

// A horizontal offset up to spread x size: k, D, o = D k b.
D3DXVECTOR3 Throw(float spread, float size) {
    // The distance is drawn evenly, not by area, so throws gather towards the centre.
    const float k = RandomFloatUpTo(spread);
    D3DXVECTOR3 dir;
    RandomDirectionXZ(&dir);
    return dir * k * size;
}

// The puff's growth and fade.
void GrowAndFade(CBillboard* b, float r) {
    SizeTo(b, 2.4f * r, 2.4f * r, t_lerp);
    AlphaFade(b, 0.2f, 0.6f);
}

CBillboard* Ballistic(const char* texture, double life, const D3DXVECTOR3& position, float b, D3DCOLOR colour,
                      const D3DXVECTOR3* drift, uint8_t depth_test, double start, int32_t group, float spread,
                      int32_t kind) {
    const float r = RandomFloat(0.4f, 0.6f) * b;
    const float rho = RandomFloatUpTo(kTwoPi);
    CBillboard* puff = AddScreenBillboard(texture, BillboardInit(position, r, r, colour, rho), life, kind);
    if (!puff) return nullptr;
    const D3DXVECTOR3 o = Throw(spread, b);
    // The pull opposes the throw o. A puff gets 0.31 to 0.38 of o outward, turns at 62 to 77 % of
    // its life and ends at 0.2 to 0.35 of o.
    const float u = RandomFloat(-1.3f, -1.6f);
    const float w = RandomFloat(5.0f, 8.0f);
    D3DXVECTOR3 v(o.x, b, o.z);
    // Upward the pull adds to the speed, so the total rise is b + w b / 2, which is 3.5 to 5 times
    // b.
    D3DXVECTOR3 g(u * o.x, w * b, u * o.z);
    if (drift) {
        // Twice the drift as velocity less 0.8 as pull moves the puff by 1.6 times the drift over
        // its life.
        v += *drift * 2.0f;
        g -= *drift * 0.8f;
    }
    Flight(puff, life, v, g);
    GrowAndFade(puff, r);
    puff->depth_test = depth_test;
    StartAt(puff, start);
    // One group value sets both the pause group and the draw mask.
    puff->pause_group = uint32_t(group);
    puff->draw_mask = uint32_t(group);
    return puff;
}

CBillboard* Floor(double life, const D3DXVECTOR3& position, float b, float c, D3DCOLOR colour, double start,
                  int32_t kind) {
    const float r = RandomFloat(0.6f, 0.9f) * b;
    const float rho = RandomFloatUpTo(kTwoPi);
    D3DXVECTOR3 dir;
    RandomDirectionXZ(&dir);
    // The puff starts off centre and then moves only upward, since its flight has no sideways
    // part.
    const D3DXVECTOR3 at = position + dir * RandomFloatUpTo(b);
    CBillboard* puff = AddScreenBillboard("smoke_00", BillboardInit(at, r, r, colour, rho), life, kind);
    if (!puff) return nullptr;
    // The rise over the life is b plus 0.375 to 0.625 times c.
    Flight(puff, life, D3DXVECTOR3(0, b, 0), D3DXVECTOR3(0, RandomFloat(0.75f, 1.25f) * c, 0));
    GrowAndFade(puff, r);
    StartAt(puff, start);
    return puff;
}

}  // namespace

CBillboard* EmitBallisticSmoke(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                               const D3DXVECTOR3* drift, uint8_t depth_test, double start, int32_t group,
                               float spread, int32_t kind) {
    return Ballistic("smoke_00", life, position, size, colour, drift, depth_test, start, group, spread, kind);
}

CBillboard* EmitBallisticGlow(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                              const D3DXVECTOR3* drift, uint8_t depth_test, double start, int32_t group) {
    // The discarded draw still advances the random generator; removing it would shift the values
    // of later draws.
    RandomFloatUpTo(kTwoPi);  // drawn and not used, as the glow always has
    return Ballistic("ball_02", life, position, size, colour, drift, depth_test, start, group, 5.0f, 5);
}

CBillboard* EmitRisingSmoke(double life, const D3DXVECTOR3& position, float size, float rise, D3DCOLOR colour,
                            float aspect, int32_t kind) {
    const float r = RandomFloat(0.4f, 0.6f) * size;
    CBillboard* puff = AddScreenBillboard("smoke_00", BillboardInit(position, r, r, colour), life, kind);
    if (!puff) return nullptr;
    PositionTo(puff, position + D3DXVECTOR3(0, rise, 0), t_lerp);
    // Only the height takes the aspect, so a square puff stretches as it grows. With r = 5 and
    // aspect 2 it ends 12 wide and 24 tall.
    SizeTo(puff, 2.4f * r, 2.4f * r * aspect, t_lerp);
    AlphaFade(puff, 0.2f, 0.6f);
    return puff;
}

CBillboard* EmitFlameSmoke(double life, const D3DXVECTOR3& position, float b, float c, D3DCOLOR colour) {
    const float r = RandomFloat(0.4f, 0.6f) * b;
    RandomFloatUpTo(kTwoPi);  // the rotation draw; the flame's puff is not turned
    CBillboard* puff = AddScreenBillboard("smoke_00", BillboardInit(position, r, r, colour), life, 5);
    if (!puff) return nullptr;
    const D3DXVECTOR3 o = Throw(5.0f, b);
    const float u = RandomFloat(-1.3f, -1.6f);
    const float w = RandomFloat(2.0f, 2.5f);
    D3DXVECTOR3 s;
    RandomDirection(&s);
    // The puff starts at the position itself; s enters only as velocity and, unlike o, is not
    // braked. The rise is 0.8 c plus 1 to 1.25 times b.
    Flight(puff, life, D3DXVECTOR3(s.x * b + o.x, 0.8f * c, s.z * b + o.z), D3DXVECTOR3(u * o.x, w * b, u * o.z));
    GrowAndFade(puff, r);
    return puff;
}

CBillboard* EmitFloorSmoke(double life, const D3DXVECTOR3& position, float size, float lift, D3DCOLOR colour,
                           double start) {
    return Floor(life, position, size, lift, colour, start, 5);
}

CBillboard* EmitFloorSmokeKind2(double life, const D3DXVECTOR3& position, float size, float lift, D3DCOLOR colour,
                                double start) {
    return Floor(life, position, size, lift, colour, start, 2);
}

CBillboard* EmitSmokeBurst(double life, const D3DXVECTOR3& position, float size, int32_t, double start) {
    CBillboard* last = nullptr;
    for (int i = 0; i < 20; ++i) {
        // Dropping 8 bits leaves a 24-bit number, which a float holds exactly, so f stays below 1
        // and b below about 1.2 times the size.
        const float f = float(double(global_xorshift128().next() >> 8) * 0x1p-24);
        const float b = (f * 0.40000004f + 0.8f) * size;
        // Each pass overwrites last, so the result can be null although earlier puffs were added.
        last = EmitBallisticSmoke(life, position, b, 0xA0C85032u, nullptr, 0, start - 0.4, 1, 5.0f, 5);
    }
    return last;
}
