/*
 * Flies one arrow or bolt along a curved path and draws it together with the parts it owns. The
 * constructor builds the mesh, glow and beam; after that Update does all the work: it plays sounds
 * and the hit burst at their marks, steps the beam, feeds it path points and leaves the placement
 * in the world matrix, which Draw uses. The beam is outside the effect table, so nothing but the
 * arrow advances, draws or deletes it. Progress along the path is time divided by flight time,
 * held at 1 after arrival.
 */
#include "effect/classes/arrows_bolts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/builders/impact_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/flight_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"
#include "media/d3d/state_guards.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

constexpr D3DCOLOR kArrowGlowColour = 0xff6464c8u;

// Makes a billboard outside any manager, so the caller must store or attach it. Null when the
// allocation is refused or fails, which the callers have to check.
CBillboard* NewArrowBillboard(const char* texture, const BillboardRecord& record, double life) {
    if (!SpawnAllocationAllowed("CBillboard")) return nullptr;
    auto* b = new (std::nothrow) CBillboard(record, life, 5);
    if (b) LoadEffectTexture(&b->texture, texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
    return b;
}

}  // namespace

CArrow::CArrow(double T, const D3DXVECTOR3* s, const D3DXVECTOR3* a, const D3DXVECTOR3* e, float sc, float bw,
               float ss, int32_t trail, int32_t hit, uint8_t is_bolt)
    : CEffect((bw > 0 || trail > 0) ? 5 : 0, 1, 1, 0, kRegisterUnheld),
      flight_time(T),
      start(*s),
      apex(*a),
      target(*e),
      scale(sc),
      beam_width(bw),
      spark_size(ss),
      bolt(is_bolt),
      trail_level(trail),
      hit_level(hit) {
    // Gives Draw a valid matrix even before the first Update has computed one.
    D3DXMatrixIdentity(&world);
    // A bolt gets neither mesh nor glow, whatever its trail level; both pointers stay null.
    if (!bolt) {
        LoadEffectModel(&mesh, "arrow01", "arrow", 0x220);
        if (trail_level > 0)
            glow = NewArrowBillboard("ball_02", BillboardInit(start, 1.5f * scale, 1.5f * scale, kArrowGlowColour), T);
    }
    if (beam_width > 0 && SpawnAllocationAllowed("CEffectBeam")) {
        beam = new (std::nothrow) CEffectBeam(0x96ffffffu, beam_width, 0.2, -20.0f, false, 5);
        if (beam) {
            // The flag is set before the beam leaves the table, because the beam has to outlive
            // that call: the arrow goes on using the pointer and deletes it in its destructor.
            beam->flags |= kEffectUnregisterOnly;
            UnregisterEffect(beam);
            beam->SetTexture(bolt ? "beam_00" : "beam_02");
            // The beam shows a strip a quarter of the texture wide: u from 0 to 0.25 for a bolt,
            // from 0.75 to 1 for an arrow.
            beam->u_left = bolt ? 0.0f : 0.75f;
            beam->u_right = beam->u_left + 0.25f;
            beam->depth_test = false;
            const D3DCOLOR colour = bolt ? kArrowGlowColour : 0xff969632u;
            // Two sprites are attached to the beam. Their life of 1.5 T is longer than the flight,
            // so they can still be fading after the arrow has arrived. The arrow keeps no pointers
            // to them and sees them only through the beam's list.
            for (const char* texture : {"shine_00", "ball_02"}) {
                CBillboard* b =
                    NewArrowBillboard(texture, BillboardInit(start, 4 * beam_width, 4 * beam_width, colour), 1.5 * T);
                if (!b) continue;
                b->depth_test = 0;
                AlphaFade(b, 0.1f, 0.8f);
                beam->AttachBillboard(b, -1);
            }
        }
    }
}

CArrow::~CArrow() {
    delete glow;
    delete beam;
    ReleaseModel(&mesh);
}

D3DXVECTOR3 CArrow::PathPoint(float p) const { return flight_parts::PathPoint(start, apex, target, p); }

D3DXVECTOR3 CArrow::FlightDirection(float p) const { return flight_parts::FlightDirection(start, apex, target, p); }

