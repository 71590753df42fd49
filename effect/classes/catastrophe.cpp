/*
 * Runs an area spell as an invisible controller that spawns other effects on time grids. Update
 * turns the elapsed time into tick counts, and a tick calls RaiseRock or BurstExplosion, which
 * draw random values and start effects of their own; the controller keeps no pointer to them.
 * CCatasStone is such an effect: it recomputes its place from time over life at an update, so
 * nothing builds up from frame to frame. Places and sizes hang on the centre and scale given at
 * construction.
 */
#include "effect/classes/catastrophe.h"

#include <cmath>
#include <new>

#include "effect/effect_builders.h"
#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/screen_effects.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace catastrophe_parts {

// Rocks appear on this grid while the time is below kRockEnd.
constexpr double kRockPeriod = 0.03;
constexpr double kRockEnd = 4.4;
// Explosions on this grid from kBlastStart to kBlastEnd.
constexpr double kBlastPeriod = 0.1;
constexpr double kBlastStart = 0.55;
constexpr double kBlastEnd = 6.0;
// The rumble plays at each multiple of this period below kRumbleEnd.
constexpr double kRumblePeriod = 2.0;
constexpr double kRumbleEnd = 4.5;
constexpr double kLifetime = 7.5;
// The radius of the area at scale 1.
constexpr float kAreaRadius = 45.0f;

}  // namespace catastrophe_parts

CCatastrophe::CCatastrophe(const D3DXVECTOR3& centre_, float scale_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), centre(centre_), scale(scale_) {
    resources.PreloadTexture("explo_16");
    camera_use_.emplace();
}

CCatastrophe::~CCatastrophe() {
    // The explicit reset gives the camera use back before the fade starts. Left to member
    // destruction, it would happen after the whole destructor body.
    camera_use_.reset();
    SpawnFieldFade(1.0, 1.0f, 0);
    resources.ReleaseAll();
}

void CCatastrophe::RaiseRock() {
    const float s = scale;
    const double life = 3 * RandomDouble(0.8, 1.2);
    const float w = RandomFloat(1.2f, 1.8f) * s;
    const float k = RandomFloat(0.7f, 1.4f);
    // The square root spreads the rocks evenly over the disc. A draw of 0.25 gives half the
    // radius, and the inner half radius does hold a quarter of the area; without the root the
    // rocks would crowd the centre.
    const float r = std::sqrt(RandomUnitFloat()) * catastrophe_parts::kAreaRadius * s;
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    // The depth follows the vertical scale k * w, so a taller rock starts deeper. With w = 1.5 and
    // k = 1 it starts 33.75 down and rises 146.25, ending 112.5 above the centre's height; that
    // end height is the same for all rocks and does not grow with the spell's scale.
    const float buried = 22.5f * k * w;
    const D3DXVECTOR3 start = centre + d * r - D3DXVECTOR3(0, buried, 0);
    // The limits are 1.2 pi, a turn of up to 216 degrees either way over the rock's life.
    const float turn = RandomFloat(-3.7699115f, 3.7699115f);
    const char* mesh = RandomUint(2) == 0 ? "effect\\space_stone01" : "effect\\space_stone02";
    const D3DXVECTOR3 size(w, k * w, w);
    if (SpawnAllocationAllowed("efEffect::CCatasStone"))
        new (std::nothrow) CCatasStone(mesh, life, &size, &start, buried + 112.5f, turn);
    PlayEffectSound(RandomUint(2) == 0 ? "ef073" : "ef060", 100, 0);
}

