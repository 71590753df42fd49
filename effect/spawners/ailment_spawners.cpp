/*
 * Composes poison, blindness, failed-item and drain effects from shared builders and starts the
 * sounds that go with them. The helpers Poison, FailedItem and ThreeOrbs fix the proportions and
 * leave colours or style to the public functions. Several public functions call another and add to
 * it, so a change to SpawnBatPoison_Id29 also reaches Id30, Id32, Id33, Id92 and Id402, its sounds
 * included. Later starts are written in two ways: sounds and orbs take a positive delay, while
 * StartAt takes a negative start time.
 */
#include "effect/spawners/ailment_spawners.h"

#include <new>

#include "effect/builders/composite_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/splash_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/classes/ailments.h"
#include "effect/classes/burst_parts.h"
#include "effect/effect_math.h"
#include "effect/effect_sound.h"
#include "effect/spawners/composed_hit_spawners.h"
#include "effect/spawners/spin_combo_spawners.h"

namespace ailment_spawn {

// One poison cloud: radius a third of the scale, height factor 0.6, kind 5.
void Poison(const D3DXVECTOR3& p, float s, D3DCOLOR bubble, D3DCOLOR cloud) {
    burst_parts::NewGated<efEffect::CBatPoison>("efEffect::CBatPoison", &p, s / 3.0f, 0.6f, bubble, cloud, 5);
}

// A failed item: radius a third of the scale, height 0.8, its two colours
// and particle kind 5.
void FailedItem(const D3DXVECTOR3& p, float s, D3DCOLOR colour, D3DCOLOR second) {
    auto* item = burst_parts::NewGated<efEffect::CBatFailItem>("efEffect::CBatFailItem", &p, s / 3.0f, 0.8f, colour);
    // Creation can yield null, and the two fields below are set on the finished object, so this
    // test must come before them.
    if (!item) return;
    item->second_colour = second;
    item->particle_kind = 5;
}

// Three orbs from p to q, 0.1 s apart, each announced by "ef048"; then "ef104".
void ThreeOrbs(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s, uint8_t style) {
    for (int i = 0; i < 3; ++i) {
        // The orb and its sound use the same 0.1 x i and must be changed together: they start at
        // 0, 0.1 and 0.2 s.
        MakeDrainOrb(p, q, 0.3f * s, style, 1.0, 0.1 * i);
        PlayEffectSound("ef048", 100, 0.1 * i);
    }
    SpawnSounds({"ef104"});
}

}  // namespace ailment_spawn

using namespace ailment_spawn;

// ---- poison

void SpawnBatPoison_Id29(const D3DXVECTOR3& p, float s) {
    // Both colours are the same green; only the alpha differs, 0xA0 for the bubbles and 0x78 for
    // the cloud.
    Poison(p, s, 0xA032C832u, 0x7832C832u);
    SpawnSounds({"ef072", "ef807z"});
}

void SpawnBatPoison_Id34(const D3DXVECTOR3& p, float s) {
    Poison(p, s, 0xA0C86496u, 0x78C86496u);
    SpawnSounds({"ef072", "ef098"});
}

void SpawnBatPoison_Id30(const D3DXVECTOR3& p, float s) {
    // Brings its own two sounds along, so three are played in all.
    SpawnBatPoison_Id29(p, s);
    EmitRisingSparkDisc(p, 0.6f * s, 0x7832C832u, 0);
    SpawnSounds({"ef098"});
}

void SpawnSmoke_Id32(const D3DXVECTOR3& p, float s) {
    // From here on t replaces the scale. A scale of 5 stays 5, 10 becomes 8 and 0 becomes 2, so
    // small units still get a visible cloud and large ones are held back.
    const float t = 0.6f * s + 2.0f;
    SpawnBatPoison_Id29(p, t);
    EmitRisingSparkDisc(p, 0.6f * t, 0x7832C832u, 0);
    SpawnSounds({"ef098"});
    // The ring sits a quarter of t above the position, 1.25 units for t = 5.
    burst_parts::NewSmokeRing(p + D3DXVECTOR3(0, 0.25f * t, 0), 0.015, t, 0xA032C832u, -0.4);
    SpawnSounds({"ef098"});
}

void SpawnSmoke_Id33(const D3DXVECTOR3& p, float s) { SpawnSmoke_Id32(p, s); }

void SpawnSmoke_Id402(const D3DXVECTOR3& p, float s) {
    // One value serves as both the height above the position and the size of the burst: 7 for a
    // scale of 5.
    const float d = 1.4f * s;
    EmitTripleSlashHit(p + D3DXVECTOR3(0, d, 0), d, 1.25f * effect_math::kPi, 0x8C64FA14u, 0xC864FA14u, 0x8C32C832u,
                       0xF0145014u);
    SpawnSmoke_Id32(p, s);
}

