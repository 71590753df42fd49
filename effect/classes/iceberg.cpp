/*
 * Plays the iceberg spell as a fixed timeline on one effect clock. The constructor loads and
 * places the mesh, and Update compares the clock with the marks below: frost climbs the iceberg
 * from the start, the ground breaks, light gathers at the top, rings and cracking sounds follow,
 * and the burst throws sparks and shards toward the camera while streaks rise. Single steps hang
 * on ReachesMark, while the continuous ones count ticks so that their density doesn't depend on
 * the frame rate. The mesh and the camera use are held until the destructor, which also starts a
 * field fade.
 */
#include "effect/classes/iceberg.h"

#include <algorithm>
#include <cmath>

#include "contracts/field.h"
#include "effect/billboard.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/screen_effects.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace iceberg_parts {

using namespace effect_steps;

// The alpha byte is 0, so this is meant to pass through WithAlpha; kIceFull is the same colour at
// alpha 255.
constexpr D3DCOLOR kIce = 0x6464C8u;           // red, green, blue of the ice light
constexpr D3DCOLOR kIceFull = 0xFF6464C8u;
constexpr D3DCOLOR kBlastFrom = 0xA0643296u;
constexpr D3DCOLOR kBurstFrom = 0xC8643296u;
constexpr D3DCOLOR kBurstTo = 0xC86464C8u;

// The frost falls until this time; the rising streaks run from the burst to kRiseEnd.
constexpr double kFrostEnd = 1.27;
// Times in seconds on the effect's clock. Some spans overlap: the rings run from 2.7 to 3.5 and
// the cracking from 2.9 to 3.7.
constexpr double kBreak = 0.5;
constexpr double kGather = 2.0;
constexpr double kRingsStart = 2.7;
constexpr double kRingsEnd = 3.5;
constexpr double kCrack = 2.9;
constexpr double kCrackEnd = 3.7;
constexpr double kBurst = 4.9;
constexpr double kRiseEnd = 5.5;
constexpr double kStill = 6.2;
constexpr int kSparkCount = 64;
constexpr int kShardCount = 64;

// The "ice_05" quadrants a shard may show.
constexpr float kShardQuadrants[3][4] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0.5f, 0.5f, 1, 1}};
constexpr float kWholeUv[4] = {0, 0, 1, 1};

// A point thrown out of the iceberg: (d.x r, |d.y r|, d.z r) turned by M, so
// it lies in the half-space that M turns "up" into.
D3DXVECTOR3 ThrownOffset(const D3DXMATRIX& m, const D3DXVECTOR3& d, float r) {
    // The absolute value is taken before the turn, so every piece starts in the upper half and the
    // matrix then swings that half as a whole: d.y = -0.6 with r = 10 gives a local height of 6.
    const D3DXVECTOR3 local(d.x * r, std::fabs(d.y * r), d.z * r);
    D3DXVECTOR3 out;
    // Transformed as a normal, so the result is a pure offset and the caller adds the position.
    D3DXVec3TransformNormal(&out, &local, &m);
    return out;
}

// A falling piece of frost: drifts down at `fall` units per second squared.
void FallDown(CBillboard* b, float fall) {
    const D3DXVECTOR3 v(0, -fall, 0);
    b->SetTrack(kTrackPosition, TrackRateVec3, t_pow2, &v.x);
}

CConcentrate* MakeCharge(const D3DXVECTOR3& at, float length, float width, D3DCOLOR colour) {
    return burst_parts::NewGated<CConcentrate>("efEffect::CConcentrate", 0.15, 0.005, &at, length, width, colour,
                                               uint8_t(0), int32_t(5));
}

}  // namespace iceberg_parts

// The scale sizes the mesh and, through x and y, the radius and height that place the pieces: a
// scale of 1 gives 70 and 60. The separate factor z sets the size of most pieces, so the two have
// to be chosen to match.
CIceberg::CIceberg(const D3DXVECTOR3* p, const D3DXVECTOR3* scale, float z)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*p),
      size_factor(z),
      radius(scale->x * 70),
      height(scale->y * 60) {
    // If loading leaves no mesh, the constructor still finishes and the first Update returns
    // false.
    mesh.Load("ice04", kPathKeyMeshEffect, false);
    CModel* model = mesh.mesh ? mesh.mesh->model() : nullptr;
    // Both alphas 1 and no curve: the whole mesh is written opaque.
    if (model) model->VisitMeshes(EffectMeshAlphaVisitor, &mesh);
    // Taken even when there is no model, and given back in the destructor.
    camera_use_.emplace();
    if (model) {
        D3DXMATRIX sized, placed, world;
        D3DXMatrixScaling(&sized, scale->x, scale->y, scale->z);
        D3DXMatrixTranslation(&placed, position.x, position.y, position.z);
        // Scale first, then translation. In the other order the position would be scaled too and
        // the iceberg would stand in the wrong place.
        D3DXMatrixMultiply(&world, &sized, &placed);
        model->SetWorldMatrix(world);
        model->SetAnimation(0, 0);
        // Comes after the world matrix and the animation are set, so the model is updated once
        // with both in place.
        contracts::field().UpdateModelAnimation(0, model);
    }
    PlayEffectSound("ef077b", 100, 0);
}