void CCatastrophe::BurstExplosion() {
    const float s = scale;
    const double life = RandomDouble(0.5, 0.9);
    const float inner = RandomFloat(0.2f, 0.4f) * catastrophe_parts::kAreaRadius * s;
    const float outer = RandomFloat(0.4f, 0.8f) * catastrophe_parts::kAreaRadius * s;
    D3DXVECTOR3 offset;
    // The offset is drawn at scale 1 and multiplied by s below, while the radii above already
    // contain s.
    RandomInDiskXZ(&offset, catastrophe_parts::kAreaRadius);
    const D3DXVECTOR3 place = centre + offset * s;
    SpawnBlastWithStones(life, &place, inner, outer, (explosion_count & 1) != 0 ? 1 : 0, 1);
    for (int i = 0; i < 3; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // The small explosions reach 54, or 1.2 times the area radius, so some fall just outside
        // the circle the rocks use.
        const D3DXVECTOR3 at = centre + d * (std::sqrt(RandomUnitFloat()) * 54.000004f * s);
        SpawnExplosionSprites(1.0, &at, RandomFloat(0.2f, 0.4f) * catastrophe_parts::kAreaRadius * s, 1, 0);
    }
    ++explosion_count;
    PlayEffectSound(RandomUint(2) == 0 ? "ef061" : "ef803", 100, 0);
}

bool CCatastrophe::Update(double dt) {
    const double t = time;
    if (t < catastrophe_parts::kRockEnd) {
        for (int32_t n = CountPeriodicTicks(catastrophe_parts::kRockPeriod, t, dt); n > 0; --n) RaiseRock();
    }
    if (t >= catastrophe_parts::kBlastStart && t < catastrophe_parts::kBlastEnd) {
        for (int32_t n = CountPeriodicTicks(catastrophe_parts::kBlastPeriod, t, dt); n > 0; --n) BurstExplosion();
    }
    // This test uses the time before the step, so a long frame from 3.9 to 4.6 still plays the
    // rumble due at 4.
    if (t - dt < catastrophe_parts::kRumbleEnd && CountPeriodicTicks(catastrophe_parts::kRumblePeriod, t, dt) > 0) {
        for (const char* name : {"ef077b", "ef147", "ef148"}) PlayEffectSound(name, 100, 0);
    }
    return t < catastrophe_parts::kLifetime;
}

// ---- CCatasStone

CCatasStone::CCatasStone(const char* mesh_name, double life_, const D3DXVECTOR3* scale_, const D3DXVECTOR3* start_,
                         float rise_, float turn_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      life(life_),
      start(*start_),
      position(*start_),
      scale(*scale_),
      rise(rise_),
      start_angle(RandomFloatUpTo(effect_math::kTwoPi)),
      angle(start_angle),
      turn(turn_) {
    if (mesh.Load(mesh_name, kPathKeyMesh, true) && mesh.mesh) {
        if (CModel* model = mesh.mesh->model()) {
            D3DXMATRIX world;
            // Scale 0 keeps the mesh from showing at full size before the first Update has placed
            // it.
            D3DXMatrixScaling(&world, 0, 0, 0);
            world._41 = start.x;
            world._42 = start.y;
            world._43 = start.z;
            model->SetWorldMatrix(world);
        }
    }
}

CCatasStone::~CCatasStone() { mesh.Release(); }

bool CCatasStone::Update(double) {
    if (!mesh.mesh) return false;
    const double a = time / life;
    // A life of 0 or one that is not a number ends at once.
    if (!(a < 1)) return false;
    const float f = float(a);
    // The square makes the rock start slowly and speed up: at half its life it has covered a
    // quarter of the rise.
    position = start + D3DXVECTOR3(0, f * f * rise, 0);
    angle = start_angle + turn * f;
    if (CModel* model = mesh.mesh->model()) {
        D3DXMATRIX sized, turned, placed, world;
        D3DXMatrixScaling(&sized, scale.x, scale.y, scale.z);
        D3DXMatrixRotationY(&turned, angle);
        D3DXMatrixTranslation(&placed, position.x, position.y, position.z);
        // Translation has to come last. Turning after it would swing the rock around the world
        // origin instead of its own axis.
        D3DXMatrixMultiply(&world, &sized, &turned);
        D3DXMatrixMultiply(&world, &world, &placed);
        model->SetWorldMatrix(world);
    }
    return true;
}

}  // namespace efEffect