void SpawnSmoke_Id31(const D3DXVECTOR3& p, float s) {
    EmitBubbleCloud(p, s, 0xA032C832u, 60);
    SpawnSounds({"ef072", "ef807z", "ef098", "ef077b"});
}

void SpawnSmoke_Id370(const D3DXVECTOR3& p, float s) {
    EmitBubbleCloud(p, s, 0xA0C86496u, 60);
    SpawnSounds({"ef072", "ef098", "ef077b"});
}

void SpawnBatPoison_Id92(const D3DXVECTOR3& p, const D3DXVECTOR3& target, float s) {
    // Poison divides its scale by 3, so passing 3 x s gives a cloud of radius s.
    SpawnBatPoison_Id29(p, 3.0f * s);
    EmitDrainOrbs(p, target, s, 0);
}

void SpawnBatPoison_Id404(const D3DXVECTOR3& p, float s) {
    // The 1.3 is repeated below: the ring starts at -1.3, the circles from there on, and the
    // second group of sounds is delayed by 1.3. These values have to move together.
    EmitPoisonSpiral(1.3, p, s, 6.0f * s, 2.0f * effect_math::kTwoPi);
    if (CBillboard* ring = EmitGrowBillboard("circle_04", 0.4, p, 4.0f * s, 0xA0F0F0F0u, 6)) StartAt(ring, -1.3);
    for (int i = 0; i < 6; ++i) {
        // The starts run from -1.3 to -1.8. Both circles of a step use the same one, so the two
        // colours open as a pair.
        const double start = -(1.3 + 0.1 * i);
        if (CBillboard* b = EmitGrowBillboard("circle_11", 0.6, p, 3.0f * s, 0xA0C8C8C8u, 6)) StartAt(b, start);
        if (CBillboard* b = EmitGrowBillboard("circle_11", 0.6, p, 3.0f * s, 0xA0643296u, 2)) StartAt(b, start);
    }
    SpawnSounds({"ef077c"});
    SpawnSounds({"ef807z", "ef063", "ef064", "ef098", "ef103"}, 1.3);
}

void SpawnBatPoison_Id94(const D3DXVECTOR3& p, float s) {
    // The shorter form of the spiral above: 0.9 s and one turn in place of two, with just the
    // closing sound held back to its end.
    EmitPoisonSpiral(0.9, p, s, 4.0f * s, effect_math::kTwoPi);
    SpawnSounds({"ef077c", "ef807z", "ef063", "ef064", "ef098"});
    SpawnSounds({"ef103"}, 0.9);
}

// ---- blindness and failed items

void SpawnBatBlind(const D3DXVECTOR3& p, float s) {
    burst_parts::NewGated<efEffect::CBatBlind>("efEffect::CBatBlind", &p, s, 0xA0C86432u);
    SpawnSounds({"ef072", "ef103", "ef098", "ef077b"});
}

// This and the next function differ in colour alone; size and particle kind come from FailedItem.
void SpawnBatFailItem_Id371(const D3DXVECTOR3& p, float s) { FailedItem(p, s, 0xA0C86432u, 0x78C86432u); }

void SpawnBatFailItem_Id37(const D3DXVECTOR3& p, float s) { FailedItem(p, s, 0xA0B4B4B4u, 0x78B4B4B4u); }

// ---- drains

void SpawnDrain_Id72(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) { ThreeOrbs(p, q, s, 0); }

void SpawnDrain_Cmd108(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) { SpawnDrain_Id72(p, q, s); }

void SpawnDrain_Id322(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) { ThreeOrbs(p, q, s, 1); }

void SpawnDrain_Id162(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    // A value_a of 3, a value_b of 2 and a direction of -1 put the source at p + (-3, 2, 0).
    const D3DXVECTOR3 source = p + D3DXVECTOR3(r.value_a * r.direction, r.value_b, 0);
    for (int i = 0; i < 6; ++i) {
        // The source comes first and p second, so the orbs fly into the request's position. They
        // are half the size of those in ThreeOrbs, and the last starts at 0.5 s.
        MakeDrainOrb(source, p, 0.15f * r.scale, 0, 2.0, 0.1 * i);
        PlayEffectSound("ef048", 100, 0.1 * i);
    }
    SpawnSounds({"ef098", "ef103"});
}

void SpawnDrain_Id81(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) { EmitDrainOrbs(p, q, s, 0); }

void SpawnDrain_Id82(const D3DXVECTOR3& p, const D3DXVECTOR3& q, float s) { EmitDrainOrbsPurple(p, q, s, 0); }

void SpawnDrain_Id406(double t, const D3DXVECTOR3& p, const D3DXVECTOR3& target) {
    // The same t is the strike's flight time and the orbs' delay, which is what makes the orbs
    // wait for the arrival. The two positions are swapped in the second call to send them back.
    EmitWindStrike(t, p, target, 0);
    EmitDrainOrbsPurple(target, p, 1.0f, t);
}