CIceberg::~CIceberg() {
    camera_use_.reset();
    // Runs however the effect ends, including when the mesh never loaded.
    SpawnFieldFade(1.0, 1.0f, 0.0);
    mesh.Release();
}

void CIceberg::BreakGround() {
    using namespace iceberg_parts;
    // With a size factor of 2 this is 60, and the flashes below grow from 24 x 0 to 24 x 96 and
    // from 0 x 24 to 96 x 24.
    const float S = 30 * size_factor;
    const D3DXVECTOR3& P = position;
    SpawnRingSprite("circle_11", 1.0, &P, 0.8f * S, kIceFull, 5);
    SpawnModelBlast(1.2, &P, 0.7f * S, kBlastFrom, kIceFull, nullptr, 1.0f);
    SpawnModelBlastFlat(1.2, &P, 1.6f * S, kBlastFrom, kIceFull, nullptr, 1.0f);
    // A cross of two flashes: one stretching up, one sideways.
    const D3DXVECTOR2 starts[2] = {{0.4f * S, 0}, {0, 0.4f * S}};
    const D3DXVECTOR2 ends[2] = {{0.4f * S, 1.6f * S}, {1.6f * S, 0.4f * S}};
    for (int k = 0; k < 2; ++k) {
        CBillboard* b = AddScreenBillboard(
            "cross_01",
            BillboardInit(P, starts[k].x, starts[k].y, kIceFull, effect_math::kPi / 4, D3DXVECTOR2(0, 0), kWholeUv),
            1.0, 5);
        if (!b) continue;
        DepthTestOff(b);
        AlphaFade(b, 0.1f, 0.8f);
        SizeTo(b, ends[k].x, ends[k].y, t_sqrt);
    }
    for (const char* name : {"ef933", "ef075", "ef805"}) PlayEffectSound(name, 100, 0);
}

void CIceberg::FallFrost(double t, double dt) {
    using namespace iceberg_parts;
    const float Z = size_factor;
    const D3DXVECTOR3& P = position;
    const int32_t n = CountPeriodicTicks(0.01, t, dt);
    for (int32_t i = 0; i < n; ++i) {
        // Where tick i falls within the frost's span, counted from the start of the frame, so the
        // pieces of one long frame are spread over its time rather than bunched at its end.
        const double J = (double(i) * 0.01 + t - dt) / kFrostEnd;
        // The cube makes the climb slow at first: halfway through, w is only 0.125. On the frame
        // that straddles the end it can pass 1 slightly.
        const float w = float(J * J * J);
        // Pieces and their scatter grow as the frost climbs, from 1 to about the size factor + 1.
        const float l = w * Z + 1;
        // The source climbs from 10 Z below the position at w = 0 to the full height at w = 1,
        // although each piece falls once it is made.
        const D3DXVECTOR3 level(P.x, P.y - 10 * Z + (height + 10 * Z) * w, P.z);
        {
            // A glint that shows fully or not at all, frame by frame.
            const double life = RandomDouble(1.0, 1.2);
            const float o = RandomFloat(0.5f, 1) * l;
            const float turn = RandomFloat(0, effect_math::kTwoPi);
            const uint32_t alpha = RandomUintRange(160, 240);
            D3DXVECTOR3 off;
            RandomInBall(&off, 10 * l);
            // Tied to the piece's own size, so larger pieces fall faster.
            const float fall = RandomFloat(4, 6) * o;
            if (CBillboard* b =
                    AddScreenBillboard("cross_00", BillboardInit(level + off, o, o, WithAlpha(kIce, alpha), turn), life, 5)) {
                FallDown(b, fall);
                const float fade_in = 0, fade_out = 1.0f;
                b->SetTrack(kTrackAlpha, TrackFadeEnvelope, EaseFlickerPass, &fade_in, &fade_out);
            }
        }
        for (int k = 0; k < 2; ++k) {
            const double life = RandomDouble(1.0, 1.2);
            // The second ball may be twice as large as the first, and it takes the ice colour
            // where the first is violet.
            const float s = RandomFloat(0.5f, 1.5f) * l * float(k + 1);
            const uint32_t alpha = RandomUintRange(160, 240);
            D3DXVECTOR3 off;
            RandomInBall(&off, 6 * l);
            const float fall = RandomFloat(4, 6) * s;
            const D3DCOLOR colour = WithAlpha(k == 0 ? 0x643296u : kIce, alpha);
            if (CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(level + off, s, s, colour), life, 5))
                FallDown(b, fall);
        }
    }
}

