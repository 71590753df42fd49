/*
 * Turns the clock of two timed effects into puffs, sounds and mesh movement. CExplode takes time
 * as already advanced by dt, counts the grid ticks in that step and hands each chosen point to
 * Puff, which makes one billboard and sets its growth, fade and drift once. CTarvStrike loads its
 * mesh in the constructor and then rebuilds the world matrix from the clock on each Update that
 * passes the end test, so height, turn and squash need no stored state.
 */
#include "effect/classes/explode_strike.h"

#include <algorithm>
#include <cmath>

#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

// ---- CExplode

CExplode::CExplode(double duration_, const D3DXVECTOR3* centre_, float puff_size_, float inner, float outer,
                   uint8_t sphere_, D3DCOLOR colour_, int32_t group, uint8_t depth_test)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      duration(duration_),
      centre(centre_ ? *centre_ : D3DXVECTOR3(0, 0, 0)),
      puff_size(puff_size_),
      inner_radius(inner),
      outer_radius(outer),
      sphere(sphere_),
      colour(colour_),
      puff_group(group),
      interval(sphere_ ? 0.05 : 0.1),
      puff_depth_test(depth_test) {
    resources.PreloadTexture("explo_00");
}

void CExplode::Puff(const D3DXVECTOR3& at) {
    // The random alpha is scaled by the effect's own: a draw of 150 with a colour alpha of 128
    // gives 150 * 128 / 255 = 75.
    const uint32_t alpha = RandomUintRange(100, 200) * AlphaOf(colour) / 255;
    const float rotation = RandomFloatUpTo(effect_math::kTwoPi);
    const double life = double(RandomFloat(0.6f, 0.9f));
    // Counted before the null test, so a puff that could not be made still lets Update finish.
    ++puffs_made;
    CBillboard* b = AddScreenBillboard("explo_00", BillboardInit(at, 0, 0, WithAlpha(colour, alpha), rotation), life, 5);
    if (!b) return;
    Drift(b, D3DXVECTOR3(0, RandomFloatUpTo(0.4f * puff_size), 0));
    const float k = RandomFloat(0.7f, 1.4f) * puff_size;
    SizeTo(b, k, k, t_sqrt2);
    AlphaFade(b, 0, 0.6f);
    b->pause_group = uint32_t(puff_group);
    b->draw_mask = uint32_t(puff_group);
    b->depth_test = puff_depth_test;
}

bool CExplode::Update(double dt) {
    if (duration == 0) return false;
    const int32_t n = effect_steps::GridTicks(interval, time, dt);
    if (outer_radius == kExplodeFill) {
        for (int32_t i = 0; i < 4 * n; ++i) {
            D3DXVECTOR3 d;
            if (sphere)
                RandomDirection(&d);
            else
                RandomDirectionXZ(&d);
            // The square root spreads puffs evenly over the disc: a draw of 0.25 lands at half the
            // radius, which encloses a quarter of the area.
            Puff(centre + d * (inner_radius * std::sqrt(RandomUnitFloat())));
        }
    } else {
        for (int32_t k = 0; k < n; ++k) {
            // Each tick uses the radius of its own moment, so a long frame leaves several rings.
            // With radii 2 to 10, duration 1, interval 0.1, time 0.3 and dt 0.2, the ticks give
            // 2.8 and 3.6.
            const float r = inner_radius + (outer_radius - inner_radius) *
                                               float((k * interval + time - dt) / duration);
            for (int i = 0; i < 4; ++i) {
                D3DXVECTOR3 v;
                if (sphere)
                    RandomInShell(&v, 0.8f, 1.2f);
                else
                    RandomInRingXZ(&v, 0.8f, 1.2f);
                Puff(centre + v * r);
            }
        }
    }
    // A duration shorter than the interval still waits for its first puffs.
    return puffs_made == 0 || time < duration;
}

// ---- CTarvStrike

