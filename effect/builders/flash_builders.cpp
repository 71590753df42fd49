/*
 * Builds the marks of hits, casts and traps from billboards whose whole animation is set at
 * creation. Each builder adds a billboard, skips the rest of its setup when none was made, and
 * then gives it targets for size, colour, position, rotation or alpha. The one-shot flashes go
 * through Flash, which turns a delay into a negative start. EmitTrapCircle works per frame
 * instead, through Ticks and TrapQuad. No state is kept between calls, so the caller's time and
 * frame_time must cover consecutive frames without gap or overlap, or ticks are lost or doubled.
 */
#include "effect/builders/flash_builders.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/grow_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"

namespace {

using namespace effect_math;

// The screen-facing flash billboard of this family: kind 5, depth test off, start -delay.
CBillboard* Flash(const char* texture, const BillboardRecord& record, double life, double delay) {
    // The delay is negated here, so callers pass it as a positive number: a delay of 0.1 gives a
    // start of -0.1. Null is passed on, and callers must check it before they add tracks.
    CBillboard* b = AddScreenBillboard(texture, record, life, 5);
    if (b) {
        DepthTestOff(b);
        StartAt(b, -delay);
    }
    return b;
}

// The trap circle's world quads: align 0, axis (0, 1, 0), face-camera 0, depth test on.
CPrimitive* TrapQuad(const char* texture, const BillboardRecord& record, double life, int32_t kind, double start) {
    // Unlike Flash, this takes the start as it is, because the trap's starts count back from the
    // frame time. The shared alpha fade is set here, so callers add only size or rotation.
    CPrimitive* q = AddWorldQuad(texture, record, life, kind);
    if (q) {
        AlphaFade(q, 0.1f, 0.7f);
        StartAt(q, start);
    }
    return q;
}

// Ticks of a period in (time - frame_time, time], as a count a frame may ask for.
int32_t Ticks(double period, double time, double frame_time) {
    // The window is open at its old end and closed at its new one, so a tick that falls on a frame
    // boundary is counted in one frame only.
    return SpawnCount(CountPeriodicTicks(period, time, frame_time));
}

// A point at a random distance up to `radius` in a random horizontal direction.
D3DXVECTOR3 AroundXZ(const D3DXVECTOR3& centre, float radius) {
    // The distance is rolled evenly, not by area, so points lie denser towards the centre. The
    // height stays that of the centre.
    const float d = RandomUnitFloat() * radius;
    D3DXVECTOR3 dir;
    RandomDirectionXZ(&dir);
    return centre + dir * d;
}

}  // namespace

void EmitShineFlash(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour, D3DCOLOR end_colour,
                    double delay) {
    struct Layer {
        const char* texture;
        float scale;
        float rotation;
        uint32_t alpha;
    };
    static constexpr Layer kLayers[] = {{"shine_00", 0.6f, 0, 0xC8}, {"shine_00", 1.4f, 0.1f, 0x64}, {"ball_03", 0.4f, 0, 0xF0}};
    // The colour's own alpha is replaced by the layer's, so callers may pass 0 there. The end
    // colour's alpha does count: EmitImpactRings passes 0, and its flashes fade out through the
    // colour shift alone.
    for (const Layer& l : kLayers) {
        const float s = l.scale * size;
        if (CBillboard* b = Flash(l.texture, BillboardInit(position, s, s, WithAlpha(colour, l.alpha), l.rotation), life, delay))
            ColourTo(b, end_colour);
    }
}

