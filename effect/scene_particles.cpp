/*
 * Runs the ambient particle scene from three global records: particle setup, camera and field of
 * view. The scene operations write checked values into these records, which outlive the manager
 * and may be filled before it exists. SceneExec makes or restarts the manager, whose Update then
 * advances the camera, emits new particles and moves all of them, while Draw sets the scene's view
 * and batches the live ones. Call SceneSetInfo before SceneSetArea, since types 0 to 3 reset the
 * area, and before SceneExec, since the texture is loaded only on a restart.
 */
#include "effect/scene_particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"

namespace {

using namespace effect_math;

constexpr double kPrewarmStep = 0.05;
constexpr float kSceneAspect = 1024.0f / 576.0f;
constexpr float kDefaultFov = kPi / 3.0f;

CSceneMgr* g_scene = nullptr;
SceneInfo g_info;
SceneCamera g_camera;
// Radians; 0 selects kDefaultFov when drawing.
float g_fov = 0;

// The manager goes first because its destructor still works on g_scene; deleting null is harmless
// when no scene was started.
void reset_scene_state() {
    delete g_scene;  // clears the pointer
    g_scene = nullptr;
    g_info = SceneInfo{};
    g_camera = SceneCamera{};
    g_fov = 0;
}
const foundation::StateReset kSceneReset("effect.scene_particles", foundation::kSubsystemLayer, reset_scene_state);

// A number from a script: not finite counts as 0, then kept to [lo, hi].
double SceneNumber(double v, double lo, double hi) { return std::clamp(std::isfinite(v) ? v : 0.0, lo, hi); }

// The live flag of a particle is its registered bit.
bool ParticleLive(const CBillboard* b) { return b && (b->flags & kBillboardRegistered) != 0; }

// A particle with the scene texture (one reference of its own).
CBillboard* NewSceneParticle(const BillboardRecord& record, double life) {
    // A null result means the allocation was refused or failed; EmitSceneParticle then leaves the
    // list as it was.
    if (!SpawnAllocationAllowed("CBillboard")) return nullptr;
    auto* b = new (std::nothrow) CBillboard(record, life, 5);
    if (!b) return nullptr;
    // The particle takes its own reference, so a restart can release the manager's texture while
    // older particles still hold theirs.
    if (g_scene && g_scene->texture) {
        g_scene->texture->AddRef();
        b->texture = g_scene->texture;
    }
    return b;
}

// The start and bottom points of a falling particle (x offset drawn first).
void FallPoints(const SceneInfo& info, const D3DXVECTOR3& t, D3DXVECTOR3* start, D3DXVECTOR3* bottom) {
    // One x and z offset serves both points, so the base path is vertical.
    const float ox = RandomFloat(-1, 1) * info.area[0];
    const float oz = RandomFloat(-1, 1) * info.area[2];
    *start = D3DXVECTOR3(t.x + ox, t.y + info.area[1], t.z + oz);
    *bottom = D3DXVECTOR3(t.x + ox, t.y + info.area[3], t.z + oz);
}

// Life is the fall distance over the speed, shortened by the type's factor. A drop from 50 to -50
// at speed 10 with m = 1 lasts 2.5 s for a flake (0.25) and 0.1 s for a streak (0.01). The speed
// floor keeps the divisor above zero, and the absolute value keeps the life from going negative
// when top lies below bottom.
double FallLife(const D3DXVECTOR3& start, const D3DXVECTOR3& bottom, float m, float speed, double factor) {
    const double rate = double(m) * double(std::max(speed, kSceneSpeedMin));
    return double(std::fabs(start.y - bottom.y)) / rate * factor;
}

// Flakes (type 0) and strips (type 2): a fluttering fall.
CBillboard* MakeFlutterParticle(const SceneInfo& info, const D3DXVECTOR3& t, bool strip) {
    D3DXVECTOR3 start, b;
    FallPoints(info, t, &start, &b);
    const float m = RandomFloat(0.8f, 1.0f);
    const double life = FallLife(start, b, m, info.speed, strip ? 0.1 : 0.25);
    const float s = (strip ? RandomFloat(0.2f, 0.4f) : RandomFloat(0.1f, 0.2f)) * info.size;
    const uint32_t alpha = strip ? RandomUintRange(128, 255) : RandomUintRange(102, 204);
    const D3DCOLOR colour = alpha << 24 | (strip ? 0xC86428u : 0xFFFFFFu);
    // Angular rate of the flutter in radians per second. It shares m with the fall speed, so
    // faster particles also circle faster.
    const float c = RandomFloat(kPi / 6.0f, kPi / 2.0f) * m;
    // Smaller particles swing wider: at size 1 a flake of 0.1 gets 1.25 and one of 0.2 gets 0.625.
    // Size 0 makes s zero, which the test keeps out of the division.
    const float amplitude = s > 0 ? info.size * info.size / (s * (strip ? 6.0f : 8.0f)) : 0.0f;
    const float phi = RandomFloatUpTo(kTwoPi);
    const float height = strip ? RandomFloat(1.3f, 1.7f) * s : s;
    CBillboard* p = NewSceneParticle(BillboardInit(start, s, height, colour), life);
    if (!p) return nullptr;
    // The end point lies the particle's height plus one unit below the bottom, so the particle has
    // sunk past it when its life ends.
    const float p1[3] = {b.x, b.y - (height + 1.0f), b.z};
    const float p2[3] = {c, amplitude, phi};
    p->SetTrack(kTrackPosition, TrackFlutterFall, t_lerp, p1, p2);
    return p;
}

// Motes (type 1): a drifting, fading point.
CBillboard* MakeMoteParticle(const SceneInfo& info, const D3DXVECTOR3& t) {
    const float x = RandomFloat(-1, 1) * info.area[0];
    const float z = RandomFloat(-1, 1) * info.area[2];
    const float y = RandomFloat(info.area[3], info.area[1]);
    const D3DXVECTOR3 at(t.x + x, t.y + y, t.z + z);
    const float m = RandomFloat(0.8f, 1.0f) * std::max(info.speed, kSceneSpeedMin);
    // Faster motes live shorter: at speed 2, m lies between 1.6 and 2, which gives lives from 1 to
    // 2.5 s.
    const double life = RandomDouble(2, 4) / double(m);
    const float s = RandomFloat(0.3f, 0.6f) * info.size;
    const uint32_t alpha = RandomUintRange(160, 255);
    D3DXVECTOR3 v, a;
    // Velocity and acceleration get independent directions, so the path usually bends instead of
    // running straight.
    RandomDirection(&v);
    v *= info.speed * RandomFloat(0.7f, 1.3f);
    RandomDirection(&a);
    a *= info.speed * RandomFloat(1.0f, 1.6f);
    CBillboard* p = NewSceneParticle(BillboardInit(at, s, s, alpha << 24 | 0xFFFFFFu), life);
    if (!p) return nullptr;
    // Each vector is passed as the address of its x, read as three consecutive floats.
    p->SetTrack(kTrackPosition, TrackBallistic, t_lerp, &v.x, &a.x);
    AlphaFade(p, 0.3f, 0.7f);
    return p;
}

// Streaks (type 3): a long thin particle falling straight.
CBillboard* MakeStreakParticle(const SceneInfo& info, const D3DXVECTOR3& t) {
    D3DXVECTOR3 start, b;
    FallPoints(info, t, &start, &b);
    const float m = RandomFloat(0.8f, 1.0f);
    const double life = FallLife(start, b, m, info.speed, 0.01);
    const float w = RandomFloat(0.025f, 0.05f) * info.size;
    const uint32_t alpha = RandomUintRange(102, 204);
    // The length follows the width, so the shape stays thin at any size: at size 1 it runs from 1
    // to 4 units.
    const float length = RandomFloat(40.0f, 80.0f) * w;
    CBillboard* p = NewSceneParticle(BillboardInit(start, w, length, alpha << 24 | 0x6464C8u), life);
    if (!p) return nullptr;
    PositionTo(p, D3DXVECTOR3(b.x, b.y - (length + 1.0f), b.z), t_lerp);
    return p;
}

// Copies the whole state of a new particle into a dead one, which keeps its
// place in the list; the new one goes.
void ReassignParticle(CBillboard* dead, CBillboard* fresh) {
    // Rebuilding in place keeps the address, so the list entry stays valid. The old state must be
    // destroyed before the copy is constructed over it.
    dead->~CBillboard();
    new (dead) CBillboard(*fresh);  // takes over the texture reference
    fresh->texture = nullptr;
    delete fresh;
}

void EmitSceneParticle(CSceneMgr* mgr) {
    auto& list = mgr->particles;
    // A dead particle is reused first, then a null entry is filled, and only then does the list
    // grow. With 4096 entries and neither kind free, the emission is dropped before any random
    // number is drawn.
    auto dead = std::find_if(list.begin(), list.end(), [](CBillboard* b) { return b && !ParticleLive(b); });
    auto empty = std::find(list.begin(), list.end(), nullptr);
    if (dead == list.end() && empty == list.end() && list.size() >= kSceneParticleCap) return;
    CBillboard* fresh = MakeSceneParticle(g_info, CurrentApplicationCamera().look_at);
    if (!fresh) return;
    CBillboard* p = fresh;
    if (dead != list.end()) {
        ReassignParticle(*dead, fresh);
        p = *dead;
    } else if (empty != list.end()) {
        *empty = fresh;
    } else {
        list.push_back(fresh);
    }
    // Set last and on the particle that is in the list, since after a reuse the fresh object no
    // longer exists. Without this bit the particle would not be drawn and would be reused at the
    // next emission.
    p->flags |= kBillboardRegistered;
}

void UpdateSceneParticles(CSceneMgr* mgr, double dt) {
    for (CBillboard* b : mgr->particles) {
        if (!b) continue;
        // Time moves before Update, so the tracks see the new time. Particles emitted in the same
        // scene update also advance by the full dt.
        b->time += dt;
        // An expired particle stays allocated and in the list; clearing the bit hides it and
        // offers it to EmitSceneParticle.
        if (!b->Update(dt)) b->flags &= ~kBillboardRegistered;
    }
}

// The shared index list of 256 quads (two triangles each).
const uint16_t* SceneQuadIndices() {
    // Filled on the first call and kept. Quad 1 gives 4, 5, 6, 6, 5, 7, and the highest index is 4
    // x 255 + 3 = 1023, well within 16 bits.
    static uint16_t indices[kSceneBlockQuads * 6];
    static bool filled = false;
    if (!filled) {
        for (int i = 0; i < kSceneBlockQuads; ++i) {
            const uint16_t v = uint16_t(4 * i);
            const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1),
                                      uint16_t(v + 3)};
            std::copy(quad, quad + 6, indices + 6 * i);
        }
        filled = true;
    }
    return indices;
}

