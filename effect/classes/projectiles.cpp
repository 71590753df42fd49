/*
 * Flies thrown objects along a curved path and runs tracer bullets, beams and a falling pan. Parts
 * kept by pointer (mesh, sprite, trackers) are released in the destructors, while quads from the
 * Add functions get their tracks at once and are not kept. Update works from the effect's time,
 * which already includes dt, so t - dt is the start of the step, and periodic rings and trail
 * sparks are counted over that span without a stored remainder. Closing bursts are spawned just
 * before Update returns false. The rail gun and the laser share the beam record, its tracks and
 * the ring helpers.
 */
#include "effect/classes/projectiles.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/builders/impact_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/flight_parts.h"
#include "effect/classes/lightning_volt.h"
#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// The "throw" sheet is square, this many pixels a side.
constexpr float kThrowSheetPixels = 128.0f;
// The whole texture.
constexpr float kProjectileFullUv[4] = {0, 0, 1, 1};

// The index is the projectile type. The constructor takes the mesh branch when a name is set and
// otherwise divides by the cell's width, so a row without a mesh needs a cell whose right differs
// from its left.
const ProjectileShape kProjectileShapes[10] = {
    {"arrow01", 3.0f, {}, 0},
    {"arrow01", 3.0f, {}, 0},
    {"arrow01", 3.0f, {}, 0},
    {"kunai", 3.0f, {}, 0},
    {"syuriken", 0.0f, {}, 0},
    {"rock01", 2.5f, {}, 0},
    {nullptr, 0.0f, {4, 6, 28, 33}, 0.6f},
    {nullptr, 0.0f, {36, 4, 61, 37}, 0.8f},
    {nullptr, 0.0f, {3, 55, 54, 93}, 1.4f},
    {nullptr, 0.0f, {60, 44, 100, 95}, 0.8f},
};

// The rotation that turns the z axis onto the unit direction and the y axis
// onto the vertical made perpendicular to it (a shuriken spinning flat).
D3DXMATRIX ProjectileFlatOnto(const D3DXVECTOR3& direction) {
    const D3DXVECTOR3 up(0, 1, 0), z(0, 0, 1);
    D3DXVECTOR3 upright;
    MakePerpendicular(&upright, &direction, &up);
    D3DXMATRIX turn;
    MakeRotationBetweenEx(&turn, &z, &up, &direction, &upright);
    return turn;
}

// The ring pair of the rail gun and the laser: a flat "circle_02" growing
// across the axis and a widening cylinder band, both living 0.3 s.
void EmitBeamRings(const D3DXVECTOR3& position, float length, const D3DXVECTOR3& axis, uint8_t purple,
                   bool model_depth_test) {
    // Both parts scale from this one figure. For a length of 10 it is 8: the quad grows to 8.8
    // each way, and the band goes from 5.6 across and 32 high to 8 across and no height.
    const float f = 0.8f * length;
    D3DXVECTOR3 normal;
    D3DXVec3Normalize(&normal, &axis);
    if (CPrimitive* ring = AddWorldQuad("circle_02", BillboardInit(position, 0, 0, purple ? 0x78643296u : 0x78C86432u),
                                        0.3, 5, true, normal, false)) {
        DepthTestOff(ring);
        SizeTo(ring, 1.1f * f, 1.1f * f, t_sqrt2);
        AlphaFade(ring, 0, 0.7f);
    }
    // A random starting angle keeps successive bands from lining up; each then turns by a further
    // 9 degrees over its life.
    const float r = RandomFloatUpTo(kTwoPi);
    const D3DCOLOR colour = purple ? 0x64643296u : 0x64C86432u;
    CEffectModel* m = burst_parts::MakeMeshModel(
        ModelParams(position, D3DXVECTOR3(0.7f * f, 4 * f, 0.7f * f), r, colour, colour, 0, 0, 3, 1), 0.3, 5, 12, 1,
        1.5f, 1.0f, "effect09");
    if (!m) return;
    ModelScaleTo(m, D3DXVECTOR3(f, 0, f), t_lerp);
    ModelAngleTo(m, r + kPi / 20);
    ModelAlphaEnvelope(m, 0.2f, 0.6f, t_pow2);
    ModelAim(m, normal);
    m->depth_test = model_depth_test;
    m->cull_back = false;
}

