/*
 * Throws a charm from a start point to a target and, for two of the four kinds, sets off a larger
 * effect when it lands. Each derived constructor builds the charm through MakeCharm; each Update
 * then steps it and sets its position from the effect's own time, which also decides the end. The
 * charm belongs to the effect and is drawn by the shared Draw. The flashes, smoke and bolts of an
 * arrival are separate effects, made in one go and held back by negative start times, so they need
 * no later work here.
 */
#include "effect/classes/moriel_charms.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/classes/ailments.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/state_guards.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

constexpr float kSixPi = 18.849556f;  // three turns

// A flash of the arrivals: grows from nothing to (to, to) over its life
// with the envelope (in, out), the given depth test.
CBillboard* CharmFlash(CBillboard* b, float to, float in, float out, uint8_t depth_test) {
    // Passes null through, so the calls below can wrap a spawn that may fail without a test of
    // their own.
    if (!b) return nullptr;
    SizeTo(b, to, to, t_lerp);
    b->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &in, &out);
    b->depth_test = depth_test;
    return b;
}

}  // namespace

// ---- the shared charm

CMorielCharm::CMorielCharm(const D3DXVECTOR3* s, const D3DXVECTOR3* t, float size_, float rotation_)
    : CEffect(2, 1, 1, 0, kRegisterUnheld),
      start(s ? *s : D3DXVECTOR3(0, 0, 0)),
      target(t ? *t : D3DXVECTOR3(0, 0, 0)),
      size(size_),
      rotation(rotation_) {}

CMorielCharm::~CMorielCharm() = default;