void CIceberg::GatherAtTop() {
    using namespace iceberg_parts;
    const float Z = size_factor, S = 30 * Z;
    // The same height at which FallFrost ends its climb.
    const D3DXVECTOR3 top = position + D3DXVECTOR3(0, height, 0);
    SpawnModelBlast(0.5, &top, 3.6f * S, kBlastFrom, kIceFull, nullptr, 1.0f);
    SpawnRingSprite("circle_11", 0.7, &top, 2 * S, kIceFull, 5);
    MakeCharge(top, 40 * Z, 0.3f, 0x786464C8u);
    for (const char* name : {"ef051", "ef093", "ef095"}) PlayEffectSound(name, 100, 0);
}

void CIceberg::Burst() {
    using namespace iceberg_parts;
    const float Z = size_factor;
    const D3DXVECTOR3& P = position;
    const D3DXVECTOR3 C = P + D3DXVECTOR3(0, 3 * Z, 0);
    // The three blasts share one place and differ in their clocks, 0, -0.05 and -0.10 s, so they
    // follow each other as a quick pulse.
    for (int k = 0; k < 3; ++k)
        if (CEffectModel* m = SpawnModelBlast(0.5, &C, 64 * Z, kBurstFrom, kBurstTo, nullptr, 0.3f))
            m->time = -0.05 * k;
    // Two charges on the same spot, one white and one in the ice colour, both at alpha 120.
    MakeCharge(C, 48 * Z, 0.2f, 0x78FFFFFFu);
    MakeCharge(C, 48 * Z, 0.2f, 0x786464C8u);

    // "Up" turned toward the camera: the pieces fly out on the camera's side.
    const D3DXVECTOR3 up(0, 1, 0);
    // Read once at the burst, so the pieces keep their paths if the camera turns afterwards.
    const D3DXVECTOR3 toward = -EffectView().view_direction;
    D3DXMATRIX M;
    MakeRotationBetween(&M, &up, &toward);

    for (int i = 0; i < kSparkCount; ++i) {
        const double life = RandomDouble(0.7, 1.1);
        const float s = RandomFloat(2, 4) * Z;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // Sparks travel 35 to 65 Z; the shards below go farther, 45.5 to 84.5 Z.
        const float r = RandomFloat(0.7f, 1.3f) * 50 * Z;
        const float peak = RandomFloat(0.7f, 0.9f);
        CBBAfter* spark = nullptr;
        if (SpawnAllocationAllowed("CBBAfter")) {
            // Starts at alpha 0; the flickering alpha track below brings it toward its peak of 0.7
            // to 0.9.
            spark = new (std::nothrow) CBBAfter(BillboardInit(P, s, s, WithAlpha(kIce, 0)), life, 5);
            if (spark) {
                spark->interval = 0.1;
                // The trail's lifetime is a third of the spark's: a spark of 0.9 s gets 0.3 s.
                spark->lifetime = life / 3;
            }
        }
        CBillboard* b = PlaceBillboard("cross_00", spark);
        // Covers a refused or failed allocation as well, since the spark may still be null when it
        // is handed to PlaceBillboard.
        if (!b) continue;
        PositionTo(b, P + ThrownOffset(M, d, r), t_sqrt);
        b->SetTrack(kTrackAlpha, TrackBlendFloat, EaseFlickerPass, &peak);
    }

    for (int i = 0; i < kShardCount; ++i) {
        const double life = RandomDouble(0.9, 1.4);
        const float s = RandomFloat(4, 8) * Z;
        const float turn = RandomFloat(0, effect_math::kTwoPi);
        const uint32_t alpha = RandomUintRange(160, 240);
        const bool quartered = RandomUint(2) != 0;
        // On a draw of 0 the shard uses "ice_04" with the last quadrant; otherwise it picks one of
        // the three at random from "ice_05". The texture name chosen below must agree with this
        // choice.
        const float* uv = quartered ? kShardQuadrants[RandomUint(3)] : kShardQuadrants[2];
        D3DXVECTOR3 d;
        RandomDirection(&d);
        const float r = RandomFloat(0.7f, 1.3f) * 65 * Z;
        const float spin = RandomFloat(-effect_math::kPi, effect_math::kPi);
        CBillboard* b = AddScreenBillboard(quartered ? "ice_05" : "ice_04",
                                           BillboardInit(P, s, s, WithAlpha(kIce, alpha), turn, D3DXVECTOR2(0, 0), uv),
                                           life, 5);
        if (!b) continue;
        PositionTo(b, P + ThrownOffset(M, d, r), t_sqrt);
        b->SetTrack(kTrackRotation, TrackRateFloat, t_lerp, &spin);
        AlphaFade(b, 0.1f, 0.8f);
    }

    for (const char* name : {"ef093", "ef095", "ef376"}) PlayEffectSound(name, 100, 0);
    PlayEffectSound("ef382", 95, 0);
    PlayEffectSound("ef806", 100, 0);
}