// Ring pairs for each 0.05 s tick crossed while the time is below 90 % of the life.
void EmitBeamRingTicks(double t, double dt, double life, const D3DXVECTOR3& position, float length,
                       const D3DXVECTOR3& axis, uint8_t purple, bool model_depth_test) {
    // The test uses the start of the step, so a long step that begins before the limit and ends
    // after it still makes its early rings.
    const double last = 0.9 * life;
    if (!(t - dt < last)) return;
    const int32_t n = std::min(CountPeriodicTicks(0.05, t, dt), kSpawnCountCap);
    for (int32_t i = 0; i < n; ++i) {
        // Ring i is dated i * 0.05 s after the start of the step. With a life of 1 the limit is
        // 0.9: a step starting at 0.88 allows ring 0 at 0.88 but stops at ring 1, dated 0.93.
        if (double(i) * 0.05 + (t - dt) > last) break;
        EmitBeamRings(position, length, axis, purple, model_depth_test);
    }
}

// The beam quad's record: size (0, w), white, UV (0.75, 0)-(1, w / (4 l)).
BillboardRecord BeamRecord(const D3DXVECTOR3& position, float width, float length, float rotation, float pivot_y) {
    // The v extent is proportional to width, so one texture height covers 4 * length units
    // whatever the width is. Width 40 and length 10 give v = 1; width 20 gives 0.5.
    const float uv[4] = {0.75f, 0, 1, width / (4 * length)};
    return BillboardInit(position, 0, width, 0xFFFFFFFFu, rotation, D3DXVECTOR2(0, pivot_y), uv);
}

// The beam's size pulse to (l / 2, w) and its texture scrolling at -5 a second.
void BeamTracks(CBillboard* b, float width, float length) {
    const D3DXVECTOR2 to(length / 2, width);
    b->SetTrack(kTrackSize, TrackBlendVec2, EasePlateau05_90, &to.x);
    // Top and bottom v get the same rate, so the texture window slides without changing its
    // height.
    const float scroll[4] = {0, -5, 0, -5};
    b->SetTrack(kTrackRect, TrackRateVec4, t_lerp, scroll);
}

}  // namespace

const ProjectileShape* ProjectileShapeOf(int32_t type) {
    return type >= 0 && type < 10 ? &kProjectileShapes[type] : nullptr;
}

// ---- CProjectile

CProjectile::CProjectile(int32_t type_, double life_, const D3DXVECTOR3* s, const D3DXVECTOR3* m,
                         const D3DXVECTOR3* e, float size_)
    : CEffect(type_ == 1 ? 5 : 0, 1, 1, 0, kRegisterUnheld),
      type(type_),
      life(life_),
      start(*s),
      middle(*m),
      end(*e),
      size(size_) {
    // Set before the early return, because Draw passes this matrix on even for an unknown type or
    // before the first Update, and D3DXMATRIX's default constructor leaves it unset.
    D3DXMatrixIdentity(&world);
    const ProjectileShape* shape = ProjectileShapeOf(type);
    if (!shape) return;
    lift = shape->lift;
    if (shape->model) {
        LoadEffectModel(&model, shape->model, shape->model, 0x220);
        if (type == 1)
            sprite = NewOwnedBillboard("ball_02", BillboardInit(start, 1.5f * size, 1.5f * size, 0xFF6464C8u), life, 5);
        return;
    }
    const float* c = shape->cell;
    const float uv[4] = {c[0] / kThrowSheetPixels, c[1] / kThrowSheetPixels, c[2] / kThrowSheetPixels,
                         c[3] / kThrowSheetPixels};
    // The height follows from the cell's proportions so that the picture is not distorted. Type 6
    // at size 10 is 6 wide; its cell is 24 by 27 pixels, so the height is 6 * 27 / 24 = 6.75.
    const float w = shape->width * size;
    const float h = w * (c[3] - c[1]) / (c[2] - c[0]);
    sprite = NewOwnedBillboard(nullptr, BillboardInit(start, w, h, 0xFFFFFFFFu, 0, D3DXVECTOR2(0, 0.8f), uv), life, 0);
    if (sprite)
        LoadEffectImageTexture(&sprite->texture, "throw", 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE);
}

