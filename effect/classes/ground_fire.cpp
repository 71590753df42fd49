/*
 * Puts fire and smoke on the ground by spawning short-lived puffs, wind rings and sounds on fixed
 * time grids. Each Update reads the effect's time without advancing it, so the time must already
 * include the current step. A lone fire emits until its stop flag is set, and the two spawn
 * functions run it ahead before handing it over. The row of flames owns just its marker
 * billboards, which supply its screen rectangles; each flame it starts is a separate effect that
 * emits puffs on its own clock.
 */
#include "effect/classes/ground_fire.h"

#include <new>

#include "effect/billboard.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/uppers.h"
#include "effect/effect_builders.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

// ---- CGroundFire

CGroundFire::CGroundFire(const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, bool fire)
    : CEffect(5, 1, 1, 0, kRegisterHeld), position(*p), size(s), rise(r), colour(c), fire_variant(fire ? 1 : 0) {}

bool CGroundFire::Update(double dt) {
    const double t = time;
    for (int32_t n = CountPeriodicTicks(0.06, t, dt); n > 0; --n) {
        if (fire_variant)
            SpawnRisingFlame(0.6, &position, size, rise, colour, pre_age);
        else
            SpawnRisingFlameKind2(3.0, &position, size, rise, colour, pre_age);
    }
    // The flag is tested after the spawning, so an update that finds it set still emits its due
    // puffs.
    return !stop;
}

// The stored colour stays as built, and nothing here clears the flag again, so a fire that was put
// out cannot be relit.
void CGroundFire::SetColor(uint32_t argb) {
    if ((argb >> 24) == 0) stop = 1;
}

void CGroundFire::SetAlpha(int32_t level) {
    if (level == 0) stop = 1;
}

void CGroundFire::PreWarm(int32_t steps, float p) {
    for (int32_t i = 0; i < steps; ++i) {
        // Update counts ticks from the time, so it is advanced first. With p = 0.6 and 36 steps,
        // the first step's pre-age is 0.6 and the last one's is 0.6 - 35/60, about 0.017.
        time += 1.0 / 60;
        pre_age = p - float(i) / 60;
        Update(1.0 / 60);
    }
    pre_age = 0;
}

// ---- CFlame

CFlame::CFlame(double life, double puff_life, double interval, const D3DXVECTOR3& p, float s, float r, D3DCOLOR c)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      lifetime(life),
      puff_lifetime(puff_life),
      puff_interval(interval),
      position(p),
      puff_size(s),
      puff_rise(r),
      colour(c) {}

bool CFlame::Update(double dt) {
    const double t = time;
    for (int32_t n = CountPeriodicTicks(0.03, t, dt); n > 0; --n)
        SpawnFlamePuff(puff_lifetime, &position, puff_size, puff_rise, colour);
    return t < lifetime;
}

// ---- CGroundFlame

CGroundFlame::CGroundFlame(const D3DXVECTOR3* o, float st, float s, D3DCOLOR c, uint32_t count, int32_t up,
                           double delay, bool held)
    : CEffect(5, 1, 1, delay, RegisterModeFor(held)),
      origin(*o),
      step(st),
      size(s),
      colour(c),
      flame_count(count),
      upper(up) {}

CGroundFlame::~CGroundFlame() {
    for (CBillboard* m : markers) delete m;
    markers.clear();
    resources.ReleaseAll();
}

double CGroundFlame::EndTime() const {
    // The count is unsigned, so 0 - 1 would wrap to a huge number. Five flames give 4 x 0.1 + 0.8
    // = 1.2 s.
    if (flame_count == 0) return 0;
    return double(flame_count - 1) * flame_interval + flame_lifetime;
}

void CGroundFlame::AddScreenRect(std::vector<EffectRect>& rects) {
    for (CBillboard* m : markers) {
        if (!m) continue;
        EffectRect r;
        rects.push_back(*m->GetScreenRect(&r));
    }
}