void EmitHitFlashStretched(const D3DXVECTOR3& position, float a, float rotation, D3DCOLOR glow_colour,
                           D3DCOLOR core_colour, float c, uint8_t slash, double delay) {
    // A stretch above 1 lengthens the cores fully but widens them by only 30 % of the excess. With
    // c = 2, k is 1.3, so for a = 1 the "hit1" layer grows to 1.56 wide and 2.4 tall. At 1 or
    // below, k stays 1 and only the height changes.
    const float k = c > 1.0f ? 1.0f + 0.3f * (c - 1.0f) : 1.0f;
    if (CBillboard* b = Flash("ball_03", BillboardInit(position, 0.3f * a * c, 0, glow_colour, rotation), 0.2, delay)) {
        // The width closes to nothing while the height opens from nothing, so the glow turns from
        // a flat line into an upright one along the rotation.
        SizeTo(b, 0, 5.0f * a, t_lerp);
        AlphaFade(b, 0.1f, 0.7f);
    }
    struct Core {
        const char* texture;
        float scale;
    };
    static constexpr Core kCores[] = {{"ball_02", 0.4f}, {"ball_02", 0.9f}, {"hit1", 1.2f}};
    for (const Core& core : kCores) {
        if (CBillboard* b = Flash(core.texture, BillboardInit(position, 0, 0, core_colour, rotation), 0.2, delay)) {
            SizeTo(b, core.scale * a * k, core.scale * a * c, t_sqrt);
            AlphaFade(b, 0, 0.7f);
        }
    }
    if (!slash) return;
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    for (int i = 0; i < 2; ++i) {
        // The two slashes differ only in the vector's y, 2.5 and then 3.0, and in the second one
        // starting 0.05 s later.
        const BillboardRecord r = BillboardInit(position, 0.3f * a * c, 0, AlphaHalved(core_colour), rotation,
                                                D3DXVECTOR2(0, 2.5f + 0.5f * float(i)), kWhole);
        if (CBillboard* b = Flash("hit2", r, 0.2, 0.05 * i + delay)) {
            SizeTo(b, 0.1f * a * c, 1.5f * a, t_lerp);
            AlphaFade(b, 0, 0.7f);
        }
    }
}

void EmitDoubleRing(const D3DXVECTOR3& position, float a, D3DCOLOR colour, double delay) {
    for (int i = 0; i < 2; ++i) {
        if (CBillboard* b = Flash("circle_11", BillboardInit(position, 0, 0, AlphaHalved(colour)), 0.4, 0.05 * i + delay)) {
            SizeTo(b, 1.5f * a, 1.5f * a, t_sqrt);
            AlphaFade(b, 0, 0.7f);
        }
    }
}

void EmitImpactRings(const D3DXVECTOR3& position, float a, D3DCOLOR colour, int32_t count, float f, double delay) {
    // The flash factor scales these two flashes only; the rings below depend on the size alone.
    EmitShineFlash(0.2, position, 1.5f * a * f, 0x00C86432u, 0x00C83232u, delay);
    EmitShineFlash(0.2, position, 2.0f * a * f, 0x00C86432u, 0x00C83232u, delay);
    const int32_t n = SpawnCount(count);
    for (const auto& [texture, scale] : {std::pair{"circle_11", 1.5f}, std::pair{"circle_30", 2.8f}}) {
        for (int32_t i = 0; i < n; ++i) {
            // EmitGrowBillboard leaves the start at 0, so the delay is set here. Rings of equal
            // index start together in both textures: with a delay of 0.1, the third of each starts
            // at -0.2.
            if (CBillboard* b = EmitGrowBillboard(texture, 0.3, position, scale * a, AlphaHalved(colour), 5))
                StartAt(b, -(0.05 * i + delay));
        }
    }
}

void ElementSlashFlashColours(uint32_t element, D3DCOLOR* glow, D3DCOLOR* core) {
    static constexpr D3DCOLOR kGlow[7] = {0x786464C8u, 0xB4C83232u, 0xB43232C8u, 0x7864F064u,
                                          0x64969632u, 0xA0643296u, 0x6EC86432u};
    static constexpr D3DCOLOR kCore[7] = {0xC86464C8u, 0xFFC83232u, 0xFF3232C8u, 0xC864F064u,
                                          0xC8969632u, 0xF0643296u, 0xDCC86432u};
    // Element 0 and anything above 6 share row 0, which keeps the index inside both tables. Each
    // row has the same RGB in both tables and a higher alpha in the core, so a colour must be
    // changed in both.
    const uint32_t row = element >= 1 && element <= 6 ? element : 0;
    if (glow) *glow = kGlow[row];
    if (core) *core = kCore[row];
}