// The beam counts as active until it has finished and its list holds no billboard any more, so
// attached sprites may fade out after the strip itself is done. Null entries in the list are empty
// slots.
bool CArrow::BeamActive() const {
    if (!beam) return false;
    if (!beam->finished) return true;
    for (const CBillboard* b : beam->billboards)
        if (b) return true;
    return false;
}

// The levels add up: level 1 gives the flash, sparks, streaks and ring, level 2 adds light sparks,
// an explosion and a flat ring, level 3 a rotating hit. It bursts at the target and not at the
// current head. Bolts use blue where arrows use orange, except for the two rings, which share one
// colour.
void CArrow::HitBurst() const {
    const D3DXVECTOR3* at = &target;
    const float s = scale;
    SpawnHitFlash(at, 4 * s, bolt ? 0xdc3232c8u : 0xdcc85032u, 0);
    SpawnSparkBurst(at, 0.15f, 4.4f * s, bolt ? 0x8c6464c8u : 0x8cc86432u, 0.6, 8, 0);
    SpawnHitStreaks(at, 4.8f * s, bolt ? 0xf03232c8u : 0xf0c85032u, 0.8, 12, 0.5f, 0);
    SpawnRingPulse(at, 4 * s, 0x506464c8u, 0);
    PlayEffectSound("sb023", 100, 0);
    if (hit_level > 1) {
        SpawnLightSparks(at, 4 * s, bolt ? 0xc86464c8u : 0xc8c86432u, 24);
        MakeExplodeColoured(0.1, target + D3DXVECTOR3(0, s, 0), 2.5f * s, 0, 0, 0, bolt ? 0xdc3232c8u : 0xc8c85032u,
                            1, 1);
        SpawnFlatRing("circle_04", 0.6, at, 15 * s, 0xc86464c8u, 5);
        PlayEffectSound("ef060", 100, 0);
    }
    if (hit_level > 2) {
        if (bolt)
            CreateRotateHit(at, 7 * s, 135 / 255.0f, 205 / 255.0f, 235 / 255.0f, 200 / 255.0f, 0.3);
        else
            CreateRotateHit(at, 7 * s, 1.0f, 100 / 255.0f, 70 / 255.0f, 200 / 255.0f, 0.3);
        PlayEffectSound("ef803", 100, 0);
    }
}

void CArrow::Trail(const D3DXVECTOR3& head, const D3DXVECTOR3& direction) const {
    if (CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(head, 1.2f * scale, 1.2f * scale, 0xc86464c8u),
                                           0.7, 5)) {
        b->depth_test = 0;
        // Blending the size to zero makes the ball shrink away at the point where it was left, so
        // the row of balls tapers towards the tail.
        const D3DXVECTOR2 none(0, 0);
        b->SetTrack(kTrackSize, TrackBlendVec2, t_lerp, &none.x);
    }
    for (int i = 0; i < 2; ++i) {
        const double life = double(RandomFloat(0.8f, 1.0f));
        const float w = scale * RandomFloat(0.3f, 0.6f);
        CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(head, w, w, 0xc86464c8u), life, 5);
        if (!b) continue;
        b->depth_test = 0;
        D3DXVECTOR3 side;
        RandomInRingXZ(&side, 8 * scale, 4 * scale);
        // The crosses inherit some forward speed and scatter sideways. All speeds grow with the
        // scale but gravity does not, so the crosses of a small arrow drop more steeply.
        D3DXVECTOR3 velocity = direction * (6 * scale) + side;
        velocity.y += RandomFloat(-4, 4) * scale;
        const D3DXVECTOR3 gravity(0, -30, 0);
        b->SetTrack(kTrackPosition, TrackBallistic, t_lerp, &velocity.x, &gravity.x);
        const float zero = 0;
        b->SetTrack(kTrackAlpha, TrackBlendFloat, EaseFlickerPass, &zero);
    }
}