void FlushSceneBlock(IDirect3DDevice9* device, const BillboardScreenVertex* block, int32_t count) {
    if (count <= 0) return;
    // Four vertices make two triangles, so the primitive count is half the vertex count: 1024
    // vertices give 512 triangles.
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(count), UINT(count / 2), SceneQuadIndices(),
                                   D3DFMT_INDEX16, block, sizeof(BillboardScreenVertex));
}

void DrawSceneParticles(CSceneMgr* mgr) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return;
    static BillboardScreenVertex block[kSceneBlockVertices];
    int32_t count = 0;
    for (CBillboard* b : mgr->particles) {
        if (!ParticleLive(b)) continue;
        // The shared indices assume four vertices per quad, so WriteVertices must add them in
        // fours. The count then reaches exactly 1024 and is flushed before the next particle could
        // write past the block.
        count += b->WriteVertices(block + count);
        if (count > kSceneBlockVertices - 1) {
            FlushSceneBlock(device, block, count);
            count = 0;
        }
    }
    // Draws the last, partly filled block; a count of 0 is ignored by the flush.
    FlushSceneBlock(device, block, count);
}

}  // namespace

// ---- scene info and camera

void SceneInfo::Set(int32_t type_, double speed_, double size_, double density_, const char* name) {
    // Every unknown type is folded into kSceneTypeNone, so the emission test and the type switches
    // need no other guard.
    type = type_ >= 0 && type_ < kSceneTypeNone ? type_ : kSceneTypeNone;
    speed = float(SceneNumber(speed_, kSceneSpeedMin, kSceneSpeedMax));
    size = float(SceneNumber(size_, 0, kSceneSizeMax));
    density = SceneNumber(density_, 0, kSceneDensityMax);
    // With no emitting type the area keeps its former values.
    if (type < kSceneTypeNone) {
        const float height = type == 1 ? 20.0f : 50.0f;
        const float a[4] = {50.0f, height, 50.0f, -height};
        std::copy(a, a + 4, area);
    }
    if (!name || !*name || std::strcmp(name, "*") == 0) {
        texture_name = type == 1 ? "firefly" : "ball_02";
    } else if (!IsEffectTextureName(name)) {
        log_printf("SceneSetInfo: not an effect texture name \"%.64s\"", name);
        // An empty name makes Restart skip loading, so a refused name never reaches the file
        // system.
        texture_name.clear();
    } else {
        texture_name = name;
    }
}