CProjectile::~CProjectile() {
    // The sprite is in no manager, so this is the one place that frees it; the mesh only gives
    // back the reference taken in the constructor.
    delete sprite;
    ReleaseModel(&model);
}

D3DXVECTOR3 CProjectile::PathPoint(float u) const { return flight_parts::PathPoint(start, middle, end, u); }

D3DXVECTOR3 CProjectile::FlightDirection(float u) const {
    return flight_parts::FlightDirection(start, middle, end, u);
}

// Update calls this for types 2 and 7 only, so the else branch is the burst of type 7. Both
// explosions are centred one size above the end point.
void CProjectile::Burst() const {
    const D3DXVECTOR3 at = end;
    const float s = size;
    if (type == 2) {
        SpawnLightSparks(&at, 4 * s, 0xC8C86432u, 24);
        MakeExplodeColoured(0.1, at + D3DXVECTOR3(0, s, 0), 2.5f * s, 0, 0, 0, 0xC8C86432u, 1, 1);
        SpawnFlatRing("circle_04", 0.6, &at, 15 * s, 0xC86464C8u, 5);
        PlayEffectSound("ef803", 100, 0);
    } else {
        const D3DXVECTOR3 raised = at + D3DXVECTOR3(0, s, 0);
        CreateExplodeDefault(0.8, &raised, 2 * s, 1.6f * s, 4.4f * s, 0, 1);
        PlayEffectSound("ef060", 100, 0);
        PlayEffectSound("ef061", 100, 0);
    }
}

void CProjectile::Trail(const D3DXVECTOR3& at, const D3DXVECTOR3& direction) const {
    if (CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(at, 1.2f * size, 1.2f * size, 0xC86464C8u), 0.7, 5)) {
        DepthTestOff(b);
        SizeTo(b, 0, 0, t_lerp);
    }
    for (int i = 0; i < 2; ++i) {
        const double spark_life = double(RandomFloat(0.8f, 1.0f));
        const float w = RandomFloat(0.3f, 0.6f) * size;
        CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(at, w, w, 0xC86464C8u), spark_life, 5);
        if (!b) continue;
        DepthTestOff(b);
        D3DXVECTOR3 side;
        RandomInRingXZ(&side, 4, 8);
        // The spark keeps part of the flight: 6 sizes a second forward plus 4 to 8 sideways. The
        // downward pull of 30 is not multiplied by size, so sparks of a small projectile drop
        // sooner in proportion to their spread.
        D3DXVECTOR3 velocity = direction * (6 * size) + side * size;
        velocity.y += RandomFloat(-4, 4) * size;
        Ballistic(b, velocity, D3DXVECTOR3(0, -30, 0));
        const float zero = 0;
        b->SetTrack(kTrackAlpha, TrackBlendFloat, EaseFlickerPass, &zero);
    }
}

bool CProjectile::Update(double dt) {
    const double t = time;
    if (ReachesMark(t, dt, 0.01)) {
        if (type == 1) PlayEffectSound("ef933", 100, 0);
        if (type == 2) PlayEffectSound("ef044", 100, 0);
        if (type == 1 || type == 2) PlayEffectSound("ef037", 100, 0);
    }
    // This must come before the linger test below. With a life of 0.5, types 2 and 7 burst and end
    // at 0.5, while the others stay at the end point until 0.7 because the progress is held at 1.
    if (t >= life && (type == 2 || type == 7)) {
        Burst();
        return false;
    }
    if (t >= life + 0.2) return false;

    // A life of 0 (or one that is not a number) puts the projectile at its end.
    const double progress = t / life;
    const float u = float(progress < 1 ? std::max(progress, 0.0) : 1.0);
    const D3DXVECTOR3 at = PathPoint(u);
    const D3DXVECTOR3 direction = FlightDirection(u);

    // Lifted along the model's axis, scaled, spun about that axis, turned
    // onto the flight, moved to the path point.
    const double turns = std::trunc(life * (type == 4 ? 16 : 64));
    D3DXMATRIX offset, scaling, spin, place;
    // The offset shrinks to a fifth over the flight, sliding the model back towards the path
    // point. A lift of 3 goes to 0.6 in model units; at size 2 that is 6 down to 1.2 in the world.
    D3DXMatrixTranslation(&offset, 0, lift * (1 - 0.8f * u), 0);
    D3DXMatrixScaling(&scaling, size, size, size);
    // The count is of half turns and is cut to a whole number, so the spin ends on a multiple of
    // pi. A life of 0.5 gives 8 half turns for type 4 and 32 for the others. A count that is not
    // finite becomes 0, which keeps the matrix usable.
    D3DXMatrixRotationY(&spin, float(std::isfinite(turns) ? turns : 0) * kPi * u);
    const D3DXMATRIX turn = type == 4 ? ProjectileFlatOnto(direction) : flight_parts::TurnYOnto(direction);
    D3DXMatrixTranslation(&place, at.x, at.y, at.z);
    // D3DX uses row vectors, so the leftmost matrix acts first. The offset has to precede the
    // scaling to grow with the size, and the move to the path point has to come last so that the
    // turn does not swing it.
    world = offset * scaling * spin * turn * place;

    if (type == 1) {
        // The trail starts at the model's own origin, which the lift has moved off the path point.
        // All ticks of one step share this spot, and their number is capped.
        const D3DXVECTOR3 origin(0, 0, 0);
        D3DXVECTOR3 w;
        D3DXVec3TransformCoord(&w, &origin, &world);
        for (int32_t n = std::min(CountPeriodicTicks(0.02, t, dt), kSpawnCountCap); n > 0; --n) Trail(w, direction);
    }
    return true;
}

