/*
 * Assembles thrust hits from flying chips, rings facing the thrust, flare sprays, sounds and a
 * burst object. The spawners given an angle turn it into a unit direction and use that for rings,
 * chips and burst, so the parts line up; those given a request take its direction value as a plain
 * x component. Two spawners build on SpawnHitThrust3_Id198, so a change to it shows in them as
 * well. The parts do not depend on each other: one that cannot be made is left out and the rest go
 * on.
 */
#include "effect/spawners/thrust_spawners.h"

#include "effect/builders/grow_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/streak_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"

namespace {

using namespace effect_math;

void thrust_sounds(std::initializer_list<const char*> names) {
    for (const char* s : names) PlayEffectSound(s, 100, 0);
}

// One chip: a kind-5 screen billboard with the chip's tracks (position to
// `to` drawn by the caller after placing, alpha fade (0.1, 0.7), a start up
// to 0.2 s late, depth test off). `flight` gives the end point once placed.
template <class Flight>
void thrust_chip(const char* texture, const D3DXVECTOR3& at, float half, D3DCOLOR colour, Flight flight) {
    const float rotation = RandomFloat(0, kTwoPi);
    const double life = RandomDouble(0.4, 0.5);
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(at, half, half, colour, rotation), life, 5);
    if (!b) return;
    // The end point is drawn here, after the rotation and the life and after the null check, so a
    // chip that was not made takes no random numbers for its flight or its start.
    PositionTo(b, flight(), t_sqrt);
    AlphaFade(b, 0.1f, 0.7f);
    StartAt(b, RandomDouble(0, -0.2));
    DepthTestOff(b);
}

// The three rings that face the thrust: two "circle_11" 0.08 s apart and a
// "circle_04" twice their size.
void thrust_rings(const D3DXVECTOR3& p, float s, const D3DXVECTOR3& d, D3DCOLOR ring, D3DCOLOR outer) {
    for (int i = 0; i < 2; ++i) {
        // The first ring starts at once and the second 0.08 s later. The result may be null, so
        // the start is set inside the test.
        if (CBillboard* r = EmitGrowQuad("circle_11", 0.4, p, 2 * s, ring, 5, &d)) StartAt(r, -0.08 * i);
    }
    EmitGrowQuad("circle_04", 0.4, p, 4 * s, outer, 5, &d);
}

template <class Thrust>
Thrust* thrust_burst(const char* class_name, const D3DXVECTOR3& p, const D3DXVECTOR3& d, float size, uint8_t blue) {
    // The name goes to the allocation gate while the template argument picks the class, so the two
    // must agree. The result may be null. Callers pass half their scale as the size.
    return burst_parts::NewGated<Thrust>(class_name, &p, &d, size, blue);
}

}  // namespace

// The angle is measured from +z towards +x: 0 gives (0, 0, 1) and pi / 2 gives (1, 0, 0). The
// result has length 1, which EmitThrustChipRing relies on for its flight distance.
D3DXVECTOR3 ThrustDirection(float a) { return D3DXVECTOR3(Sin(a), 0, Cos(a)); }

void EmitThrustChipRing(const D3DXVECTOR3& p, float s, const D3DXVECTOR3& q, const char* texture, D3DCOLOR colour) {
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMATRIX m;
    // The matrix turns the y axis onto q, so offsets drawn flat in x-z end up across the thrust.
    // For q = (0, 0, 1) the ring stands in the x-y plane.
    MakeRotationBetween(&m, &up, &q);
    for (int i = 0; i < 12; ++i) {
        D3DXVECTOR3 flat;
        RandomDirectionXZ(&flat);
        flat *= 0.6f * s;
        D3DXVECTOR3 o;
        // Transformed as a normal, the offset is turned without any translation; p is added
        // afterwards.
        D3DXVec3TransformNormal(&o, &flat, &m);
        const float w = RandomFloat(0.05f, 0.02f) * s;
        const D3DXVECTOR3 at = p + o;
        // The distance is a multiple of q, so with a unit q a chip flies 1.2 to 2.4 s. The lambda
        // is called before thrust_chip returns, while the captured locals still exist.
        thrust_chip(texture, at, w, colour, [&] { return at + q * (s * RandomFloat(1.2f, 2.4f)); });
    }
}

void EmitThrustChipBurst(const D3DXVECTOR3& p, float s, const char* texture, D3DCOLOR colour) {
    for (int i = 0; i < 12; ++i) {
        const float w = RandomFloat(0.07f, 0.2f) * s;
        // These chips all start at p and ignore the thrust direction, ending 0.8 to 1.2 s away.
        thrust_chip(texture, p, w, colour, [&] {
            D3DXVECTOR3 dir;
            RandomDirectionXY(&dir);
            return p + dir * (s * RandomFloat(0.8f, 1.2f));
        });
    }
}