bool CArrow::Update(double dt) {
    const double t = time, T = flight_time;
    if (ReachesMark(t, dt, 0.01)) {
        // Without a trail the launch sound depends on the hit level; with one, each further trail
        // level adds sounds to those of the level below.
        if (trail_level < 1) {
            if (hit_level != 0) PlayEffectSound("ef044", 100, 0);
            PlayEffectSound("ef037", 100, 0);
        } else {
            PlayEffectSound("ef933", 100, 0);
            PlayEffectSound("ef037", 100, 0);
            if (trail_level > 1) {
                PlayEffectSound("ef044", 100, 0);
                PlayEffectSound("ef048", 100, 0);
            }
            if (trail_level > 2)
                for (const char* name : {"ef082", "ef703", "ef931"}) PlayEffectSound(name, 100, 0);
        }
    }
    // Must stay ahead of the returns below: a long frame can cross T and also end the beam or pass
    // T + 0.2, and the burst would then be lost. Any trail level suppresses it.
    if (trail_level == 0 && hit_level > 0 && ReachesMark(t, dt, T)) HitBurst();

    if (BeamActive()) {
        // The beam gets its clock from here, since it is not in the table. When it runs out during
        // this step the whole arrow ends.
        beam->time += dt;
        beam->Update(dt);
        if (!BeamActive()) return false;
    }
    // Ends the arrow 0.2 s after arrival even if the beam is still active.
    if (t >= T + 0.2) return false;

    if (beam) {
        const int32_t n = CountPeriodicTicks(0.03, t, dt);
        for (int32_t k = 0; k < n; ++k) {
            // Points are spaced 0.03 s apart from the start of the frame: with t = 0.1 and dt =
            // 0.1 there are three ticks, at 0, 0.03 and 0.06. This keeps the beam curved at low
            // frame rates. The head point set further down closes the gap to the present position.
            const double s = (t - dt) + 0.03 * k;
            const float p = float(std::min(s / T, 1.0));
            const D3DXVECTOR3 at = PathPoint(p);
            beam->AddPoint(at);
            // No sparks in the last 0.03 s of the flight, nor after arrival, when further points
            // all fall on the target.
            if (spark_size > 0 && T > s + 0.03) {
                const D3DXVECTOR3 dir = FlightDirection(p);
                const float r = bolt ? 50 / 255.0f : 200 / 255.0f, g = bolt ? 50 / 255.0f : 80 / 255.0f,
                            b = bolt ? 200 / 255.0f : 50 / 255.0f;
                for (int i = 0; i < 3; ++i) SpawnStreakSpark(&at, &dir, 2 * beam_width, spark_size, r, g, b, 200 / 255.0f);
                if (trail_level > 2) SpawnModelFlash(&at, &dir, spark_size, r, g, b, 0);
            }
        }
    }

    const float p = float(std::min(t / T, 1.0));
    const D3DXVECTOR3 head = PathPoint(p);
    if (beam) beam->SetHeadPoint(head);

    // Placement: lifted along the mesh axis, scaled, spun about the axis,
    // turned onto the flight direction, moved to the head.
    const D3DXVECTOR3 dir = FlightDirection(p);
    D3DXMATRIX lift, scaling, spin, place;
    // The lift shrinks from 3 to 0.6 mesh units as p goes from 0 to 1. It comes before the scaling
    // in the product, so at p = 0.5 and scale 2 it amounts to 1.8 x 2 = 3.6.
    D3DXMatrixTranslation(&lift, 0, (1 - 0.8f * p) * 3, 0);
    D3DXMatrixScaling(&scaling, scale, scale, scale);
    // A whole number of half turns over the flight, at about 32 turns a second: T = 0.5 gives 32
    // pi, which is 16 turns.
    D3DXMatrixRotationY(&spin, float(std::trunc(T * 64)) * kPi * p);
    const D3DXMATRIX turn = flight_parts::TurnYOnto(dir);
    D3DXMatrixTranslation(&place, head.x, head.y, head.z);
    // The product applies from left to right. Lift and spin have to come before the turn, while
    // the mesh axis is still y; after it they would act about the world axis.
    world = lift * scaling * spin * turn * place;

    // At most one set of trail particles per frame, however many ticks it crossed. They start at
    // the transformed mesh origin, which the lift puts ahead of the path point along the flight
    // direction.
    if (trail_level > 0 && CountPeriodicTicks(0.02, t, dt) != 0) {
        const D3DXVECTOR3 origin(0, 0, 0);
        D3DXVECTOR3 h;
        D3DXVec3TransformCoord(&h, &origin, &world);
        Trail(h, dir);
    }
    return true;
}

bool CArrow::Draw() {
    if (BeamActive()) beam->Draw();
    flight_parts::DrawAtPlacement(mesh, glow, world);
    return true;
}

}  // namespace efEffect