bool CProjectile::Draw() {
    flight_parts::DrawAtPlacement(model, sprite, world);
    return true;
}

// ---- CMachineGun

CMachineGun::CMachineGun(double life_, const D3DXVECTOR3& position, float d, float w, float l, double start_time,
                         bool held)
    : CEffect(5, 1, 1, start_time, RegisterModeFor(held)), life(life_), direction(d) {
    tracker = NewOwnedBillboard(nullptr, BillboardInit(position, 0, w, 0xC8FFFFFFu, 0, D3DXVECTOR2(-d, 0),
                                                       kProjectileFullUv),
                                life, 5);
    // The tracker's stretch and the bullet's flight use the same life, length and linear curve, so
    // change them together or the rectangle will no longer keep pace with the bullet.
    if (tracker) SizeTo(tracker, l, w, t_lerp);
    if (CBillboard* bullet = AddScreenBillboard("ball_03", BillboardInit(position, w, w / 4, 0xC8C86432u), life, 5)) {
        PositionTo(bullet, position + D3DXVECTOR3(d * l, 0, 0), t_lerp);
        AlphaFade(bullet, 0.1f, 0.9f);
        DepthTestOff(bullet);
    }
    PlayEffectSound("ef044", 100, 0);
}

CMachineGun::~CMachineGun() { delete tracker; }

bool CMachineGun::Update(double dt) {
    // Without a tracker the effect ends at its first update; the bullet made in the constructor is
    // not held here and does not depend on it.
    if (!tracker) return false;
    if (time >= life) return false;
    return StepTracker(*this, tracker, dt);
}

void CMachineGun::AddScreenRect(std::vector<EffectRect>& rects) {
    if (!tracker) return;
    EffectRect r;
    tracker->GetScreenRect(&r);
    const float dy = 0.2f * (r.bottom - r.top);
    r.top += dy;
    r.bottom -= dy;
    const float middle = (r.left + r.right) / 2;
    if (direction < 0) r.left = middle;
    else r.right = middle;
    rects.push_back(r);
}

// ---- CRailgun

CRailgun::CRailgun(double life_, const D3DXVECTOR3& p, float b, float w, float l, uint8_t beam, uint8_t colour)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      life(life_),
      position(p),
      direction(b),
      width(w),
      length(l),
      beam_style(beam),
      colour_style(colour) {
    tracker = NewOwnedBillboard(nullptr, BillboardInit(p, w, 0, 0xFFFFFFFFu, 0, D3DXVECTOR2(b < 0 ? 1.0f : -1.0f, 0),
                                                       kProjectileFullUv),
                                life, 5);
    if (tracker) {
        // The names mislead: width runs along the beam and length sets its thickness. For width
        // 100 and length 20 the tracker swells to 100 by 7, on the same easing as the drawn quad,
        // so the rectangle thickens and thins with the picture.
        const D3DXVECTOR2 to(w, 0.35f * l);
        tracker->SetTrack(kTrackSize, TrackBlendVec2, EasePlateau05_90, &to.x);
    }
    // The beam quad is built with its long side along y, so a quarter turn lays it sideways,
    // towards the side given by the sign.
    const float rotation = b < 0 ? kPi / 2 : -kPi / 2;
    if (CBillboard* ray = AddScreenBillboard(beam ? "beam_00" : "beam_02", BeamRecord(p, w, l, rotation, -1), life, 5)) {
        DepthTestOff(ray);
        BeamTracks(ray, w, l);
    }
}