void EmitElementSlash(const SpawnRequest& request, double delay) {
    const D3DXVECTOR3& p = request.position;
    const float s = request.scale;
    D3DCOLOR glow = 0, core = 0;
    ElementSlashFlashColours(ElementTypeOf(request.value_b), &glow, &core);
    float degrees = request.value_a;
    // One turn is added to a negative angle, then a negative direction mirrors it. For example,
    // -30 becomes 330, and facing the other way 360 - 330 = 30.
    if (degrees < 0) degrees += 360.0f;
    if (request.direction < 0) degrees = 360.0f - degrees;
    const float angle = degrees * kRadiansPerDegree;

    if (CBillboard* b = Flash("ball_03", BillboardInit(p, 0.25f * s, 0, glow, angle), 0.2, delay)) {
        SizeTo(b, 0, 5.0f * s, t_lerp);
        AlphaFade(b, 0.1f, 0.7f);
    }
    for (const auto& [texture, scale] : {std::pair{"ball_02", 0.9f}, std::pair{"hit1", 1.2f}}) {
        if (CBillboard* b = Flash(texture, BillboardInit(p, 0, 0, core, angle), 0.2, delay)) {
            SizeTo(b, scale * s, scale * s, t_sqrt);
            AlphaFade(b, 0, 0.7f);
        }
    }
    const float m = 1.5f * s;
    if (CBillboard* b = Flash("hit2", BillboardInit(p, 0.15f * m, 0, core, angle), 0.2, delay)) {
        SizeTo(b, 0.05f * m, m, t_lerp);
        // The slash also travels 4 x scale along its own angle, measured from the y axis towards
        // x: angle 0 moves it straight up. The movement stays in the world's x-y plane, whatever
        // the camera does.
        PositionTo(b, p + D3DXVECTOR3(Sin(angle) * 4.0f * s, Cos(angle) * 4.0f * s, 0), t_lerp);
        AlphaFade(b, 0, 0.7f);
    }
}

CPrimitive* EmitOrientedFlash(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                              float end_size, float rotation, D3DCOLOR colour, int32_t kind, const D3DXVECTOR3* axis) {
    const BillboardRecord r = BillboardInit(position, start_size, start_size, colour, rotation);
    // Without an axis the orient argument is false and (0, 1, 0) is only a filler, so the quad
    // stays upright.
    CPrimitive* q = AddWorldQuad(texture, r, life, kind, axis != nullptr, axis ? *axis : D3DXVECTOR3(0, 1, 0), false);
    if (!q) return nullptr;
    SizeTo(q, end_size, end_size, t_pow2);
    AlphaFade(q, 0.3f, 0.7f);
    q->depth_test = 1;
    return q;
}