void SpawnHitThrust2_Id199(const D3DXVECTOR3& p, float s, float a) {
    const D3DXVECTOR3 d = ThrustDirection(a);
    // The chips fly forward along d here, whereas SpawnHitThrust3_Cmd25 sends them backward.
    EmitThrustChipRing(p, s, d, "stone_01", 0xC8F08C46u);
    EmitThrustChipBurst(p, s, "stone_01", 0xC8F08C46u);
    thrust_rings(p, s, d, 0x64C86432u, 0x64FFFFFFu);
    EmitFlareSprayAt(p, s, 0);
    thrust_burst<efEffect::CHitThrust2>("efEffect::CHitThrust2", p, d, 0.5f * s, 0);
    thrust_sounds({"ef703", "ef095", "ef704", "ef933", "ef061", "ef806", "ef060", "ef073", "ef803"});
}

void SpawnHitThrust2_Id62(const D3DXVECTOR3& p, float a) { SpawnHitThrust2_Id199(p, 15.0f, a); }

efEffect::CHitThrust2* SpawnHitThrust2_Id144(const SpawnRequest& r) {
    EmitFlareSpray(r);
    // The request's direction is a signed x component, not an angle: -1 aims along -x. It is not
    // normalised.
    const D3DXVECTOR3 d(r.direction, 0, 0);
    return thrust_burst<efEffect::CHitThrust2>("efEffect::CHitThrust2", r.position, d, 0.5f * r.scale, 0);
}

efEffect::CHitThrust2* SpawnHitThrust2_Id145(const SpawnRequest& r) {
    EmitThrustChipBurst(r.position, r.scale, "ice_01", 0xC86464C8u);
    thrust_sounds({"ef703", "ef095"});
    EmitFlareSpray(r);
    const D3DXVECTOR3 d(r.direction, 0, 0);
    return thrust_burst<efEffect::CHitThrust2>("efEffect::CHitThrust2", r.position, d, 0.5f * r.scale, 1);
}

// Takes the angle before the scale, the reverse of SpawnHitThrust3_Id196, which makes the same
// hit.
void SpawnHitThrust3_Id90(const D3DXVECTOR3& p, float a, float s) { MakeHitThrust3(p, s, a, 0); }

void SpawnHitThrust3_Id196(const D3DXVECTOR3& p, float s, float a) { MakeHitThrust3(p, s, a, 0); }

void SpawnHitThrust3_Id198(const D3DXVECTOR3& p, float s, float a) {
    const D3DXVECTOR3 d = ThrustDirection(a);
    thrust_rings(p, s, d, 0x646464C8u, 0x64FFFFFFu);
    EmitFlareSprayAt(p, s, 0);
    thrust_burst<efEffect::CHitThrust3>("efEffect::CHitThrust3", p, d, 0.5f * s, 1);
    thrust_sounds({"ef704", "ef933", "ef061", "ef806"});
}

void SpawnHitThrust3_Id256(const D3DXVECTOR3& p, float s, float a) {
    // Each burst is the shared thrust hit (its CHitThrust3 and its two
    // sounds) at a random point of the sphere of 0.5 s, 0.1 s after the last.
    for (int i = 0; i < 10; ++i) {
        D3DXVECTOR3 dir;
        RandomDirection(&dir);
        // At s = 4 each burst sits 2 units from p. They all keep the angle a, and the tenth starts
        // at 0.9 s.
        MakeHitThrust3(p + dir * (0.5f * s), s, a, 0.1 * i);
    }
}

void SpawnHitThrust3_Id392(const D3DXVECTOR3& p, float s, float a) {
    const D3DXVECTOR3 d = ThrustDirection(a);
    thrust_rings(p, s, d, 0x64FF6446u, 0x64C86432u);
    EmitFlareSprayAt(p, 2 * s, 0);
    EmitFlareSprayAt(p, s, 0x00C83232u);
    thrust_burst<efEffect::CHitThrust3>("efEffect::CHitThrust3", p, d, 0.5f * s, 0);
    thrust_sounds({"ef704", "ef933", "ef061", "sb006"});
}

void SpawnHitThrust3_Cmd25(const D3DXVECTOR3& p, float s, float a) {
    const D3DXVECTOR3 back = -ThrustDirection(a);
    EmitThrustChipRing(p, s, back, "ice_01", 0xC86464C8u);
    EmitThrustChipBurst(p, s, "ice_01", 0xC86464C8u);
    // Passes the angle and not `back`, so the rings and the burst still face forward while the
    // chips fly backward. Its four sounds add to the three below.
    SpawnHitThrust3_Id198(p, s, a);
    thrust_sounds({"ef703", "ef095", "ef376"});
}

void SpawnLightningVolt_Id240(const D3DXVECTOR3& p, float s, float a) {
    SpawnRequest volt;
    volt.effect_id = 0;
    volt.position = p;
    volt.direction = a;
    volt.scale = 0.3f * s;
    volt.option = 0;
    // Works out at twice s: for s = 3 the volt has scale 0.9 and a value_a of 6.
    volt.value_a = 0.3f * s * 20.0f / 3.0f;
    volt.value_b = 0;
    EmitVoltBurst(volt, 1);  // registered: the effect table holds it
    SpawnHitThrust3_Id198(p, s, a);
}