// CSceneMgr::Update stops time at the duration, which keeps the fraction at or below 1. Duration 0
// would otherwise divide zero by zero.
double SceneCamera::Fraction() const { return duration == 0 ? 1.0 : time / duration; }

void SceneCamera::Apply() const {
    D3DXQUATERNION a, b, q;
    D3DXQuaternionRotationYawPitchRoll(&a, from[0], from[1], from[2]);
    D3DXQuaternionRotationYawPitchRoll(&b, to[0], to[1], to[2]);
    D3DXQuaternionSlerp(&q, &a, &b, float(Fraction()));
    D3DXMATRIX r;
    D3DXMatrixRotationQuaternion(&r, &q);
    // D3DX matrices transform row vectors, so reading columns gives the axes of the inverse
    // rotation. With the eye at the origin, the forward axis serves directly as the look-at point.
    const D3DXVECTOR3 eye(0, 0, 0), target(r._13, r._23, r._33), up(r._12, r._22, r._32);
    D3D_SetViewLookAt(&eye, &target, &up);
}

// ---- the scene manager

CSceneMgr::CSceneMgr(int32_t group) : CEffect(5, group, group, 0, kRegisterByKind) { g_scene = this; }

// Works for deletion from any side: the singleton pointer is cleared only if it still names this
// object.
CSceneMgr::~CSceneMgr() {
    for (CBillboard* b : particles) delete b;
    particles.clear();
    if (texture) texture->Release();
    texture = nullptr;
    if (g_scene == this) g_scene = nullptr;
}