CRailgun::~CRailgun() { delete tracker; }

bool CRailgun::Update(double dt) {
    if (!tracker) return false;
    if (!StepTracker(*this, tracker, dt)) return false;
    // Reached only while the tracker is alive. The ring helper normalises the axis, so a direction
    // of 1 gives rings tilted by 45 degrees.
    EmitBeamRingTicks(time, dt, life, position, length, D3DXVECTOR3(direction, 1, 0), colour_style, false);
    return true;
}

void CRailgun::AddScreenRect(std::vector<EffectRect>& rects) { AddTallTrackerRect(tracker, rects); }

// ---- CLaser

CLaser::CLaser(double life_, const D3DXVECTOR3& p, float a, float w, float l, uint8_t style_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      life(life_),
      position(p),
      axis(Sin(a), 0, Cos(a)),
      width(w),
      length(l),
      style(style_) {
    // The quad is not kept, so unlike the rail gun this effect has no tracker, no screen rectangle
    // and nothing to free.
    if (CPrimitive* ray = AddWorldQuad(style ? "beam_00" : "beam_02", BeamRecord(p, w, l, 0, 1), life, 5, true, axis,
                                       true))
        BeamTracks(ray, w, l);
}

bool CLaser::Update(double dt) {
    // Rings come before the end test, so a last step that began before 90 % of the life still
    // makes the pairs due in it.
    EmitBeamRingTicks(time, dt, life, position, length, axis, style, true);
    return time < life;
}

// ---- CMorningShot

CMorningShot::CMorningShot(const D3DXVECTOR3* t, float s) : CEffect(16, 1, 1, 0, kRegisterUnheld), target(*t), size(s) {
    // The pan's fall lasts exactly life, the same mark at which Update starts the impact. The
    // closing time there is a fixed 0.62, so life has to stay below it.
    if (CBillboard* pan =
            AddScreenBillboard("frypan", BillboardInit(target + D3DXVECTOR3(0, 40, 0), s, s, 0xFFFFFFFFu), life, 0))
        PositionTo(pan, target, t_lerp);
}

void CMorningShot::ImpactBurst() const {
    const float c = 5 * size;
    SpawnImpactSparks(&target, c, 0xC8C86432u, 16);
    SpawnImpactRings(&target, c, 0xF0C83232u, 2, 1.4f, 0);
    SpawnHitStreaks(&target, 1.2f * c, 0xF0C83232u, 0.8, 12, 1, 0);
}

bool CMorningShot::Update(double dt) {
    const double t = time;
    if (ReachesMark(t, dt, life)) {
        const float c = 5 * size;
        // A negative start time holds a ring back, so the rings open one after another: at 0, 0.05
        // and 0.10 s. For size 2, c is 10 and these grow to 22.
        for (double delay : {0.0, 0.05, 0.10})
            if (CBillboard* b = SpawnGrowingRing("circle_11", 0.4, &target, 2.2f * c, 0x50644BC8u, 5)) StartAt(b, -delay);
        for (double delay : {0.0, 0.08})
            if (CBillboard* b = SpawnGrowingRing("circle_04", 0.4, &target, 2.6f * c, 0x50FFFFFFu, 5)) StartAt(b, -delay);
        ImpactBurst();
        for (const char* name : {"sb005", "sb001", "sb000", "sb006", "ef909", "ef044", "ef703"})
            PlayEffectSound(name, 100, 0);
    }
    // Tested separately from the first mark, so one long step that crosses both times spawns both
    // bursts before ending.
    if (t >= 0.62) {
        ImpactBurst();
        return false;
    }
    return true;
}

}  // namespace efEffect