bool CGroundFlame::Update(double dt) {
    const double t = time;
    // While the pause mask lacks this group's bit, the step is 0, so the markers stand still.
    const double step_dt = (pause_group & GetEffectPauseMask()) ? dt : 0.0;
    // Existing markers are stepped before new ones are made, because a new marker's start time
    // already covers this step. Ended ones leave a null entry, which every loop over the list must
    // skip.
    for (CBillboard*& m : markers) {
        if (!m) continue;
        m->time += step_dt;
        if (!m->Update(step_dt)) {
            delete m;
            m = nullptr;
        }
    }
    if (flames_made < flame_count) {
        // The second condition stops a long step from making more flames than the row has left.
        for (int32_t n = CountPeriodicTicks(flame_interval, t, step_dt); n > 0 && flames_made < flame_count; --n) {
            const uint32_t d = flames_made;
            const D3DXVECTOR3 p(origin.x + size * step * 1.5f * float(d), origin.y + 0.3f, origin.z);

            const float uv[4] = {0, 0, 1, 1};
            CBillboard* marker = nullptr;
            if (SpawnAllocationAllowed("CBillboard"))
                marker = new (std::nothrow)
                    CBillboard(BillboardInit(p, size, 0, 0xFFFFFFFFu, 0, D3DXVECTOR2(0, 1), uv), flame_lifetime, 5);
            if (marker) {
                const float m = upper ? 1.2f : 1.0f;
                const D3DXVECTOR2 to(m * size, m * 1.5f * size);
                marker->SetTrack(kTrackSize, TrackBlendVec2, EaseSqrtIn25, &to.x);
                // The marker starts at the age its place on the grid demands: flame 2 made at t =
                // 0.25 starts at 0.05 s.
                marker->time = t - flame_interval * d;
                markers.push_back(marker);
            }

            // Puffs are emitted for 0.4 s and live 0.4 s, so the flame fades out at about 0.8 s,
            // together with its marker.
            if (SpawnAllocationAllowed("efEffect::CFlame"))
                new (std::nothrow) CFlame(flame_lifetime / 2, 0.4, 0.03, p, 1.5f * size, 3 * size, colour);
            PlayEffectSound("ef064", 100, 0);
            for (int i = 0; i < 2; ++i) {
                // One random width, 2.24 to 3.36 times the size, is shared by both rings of a
                // pair, which keeps the inner ring in proportion to the outer.
                const float w = RandomFloat(0.8f, 1.2f) * 2.8f * size;
                SpawnWindRing(0.8, &p, 0.4f * w, w, colour, 5);
                SpawnWindRing(0.8, &p, 0.2f * w, 0.7f * w, colour, 5);
            }
            if (upper) {
                // Built in place, silent (sound flag 0), kind 5, height factor 1.
                burst_parts::NewGated<CUpper>("efEffect::CUpper", &p, 1.2f * size, D3DCOLOR(0xC8C85032u), 1.0f,
                                              uint8_t(0), int32_t(5));
            }
            // Counted even when an allocation gave nothing, so the row still moves on and ends on
            // time.
            ++flames_made;
            if (flames_made == flame_count && upper) PlayEffectSound("ef063", 100, 0);
        }
    }
    return t < EndTime();
}

}  // namespace efEffect

namespace {

std::unique_ptr<efEffect::CGroundFire> MakeWarmGroundFire(const D3DXVECTOR3& p, float rise, D3DCOLOR c, bool fire,
                                                          float size, int32_t steps, float pre_age) {
    if (!SpawnAllocationAllowed("efEffect::CGroundFire")) return nullptr;
    std::unique_ptr<efEffect::CGroundFire> e(new (std::nothrow) efEffect::CGroundFire(&p, size, rise, c, fire));
    if (e) e->PreWarm(steps, pre_age);
    return e;
}

}  // namespace

std::unique_ptr<efEffect::CGroundFire> SpawnGroundFire_Id289(const D3DXVECTOR3& p, float s) {
    // The 36 steps cover 0.6 s, one full flame life, so flames of all ages are present at the
    // start; the smoke below does the same with 180 steps for 3 s.
    return MakeWarmGroundFire(p, 4 * s, 0xA0C85032u, true, s, 36, 0.6f);
}

std::unique_ptr<efEffect::CGroundFire> SpawnGroundFire_Id290(const D3DXVECTOR3& p, float s) {
    return MakeWarmGroundFire(p, 12 * s + 15, 0xA0A0A0A0u, false, s, 180, 3.0f);
}