CTarvStrike::CTarvStrike(const char* mesh_name, double a, double b, double c, float size, float impact,
                         const D3DXVECTOR3* p, float drop, float angle, float turn_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      fall_time(a),
      hold_time(b),
      fade_time(c),
      object_size(size),
      impact_size(impact),
      position(p ? *p : D3DXVECTOR3(0, 0, 0)),
      drop_height(drop),
      start_angle(angle),
      turn(turn_) {
    mesh.axis = 1;
    mesh.alpha_max = mesh.alpha_min = 1.0f;
    mesh.easing = nullptr;
    if (mesh.Load(mesh_name, kPathKeyMesh, true) && mesh.mesh) {
        if (CModel* model = mesh.mesh->model()) {
            D3DXMATRIX world;
            // Zero scale keeps the mesh invisible at its drop height until the first Update writes
            // a real matrix.
            D3DXMatrixScaling(&world, 0, 0, 0);
            world._41 = position.x;
            world._42 = position.y + drop_height;
            world._43 = position.z;
            model->SetWorldMatrix(world);
        }
    }
    PlayEffectSound("ef70z", 100, 0);
}

CTarvStrike::~CTarvStrike() { mesh.Release(); }

bool CTarvStrike::Update(double dt) {
    const double a = fall_time, b = hold_time, c = fade_time;
    const double t = time;
    // A sum that is not a number ends the strike as well.
    if (!mesh.mesh || !(t < a + b + c)) return false;
    // A fall time of 0 lands at once.
    const float e = a > 0 ? float(std::min(t / a, 1.0)) : 1.0f;
    const D3DXVECTOR3 at = position + D3DXVECTOR3(0, (1 - e) * drop_height, 0);
    D3DXVECTOR3 scale(object_size, object_size, object_size);
    // The squash follows half a sine wave, so it starts and ends at normal size. Halfway, g is 1:
    // twice the width and half the height. A hold time of 0 makes the range empty, so the division
    // is not reached.
    if (t >= a && t < a + 0.7 * b) {
        const float g = float(std::sin(effect_math::kPi * (t - a) / (0.7 * b)));
        scale = D3DXVECTOR3(object_size * (1 + g), object_size * (0.5f + 0.5f * (1 - g)), object_size * (1 + g));
    }
    if (CModel* model = mesh.mesh->model()) {
        D3DXMATRIX sized, turned, placed, world;
        D3DXMatrixScaling(&sized, scale.x, scale.y, scale.z);
        D3DXMatrixRotationY(&turned, start_angle + turn * e);
        D3DXMatrixTranslation(&placed, at.x, at.y, at.z);
        // Scale, then turn, then move: D3DX multiplies row vectors, so another order would swing
        // the mesh around the world origin.
        D3DXMatrixMultiply(&world, &sized, &turned);
        D3DXMatrixMultiply(&world, &world, &placed);
        model->SetWorldMatrix(world);
    }
    // A fade time of 0 does not get here, because the end test above has already returned.
    if (t >= a + b) mesh.SetAlpha(float(1 - (t - a - b) / c));
    if (effect_steps::ReachesMark(t, dt, a)) {
        const float I = impact_size;
        const D3DXVECTOR3 smoke_at = at + D3DXVECTOR3(0, 0.175f * I, 0);
        for (int i = 0; i < 2; ++i) burst_parts::NewSmokeRing(smoke_at, 0.015, 0.7f * I, 0xA0F0F0F0u, 0.4);
        for (int i = 0; i < 2; ++i) {
            CEffectModel* blast = SpawnModelBlastFlat(0.7, &at, 2 * I, 0x506464C8u, 0x64C85032u, nullptr, 1.0f);
            // The second blast's clock is set back 0.07 s, so the two do not run in step.
            if (blast && i == 1) blast->time = -0.07;
        }
        for (const char* name : {"ef060", "ef061", "ef803"}) PlayEffectSound(name, 100, 0);
    }
    return true;
}

}  // namespace efEffect