// The total must cover the whole effect, not only the flight, because it is the charm's own life.
// If the gate refuses or memory runs out, charm stays empty; the updates then skip it but keep
// their time and still set off the arrival.
void CMorielCharm::MakeCharm(double total, bool flat, D3DCOLOR colour) {
    BillboardRecord record;
    const float whole[4] = {0, 0, 1, 1};
    MakeBillboardRecord(&record, start, D3DXVECTOR2(kCharmWidthRatio * size, size), rotation, colour, whole);
    if (flat) {
        if (!SpawnAllocationAllowed("CPrimitive")) return;
        // The flat kind is a world quad with its normal straight up, so it lies level instead of
        // turning to the viewer.
        charm.reset(new (std::nothrow) CPrimitive(record, total, 2, false, D3DXVECTOR3(0, 1, 0), false));
    } else {
        if (!SpawnAllocationAllowed("CBillboard")) return;
        charm.reset(new (std::nothrow) CBillboard(record, total, 2));
    }
    if (!charm) return;
    LoadEffectTexture(&charm->texture, "fuda", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
    const float fade_in = 0, fade_out = 0.95f;
    charm->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
}

// Time runs only while the group's bit is set in the mask; otherwise the step is 0 and the charm's
// tracks stand still.
double CMorielCharm::StepOf(double dt) const { return (pause_group & GetEffectPauseMask()) != 0 ? dt : 0.0; }

void CMorielCharm::StepCharm(double step) {
    if (!charm) return;
    // The charm is in no table, so its time is moved here. The updates set position and rotation
    // after this call, so their values are the ones that get drawn.
    charm->time += step;
    charm->Update(step);
}

bool CMorielCharm::Draw() {
    RenderStateGuard lighting(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The charm's position is already in world space; a world matrix left over from an earlier
    // draw would move it a second time.
    D3D_SetTransform(D3DTS_WORLD, &identity);
    if (charm) charm->DrawSingle();
    return true;
}

// ---- CMorielAttack

CMorielAttack::CMorielAttack(double T, const D3DXVECTOR3* s, const D3DXVECTOR3* t, float size_, float rotation_)
    : CMorielCharm(s, t, size_, rotation_), flight_time(T) {
    MakeCharm(T, true, 0xFFFFFFFFu);
}

bool CMorielAttack::Update(double dt) {
    const double T = flight_time;
    if (charm) {
        // A flight time of 0 or less counts as arrived, which avoids the division. Otherwise the
        // share is capped at 1, so a late frame cannot carry the charm past the target: T = 0.5
        // and time 0.7 give 1, not 1.4.
        const double p = T > 0 ? std::min(time / T, 1.0) : 1.0;
        StepCharm(StepOf(dt));
        charm->position = Along(p);
    }
    return time < T;
}

// ---- CMorielSexy

CMorielSexy::CMorielSexy(double T, const D3DXVECTOR3* s, const D3DXVECTOR3* t, float size_, float rotation_)
    : CMorielCharm(s, t, size_, rotation_), flight_time(T) {
    MakeCharm(T, false, 0xFFFFA0F0u);
}

bool CMorielSexy::Update(double dt) {
    const double T = flight_time;
    if (charm) {
        StepCharm(StepOf(dt));
        const double p = T > 0 ? std::min(time / T, 1.0) : 1.0;
        charm->position = Along(p);
        // Three whole turns end at the angle they began with, so going back to the plain rotation
        // on arrival shows no jump. Halfway, at p = 0.5, the charm has made one and a half turns.
        charm->rotation = time < T ? rotation + kSixPi * float(p) : rotation;
    }
    return time < T;
}

// ---- CMorielHold

CMorielHold::CMorielHold(double flight, double hold, const D3DXVECTOR3* s, const D3DXVECTOR3* t, float size_,
                         float rotation_)
    : CMorielCharm(s, t, size_, rotation_),
      total_time(flight + hold),
      flight_time(flight),
      hold_time(hold),
      flight_fraction(flight + hold > 0 ? float(flight / (flight + hold)) : 0.0f) {
    MakeCharm(total_time, false, 0xFFFFFFFFu);
}

bool CMorielHold::Update(double dt) {
    const double step = StepOf(dt);
    if (charm) {
        StepCharm(step);
        const double p = flight_time > 0 ? std::min(time / flight_time, 1.0) : 1.0;
        charm->position = Along(p);
        charm->rotation = time < flight_time ? rotation + kSixPi * float(p) : rotation;
    }
    // Takes the pause-aware step, not dt, so the mark is tested against time that has really run.
    // Bind spawns a full set of effects and must run only once, on arrival.
    if (ReachesMark(time, step, flight_time)) Bind();
    return time < total_time;
}

void CMorielHold::Bind() {
    const float s = size, d = 2 * s;
    const double H = hold_time;
    // The flashes start at once and last for the hold; ripples, smoke and the closing ring wait
    // for 80 % of it. A hold of 2 s gives D = 1.6.
    const double D = double(0.8f) * H;
    const D3DXVECTOR3& at = target;
    CharmFlash(AddScreenBillboard("circle_02", BillboardInit(at, 0, 0, 0x64FFFFFFu), H, 6), 4.8f * s, 0.5f, 0.9f, 0);
    CharmFlash(AddScreenBillboard("ball_05", BillboardInit(at, 0, 0, 0xF0C86432u), H, 5), 4 * s, 0.5f, 0.9f, 0);
    for (int i = 0; i < 3; ++i) {
        CBillboard* ripple = AddScreenBillboard("circle_11", BillboardInit(at, d, d, 0x28C86432u), 0.6, 5);
        if (!ripple) continue;
        SizeTo(ripple, 1.6f * d, 1.6f * d, t_lerp);
        AlphaFade(ripple, 0, 0.7f);
        DepthTestOff(ripple);
        // A negative time is a delay. With D = 1.6 the three ripples start at 1.6, 1.75 and 1.9 s
        // after the arrival.
        StartAt(ripple, -(D + 0.15 * i));
    }
    for (int i = 0; i < 60; ++i) {
        // u varies the size about d: 0.5 gives d itself. Odd and even puffs alternate between two
        // colours and follow each other by 0.01 s, so the last one starts 0.59 s after the first.
        const float u = Fraction24();
        const D3DCOLOR c = (i % 2) ? 0xA0C86432u : 0xA0969632u;
        if (CBillboard* puff = SpawnSmokePuff(0.6, &at, (0.8f + 0.40000004f * u) * d, c, nullptr, 0, 0, 1, 5.0f, 2))
            StartAt(puff, -(D + 0.01 * i));
    }
    burst_parts::NewSmokeRing(at, 0.015, 4 * s, 0xC8969632u, -D);
    if (auto* fail = burst_parts::NewGated<CBatFailItem>("efEffect::CBatFailItem", &at, 2 * s / 3, 0.8f,
                                                         D3DCOLOR(0xA0C86432u)))
        fail->time = -(D + 0.2);
    PlayEffectSound("ef075", 100, 0);
    // The sound delay is the same D as the smoke's, so both must change together.
    PlayEffectSound("ef064", 100, D);
    PlayEffectSound("ef098", 100, D);
}

// ---- CMorielGourai

CMorielGourai::CMorielGourai(double flight, double strike, const D3DXVECTOR3* s, const D3DXVECTOR3* t, float size_,
                             float rotation_)
    : CMorielCharm(s, t, size_, rotation_),
      total_time(flight + strike),
      flight_fraction(flight + strike > 0 ? float(flight / (flight + strike)) : 0.0f) {
    MakeCharm(total_time, true, 0xFFFFFFFFu);
}

D3DXVECTOR3 CMorielGourai::Head(double p) const {
    // p is a share of the whole time and f the part of it spent in flight. A flight of 1 s and a
    // strike of 3 s give f = 0.25, so p = 0.125 is halfway along the path. With f = 0, p starts at
    // the target and the division is not reached.
    const float f = flight_fraction;
    return p < f ? Along(p / f) : target;
}

bool CMorielGourai::Update(double dt) {
    const double T = total_time;
    const float f = flight_fraction;
    const double t = time;
    const double step = StepOf(dt);
    const double p = T > 0 ? std::min(t / T, 1.0) : 1.0;
    const bool arrived = p >= f;
    if (charm) {
        StepCharm(step);
        charm->position = Head(p);
        if (!arrived) {
            charm->rotation = rotation;
        } else {
            // A strike time of 0 leaves no time to spin: the charm has made its turns.
            const float g = f < 1 ? float((p - f) / (1 - f)) : 1.0f;
            // The cube makes the spin start slowly and speed up: halfway through the strike only
            // 0.375 of the three turns are done. At g = 1 the turns are whole, so the charm ends
            // at its first angle.
            charm->rotation = rotation + kSixPi * g * g * g;
        }
    }
    // The crackle, sampled on the grid over the previous frame's interval.
    const float o = size / 3 * (arrived ? 1 + 2 * float(p - f) : 1.0f);
    // After the arrival the crackle comes less often, but its reach o grows with the time since
    // landing: with f = 0.25 it is 2.5 times as large at the end.
    const double B = arrived ? 0.15 : 0.02;
    const int32_t n = GridTicks(B, t - step, step);
    for (int32_t k = 0; k < n; ++k) {
        // Each sample takes the head's place at its own moment, so in a long frame the bolts are
        // spread along the path instead of bunched at the current point. With t = 1.00, step 0.05
        // and B = 0.02, the first two samples are at 0.95 and 0.97.
        const double s = (t - step) + k * B;
        const D3DXVECTOR3 Q = Head(T > 0 ? std::min(s / T, 1.0) : 1.0);
        for (int i = 0; i < 3; ++i) {
            D3DXVECTOR3 d;
            RandomDirection(&d);
            // Each bolt runs 2 o from the head in a random direction; the first of the three is
            // twice as wide as the others.
            const D3DXVECTOR3 E = Q + d * (2 * o);
            const float amplitude = RandomFloat(1.8f, 2.2f) * o;
            const int32_t segments = RandomIntRange(4, 8);
            CreateLightningVolt(0.4, Q, (Q + E) * 0.5f, E, (i == 0 ? 1.0f : 0.5f) * o, true, amplitude, segments, 5);
        }
    }
    // f T is the flight time again and R the strike time: a flight of 1 s and a strike of 3 s put
    // the mark at 1.0, R at 3 and late at 2.7.
    if (ReachesMark(t, step, double(f) * T)) {
        const double R = (1 - double(f)) * T;
        const float sz = size;
        // The ground point takes x and z from the target but a fixed height of 0.1, whatever the
        // target's own height.
        const D3DXVECTOR3 G(target.x, 0.1f, target.z);
        CharmFlash(AddScreenBillboard("ball_02", BillboardInit(target, 0, 0, 0x64000000u), R, 2), 3.6f * sz, 0.8f, 0.9f,
                   0);
        CharmFlash(AddScreenBillboard("ball_05", BillboardInit(target, 0, 0, 0xF06464C8u), R, 5), 3 * sz, 0.8f, 0.9f,
                   0);
        // The ground flash lies flat, keeps the depth test and outlives the strike by a fifth of
        // R; the two flashes above ignore depth.
        CharmFlash(AddWorldQuad("ball_05", BillboardInit(G, 0, 0, 0xF06464C8u), double(1.2f) * R, 5, false,
                                D3DXVECTOR3(0, 1, 0), false),
                   6 * sz, 0.8f, 0.9f, 1);
        const double late = double(0.9f) * R;
        const float widths[3] = {1.2f * sz, 0.6f * sz, 0.6f * sz};
        for (const float w : widths) {
            // The leading :: picks the global bolt class, not the class of the same name in
            // efEffect. The three strikes share one delay, so they fall together with the ring,
            // the ball and the last three sounds.
            if (::CLightningVolt* strike = CreateLightningStrike(1.0, G, target.y, w, true, false, 5))
                strike->time = -late;
        }
        if (CBillboard* ring = SpawnGrowingRing("circle_11", double(0.7f), &G, 20.8f * sz, 0x646464C8u, 5))
            ring->time = -late;
        if (auto* ball = burst_parts::NewGated<CThunderBall>("CThunderBall", 1.1, G, 9.6f * sz, 1.2f, int32_t(1),
                                                             int32_t(1)))
            ball->time = -late;
        PlayEffectSound("ef104", 100, 0);
        PlayEffectSound("ef153", 100, 0.1 * late);
        for (const char* name : {"ef146b", "ef931", "ef930b"}) PlayEffectSound(name, 100, late);
    }
    return t < T;
}

}  // namespace efEffect