int32_t CSceneMgr::Exec(bool prewarm, int32_t group) {
    if (!g_scene) {
        if (!SpawnAllocationAllowed("CSceneMgr")) return 0;
        // The pointer from new is only tested, because the constructor has already stored the
        // object in g_scene. The group matters only here; an existing manager keeps the one it was
        // made with.
        if (!new (std::nothrow) CSceneMgr(group)) return 0;
    }
    g_scene->Restart(prewarm);
    return 1;
}

// Particles already in the list survive a restart and play on with the new texture, since Draw
// binds the manager's texture for all of them.
void CSceneMgr::Restart(bool prewarm) {
    if (texture) texture->Release();
    texture = nullptr;
    if (!g_info.texture_name.empty())
        LoadEffectTexture(&texture, g_info.texture_name.c_str(), 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                          D3DX_FILTER_NONE);
    // Must come before the pre-warm, because Update returns at once while updating is false.
    updating = visible = true;
    if (!prewarm) return;
    const int32_t steps = ScenePrewarmSteps(g_info.type);
    // Runs real updates, so the camera turn advances too: 150 steps use up 7.5 s of it. Update
    // does not move the manager's own time, so each step counts ticks over the same interval. At
    // time 0, type 0 and density 1 that is 0 - (-1) = 1 particle per step.
    for (int32_t i = 0; i < steps; ++i) Update(kPrewarmStep);
}

bool CSceneMgr::Update(double dt) {
    if (!updating || dt == 0) return true;
    g_camera.time = std::min(g_camera.time + dt, g_camera.duration);
    if (g_info.type >= 0 && g_info.type < kSceneTypeNone) {
        // Density 0 makes the period infinite, both quotients truncate to 0 and nothing is
        // emitted. The upper limit matters for long steps: type 3 at density 100 has a period of
        // 0.00005 s, so a step of 0.05 s asks for about 1000 particles and gets 512.
        const int32_t n = std::clamp(CountPeriodicTicks(SceneEmissionPeriod(g_info.type, g_info.density), time, dt),
                                     0, kSceneEmitCap);
        for (int32_t i = 0; i < n; ++i) EmitSceneParticle(this);
    }
    UpdateSceneParticles(this, dt);
    return true;
}

bool CSceneMgr::Draw() {
    if (!visible) return true;
    // View and projection must both be set before EffectView().Prepare(), or the particles would
    // be projected with the previous camera.
    g_camera.Apply();
    D3D_SetPerspective(g_fov == 0 ? kDefaultFov : g_fov, kSceneAspect, 1.0f, 2000.0f);
    // The particles project through the scene's own view.
    EffectView().Prepare();
    if (IDirect3DDevice9* device = D3D_CurrentDevice()) device->SetFVF(kScreenVertexFVF);
    D3D_SetTexture(0, texture);
    DrawSceneParticles(this);
    return true;
}

// ---- pieces