void CIceberg::RiseFrost(double t, double dt) {
    using namespace iceberg_parts;
    const int32_t n = CountPeriodicTicks(0.01, t, dt);
    for (int32_t i = 0; i < n; ++i) {
        // The first tick of the burst frame may lie before the burst: the
        // spread starts from nothing there rather than from a negative root.
        const double u = std::max((double(i) * 0.01 + t - kBurst - dt) / (kRiseEnd - kBurst), 0.0);
        // The square root widens the spread quickly and then more slowly: a quarter of the way
        // through, at 5.05 s, it already reaches half the radius.
        const float q = float(std::sqrt(u)) * radius;
        for (int k = 0; k < 2; ++k) {
            const double life = RandomDouble(0.7, 0.8);
            // Not scaled by the size factor, unlike the frost that falls earlier.
            const float p = RandomFloat(2, 4) * float(k + 1);
            const uint32_t alpha = RandomUintRange(160, 240);
            D3DXVECTOR3 off;
            RandomInBall(&off, q);
            const float rise = RandomFloat(2, 4) * p;
            CBillboard* b =
                AddScreenBillboard("ball_02", BillboardInit(position + off, 0.4f * p, p, WithAlpha(kIce, alpha)), life, 5);
            if (!b) continue;
            Drift(b, D3DXVECTOR3(0, rise, 0));
            // From 0.4 p x p to 0.1 p x 5 p: each ball thins and lengthens into a streak as it
            // drifts up.
            SizeTo(b, 0.1f * p, 5 * p, t_lerp);
            AlphaFade(b, 0.1f, 0.7f);
        }
    }
}

bool CIceberg::Update(double dt) {
    using namespace iceberg_parts;
    // Must stay first, because the still step near the end uses the mesh without checking it
    // again.
    if (!mesh.mesh) return false;
    const double t = time;
    const float S = 30 * size_factor;
    const D3DXVECTOR3 top = position + D3DXVECTOR3(0, height, 0);

    if (ReachesMark(t, dt, kBreak)) BreakGround();
    // Tests the start of the frame, so the frame that crosses 1.27 s still makes its frost.
    if (t - dt < kFrostEnd) FallFrost(t, dt);
    if (ReachesMark(t, dt, kGather)) GatherAtTop();
    if (ReachesMark(t, dt, kRingsStart)) SpawnRingSprite("circle_11", 0.7, &top, 1.5f * S, kIceFull, 5);
    if (t >= kRingsStart && t < kRingsEnd) {
        // About 16 rings over the 0.8 s, each at a random point of the disc at the top and each
        // with its own sound.
        for (int32_t n = CountPeriodicTicks(0.05, t, dt); n > 0; --n) {
            D3DXVECTOR3 off;
            RandomInDiskXZ(&off, radius);
            const D3DXVECTOR3 at = top + off;
            SpawnRingSprite("circle_11", 0.7, &at, RandomFloat(0.9f, 1.5f) * S, kIceFull, 5);
            PlayEffectSound("ef933", 100, 0);
        }
    }
    if (ReachesMark(t, dt, kCrack)) PlayEffectSound("ef806", 100, 0);
    if (t >= kCrack && t < kCrackEnd) {
        for (int32_t n = CountPeriodicTicks(0.05, t, dt); n > 0; --n) PlayEffectSound("ef005", 100, 0);
    }
    // Comes before RiseFrost, which begins on this same frame.
    if (ReachesMark(t, dt, kBurst)) Burst();
    if (t >= kBurst && t - dt < kRiseEnd) RiseFrost(t, dt);
    if (t >= kStill)
        if (CModel* model = mesh.mesh->model()) model->flags &= uint8_t(~CModel::kAnimate);
    return t < kLife;
}

}  // namespace efEffect