void EmitTrapCircle(double time, double frame_time, const D3DXVECTOR3& position, float c, D3DCOLOR colour,
                    int32_t alpha_scale, int32_t kind, uint8_t cross) {
    const uint32_t e = uint32_t(std::clamp(alpha_scale, 0, 255));
    // The clamp keeps h between 0 and the colour's own alpha. With alpha 200 and a scale of 128, h
    // is 200 * 128 / 255 = 100, and the rings get 0.6 of it, 60.
    const uint32_t h = AlphaOf(colour) * e / 255;
    const D3DCOLOR ring_colour = WithAlpha(colour, uint32_t(0.6f * float(h)));
    const D3DCOLOR circle_colour = WithAlpha(colour, uint32_t(0.7f * float(h)));

    // Dark shadow discs under the circle.
    const int32_t discs = Ticks(0.2, time, frame_time);
    // The shadow ignores the alpha scale, and the discs are of kind 2 for every `kind`; only their
    // alpha is halved for the premultiplied one.
    const D3DCOLOR shadow = kind == kBillboardKindPremultiplied ? 0x3C000000u : 0x78000000u;
    // When several ticks fall in one frame, each further item starts one period earlier on its own
    // clock, which spaces the items as if each had been made at its own tick. Every stream below
    // does the same with its own period.
    for (int32_t i = 0; i < discs; ++i)
        TrapQuad("circle_02", BillboardInit(position, 1.2f * c, 1.2f * c, shadow), 0.5, 2, frame_time - 0.2 * i);

    // Turning rings.
    const int32_t rings = Ticks(0.1, time, frame_time);
    for (int32_t i = 0; i < rings; ++i) {
        // The start angle is the effect's time in radians, so each new ring begins further round
        // than those of earlier frames. Over its 0.5 s life it then turns by 0.2.
        const float turn = float(time);
        if (CPrimitive* q = TrapQuad("s_ring0", BillboardInit(position, 0.9f * c, 0.9f * c, ring_colour, turn), 0.5,
                                     kind, frame_time - 0.1 * i))
            RotationTo(q, float(time + 0.2));
    }

    // Expanding circles.
    const int32_t circles = Ticks(0.6, time, frame_time);
    // A circle lives 1.6 s and one is due every 0.6 s, so two or three are seen at once, at
    // different sizes.
    for (int32_t i = 0; i < circles; ++i) {
        if (CPrimitive* q = TrapQuad("circle_04", BillboardInit(position, 0, 0, circle_colour), 1.6, kind,
                                     frame_time - 0.6 * i))
            SizeTo(q, 1.4f * c, 1.4f * c, t_sqrt);
    }

    // Rising motes, as many as rings.
    const char* mote = kind == kBillboardKindPremultiplied ? "ball_03" : "ball_02";
    for (int32_t i = 0; i < rings; ++i) {
        const D3DXVECTOR3 p = AroundXZ(position, c);
        const float s = RandomFloat(0.2f, 0.4f);
        // Motes are twice as tall as wide and scale with the radius, as does the height they rise.
        CBillboard* b = AddScreenBillboard(mote, BillboardInit(p, s * c, 2.0f * s * c, ring_colour), 1.4, kind);
        if (!b) continue;
        PositionTo(b, p + D3DXVECTOR3(0, RandomFloat(2.0f, 2.5f) * c, 0), t_lerp);
        AlphaFade(b, 0.1f, 0.7f);
        StartAt(b, frame_time - 0.1 * i);
    }

    // Flickering crosses.
    if (!cross) return;
    const int32_t crosses = Ticks(0.25, time, frame_time);
    for (int32_t i = 0; i < crosses; ++i) {
        const double life = double(RandomFloat(0.5f, 0.8f) * 2.2f);
        const float t = RandomFloat(0.3f, 0.6f) * c;
        const float u = RandomFloatUpTo(kTwoPi);
        const D3DXVECTOR3 p = AroundXZ(position, c);
        // The colour has alpha 0, so a cross shows only through the alpha track set below. The
        // kind is 5 whatever the circle's own kind is.
        CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(p, t, t, 0x00505050u, u), life, 5);
        if (!b) continue;
        PositionTo(b, p + D3DXVECTOR3(0, RandomFloat(2.0f, 2.5f) * c, 0), t_lerp);
        RotationTo(b, u + RandomFloat(-kTwoPi, kTwoPi));
        // A random share of h, scaled to 0 to 1 for the float track. With h = 100, a roll of 128
        // gives 128 * 100 / 255 = 50, an alpha of about 0.196.
        const float alpha = float(RandomUintRange(128, 255) * h / 255) / 255.0f;
        b->SetTrack(kTrackAlpha, TrackBlendFloat, EasePulse10, &alpha);
        StartAt(b, frame_time - 0.25 * i);
    }
}
