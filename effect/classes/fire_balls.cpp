#include "effect/classes/fire_balls.h"

#include <algorithm>
#include <new>

#include "effect/billboard.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/ground_fire.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

// The arc of a thrown ball: to `end` through an apex raised by `apex`, the
// position track running on past the duration while the point is above ground.
void FireShotArc(CBillboard* b, const D3DXVECTOR3& end, float apex) {
    const D3DXVECTOR3 raise(0, apex, 0);
    b->SetTrack(kTrackPosition, TrackArc, t_lerp, &end.x, &raise.x);
    b->persistence |= TrackBit(kTrackPosition);
}

}  // namespace

CFireShoot::CFireShoot(const D3DXVECTOR3* p, float a, float s, D3DCOLOR c, float distance, float flight, float apex,
                       uint8_t flames, double delay)
    : CEffect(5, 1, 1, delay, kRegisterUnheld), size(s), colour(c) {
    if (distance == 0) distance = 20;
    if (flight == 0) flight = 1.0f;
    flight_time = flight;
    start = *p;
    start.z -= 1;
    const float theta = (a - 1) * effect_math::kPi / 2;
    end = start + D3DXVECTOR3(effect_math::Cos(theta), effect_math::Sin(theta), 0) * (distance * flight);
    if (apex > 0) end.y = 0;

    if (SpawnAllocationAllowed("CBillboard"))
        ball = new (std::nothrow) CBillboard(BillboardInit(start, size, size, 0xC8C85032u), flight_time, 5);
    if (ball) FireShotArc(ball, end, apex);

    CBBAfter* trail = nullptr;
    if (SpawnAllocationAllowed("CBBAfter"))
        trail = new (std::nothrow) CBBAfter(BillboardInit(start, size, size, colour), flight_time, 5);
    if (CBillboard* b = PlaceBillboard("smoke", trail)) {
        trail->interval = 0.033;
        trail->lifetime = 0.3;
        SizeTo(b, 0, 0, t_lerp);
        AlphaFade(b, 0.1f, 1.0f);
        FireShotArc(b, end, apex);  // the depth test stays on
    }
    PlayEffectSound("ef064", 100, 0);
    PlayEffectSound("ef063", 100, 0);

    if (flames) {
        for (const float side : {a, -a}) {
            if (!SpawnAllocationAllowed("efEffect::CGroundFlame")) continue;
            auto* row = new (std::nothrow) CGroundFlame(&end, side, 0.5f * size, 0xC8643296u, 3, 0, 0, true);
            if (!row) continue;
            row->time = -std::max(flight_time - 0.1, 0.0);
            children.push_back(row);
        }
    }
}

CFireShoot::~CFireShoot() {
    delete ball;
    for (CEffect* c : children) delete c;
    children.clear();
}

void CFireShoot::AddScreenRect(std::vector<EffectRect>& rects) {
    if (!ball) return;
    EffectRect r;
    rects.push_back(*ball->GetScreenRect(&r));
}

bool CFireShoot::Update(double dt) {
    if (!ball) return false;
    const double t = time;
    const double step = (pause_group & GetEffectPauseMask()) ? dt : 0.0;
    for (auto it = children.begin(); it != children.end();) {
        CEffect* c = *it;
        c->time += step;
        if (c->time >= 0 && !c->Update(step)) {
            delete c;
            it = children.erase(it);
        } else {
            ++it;
        }
    }
    if (t >= flight_time) return !children.empty();
    ball->time += step;
    if (!ball->Update(step)) return !children.empty();
    for (int32_t n = CountPeriodicTicks(0.025, t, step); n > 0; --n) {
        const float u = effect_steps::Fraction24();
        SpawnFirePuff(0.4, &ball->position, size * (0.7f + (0.8f - 0.7f) * u), colour, nullptr);
    }
    return true;
}

}  // namespace efEffect