int32_t ScenePrewarmSteps(int32_t type) {
    // At 0.05 s a step these are 7.5, 2.5, 7.5 and 0.5 s of scene time.
    switch (type) {
        case 0: return 150;
        case 1: return 50;
        case 2: return 150;
        case 3: return 10;
        default: return 0;
    }
}

double SceneEmissionPeriod(int32_t type, double density) {
    // At density 1 this means 20 particles a second for types 0 and 2, 10 for type 1 and 200 for
    // type 3; doubling the density halves the period.
    switch (type) {
        case 0:
        case 2: return 0.05 / density;
        case 1: return 0.1 / density;
        case 3: return 0.005 / density;
        default: return density;
    }
}

CBillboard* MakeSceneParticle(const SceneInfo& info, const D3DXVECTOR3& target) {
    switch (info.type) {
        case 0: return MakeFlutterParticle(info, target, false);
        case 1: return MakeMoteParticle(info, target);
        case 2: return MakeFlutterParticle(info, target, true);
        case 3: return MakeStreakParticle(info, target);
        default: return nullptr;
    }
}

bool TrackFlutterFall(float* out, const float* init, double time, double duration, const track_easing_t& easing,
                      const float* p1, const float* p2) {
    // The fall follows the fraction of life, while the circling below follows elapsed seconds, so
    // a longer life means more turns. A duration of 0 goes straight to the end point.
    const float e = EaseValue(easing, duration > 0 ? time / duration : 1.0);
    const double turn = double(p2[0]) * time;
    // At time 0 the cosine is 1, so the particle begins one full amplitude to the side of its
    // start point. With a rate of pi / 2 it is straight above the falling centre after one second.
    const float ct = float(std::cos(turn)) * p2[1], st = float(std::sin(turn)) * p2[1];
    out[0] = init[0] + (p1[0] - init[0]) * e + Cos(p2[2]) * ct;
    out[1] = init[1] + (p1[1] - init[1]) * e + st;
    out[2] = init[2] + (p1[2] - init[2]) * e + Sin(p2[2]) * ct;
    return true;
}

// ---- the scene operations

int32_t SceneExec(bool prewarm) { return CSceneMgr::Exec(prewarm, int32_t(kPauseGroupScene)); }

// The destructor clears g_scene, so a second call deletes null and does nothing. The setup, camera
// and field of view stay for the next SceneExec.
void SceneRelease() { delete g_scene; }

void SceneSetInfo(int32_t type, double speed, double size, double density, const char* texture_name) {
    g_info.Set(type, speed, size, density, texture_name);
}

void SceneSetArea(double width, double top, double bottom) {
    // One width serves both x and z. A negative one is harmless, as the offsets are drawn evenly
    // from both sides.
    const float w = float(SceneNumber(width, -kSceneAreaMax, kSceneAreaMax));
    const float a[4] = {w, float(SceneNumber(top, -kSceneAreaMax, kSceneAreaMax)), w,
                        float(SceneNumber(bottom, -kSceneAreaMax, kSceneAreaMax))};
    std::copy(a, a + 4, g_info.area);
}

void SceneSetCamera(double duration, double yaw, double pitch, double roll) {
    const float angles[3] = {float(SceneNumber(yaw, -kSceneAngleMax, kSceneAngleMax)) * kRadiansPerDegree,
                             float(SceneNumber(pitch, -kSceneAngleMax, kSceneAngleMax)) * kRadiansPerDegree,
                             float(SceneNumber(roll, -kSceneAngleMax, kSceneAngleMax)) * kRadiansPerDegree};
    const double d = SceneNumber(duration, 0, kSceneDurationMax);
    // A turn starts from the old target, even if the previous turn had not finished. That target
    // must be copied before the new angles overwrite it.
    if (d == 0)
        std::copy(angles, angles + 3, g_camera.from);
    else
        std::copy(g_camera.to, g_camera.to + 3, g_camera.from);
    std::copy(angles, angles + 3, g_camera.to);
    g_camera.duration = d;
    g_camera.time = 0;
}

// A value that is not finite becomes 0 and so also selects the default field of view.
void SceneSetFov(double degrees) { g_fov = float(SceneNumber(degrees, 0, kSceneFovMax)) * kRadiansPerDegree; }

CSceneMgr* SceneManager() { return g_scene; }
// This and the camera accessor return the live records, so writes through them take effect without
// the range checks of the setters.
SceneInfo& CurrentSceneInfo() { return g_info; }
SceneCamera& CurrentSceneCamera() { return g_camera; }
float SceneFieldOfView() { return g_fov; }
