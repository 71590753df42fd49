// The ambient particle scene: the scene operations and their checked
// arguments, the pre-warm and emission counts, the particle list's reuse and
// cap, the camera's turn and the view, projection and batches left on the
// fake device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "contracts/effects.h"
#include "effect/effect_contract.h"
#include "effect/scene_particles.h"
#include "media/d3d/d3d_application.h"
#include "tests/effect/classes/class_run_support.h"

namespace {

using effecttest::EffectClassRunTest;
using platform::fake::D3D9;

// Runs the ambient scene through its free functions and inspects the manager, its particle list
// and the calls on the fake device. Info, area, field of view and camera are shared state that
// outlives the manager; SceneExec makes or reuses the one manager, and SceneRelease or
// DeleteAllEffects ends it. Table updates then emit particles and advance the camera turn, while
// Draw sets view and projection and sends the batches. The first update of a new manager has dt 0,
// so tests of emission or camera time spend one frame before they measure.
constexpr float kDeg = 0.017453292f;

// Adds an application camera and counting helpers to the class-run fixture. Live and the direct
// uses of SceneManager() need a manager, so SceneExec has to succeed first.
class SceneParticles : public EffectClassRunTest {
protected:
    void SetUp() override {
        EffectClassRunTest::SetUp();
        ApplicationCamera camera;
        // The target is away from the origin so that a test can tell an area centred on the view
        // target from one centred on the origin; the flake test subtracts this 100.
        camera.look_at = D3DXVECTOR3(0, 0, 100);
        SetApplicationCameraForTest(&camera);
    }
    void TearDown() override {
        // The last test installs the effect services globally; they are removed here so that no
        // later test finds them.
        contracts::install_effects(nullptr);
        EffectClassRunTest::TearDown();
    }
    static size_t Live() {
        size_t n = 0;
        // The list keeps dead particles for reuse, so its size is not the live count; only
        // registered entries are counted.
        for (CBillboard* b : SceneManager()->particles) n += b && (b->flags & kBillboardRegistered);
        return n;
    }
    // Counts emissions and not list entries: a particle that reuses a dead one's place is recorded
    // as well.
    size_t Allocated(const std::string& what) const {
        return size_t(std::count(allocations.begin(), allocations.end(), what));
    }
    // Runs the table n frames of dt (the first update of a new manager gets dt 0).
    static void Frames(int n, double dt) { Run(n, dt); }
};

TEST_F(SceneParticles, InfoDefaultsTheTextureAndAreaByType) {
    SceneSetInfo(1, 1, 1, 1, nullptr);
    EXPECT_EQ(CurrentSceneInfo().texture_name, "firefly");
    // The four values are the half width along x, the top, the half depth along z and the bottom.
    EXPECT_EQ(CurrentSceneInfo().area[0], 50);
    EXPECT_EQ(CurrentSceneInfo().area[1], 20);
    EXPECT_EQ(CurrentSceneInfo().area[2], 50);
    EXPECT_EQ(CurrentSceneInfo().area[3], -20);
    // Null, "*" and the empty string all select the type's own texture.
    SceneSetInfo(3, 1, 1, 1, "*");
    EXPECT_EQ(CurrentSceneInfo().texture_name, "ball_02");
    EXPECT_EQ(CurrentSceneInfo().area[1], 50);
    EXPECT_EQ(CurrentSceneInfo().area[3], -50);
    SceneSetInfo(0, 1, 1, 1, "");
    EXPECT_EQ(CurrentSceneInfo().texture_name, "ball_02");
    SceneSetInfo(2, 1, 1, 1, "snow_1");
    EXPECT_EQ(CurrentSceneInfo().texture_name, "snow_1");
    // Type 4 keeps the area it had.
    SceneSetArea(7, 8, 9);
    SceneSetInfo(4, 1, 1, 1, nullptr);
    EXPECT_EQ(CurrentSceneInfo().area[0], 7);
    EXPECT_EQ(CurrentSceneInfo().area[1], 8);
    EXPECT_EQ(CurrentSceneInfo().area[2], 7);
    EXPECT_EQ(CurrentSceneInfo().area[3], 9);
}

TEST_F(SceneParticles, InfoArgumentsAreCheckedAndClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t type;
        double speed, size, density;
        int32_t want_type;
        float want_speed, want_size;
        double want_density;
    };
    // Finite values are clamped to their range. NaN and infinity are not: a NaN speed becomes the
    // minimum, and an infinite size or NaN density becomes 0. A type outside the known ones
    // becomes kSceneTypeNone, while its other arguments are still checked and kept.
    const Case cases[] = {
        {0, 0, 1, 1, 0, kSceneSpeedMin, 1, 1},          // speed 0 would give endless particles
        {1, -5, 1, 1, 1, kSceneSpeedMin, 1, 1},         // a negative speed negative lifetimes
        {2, nan, -3, -2, 2, kSceneSpeedMin, 0, 0},
        {3, 1e9, inf, 1e12, 3, kSceneSpeedMax, 0, kSceneDensityMax},
        {-1, 2, 2, 2, kSceneTypeNone, 2, 2, 2},
        {9, 2, 2, nan, kSceneTypeNone, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SceneSetInfo(c.type, c.speed, c.size, c.density, nullptr);
        const SceneInfo& i = CurrentSceneInfo();
        EXPECT_EQ(i.type, c.want_type) << c.type;
        EXPECT_FLOAT_EQ(i.speed, c.want_speed) << c.type;
        EXPECT_FLOAT_EQ(i.size, c.want_size) << c.type;
        EXPECT_DOUBLE_EQ(i.density, c.want_density) << c.type;
    }
}

TEST_F(SceneParticles, OnlyBareTextureNamesAreTaken) {
    // A name with a path in it is refused and logged, and the stored name becomes empty instead of
    // keeping the earlier one.
    SceneSetInfo(0, 1, 1, 1, "..\\..\\secret");
    EXPECT_EQ(CurrentSceneInfo().texture_name, "");
    EXPECT_TRUE(Logged("SceneSetInfo: not an effect texture name \"..\\..\\secret\""));
    // Sixty-five characters are too long for a name.
    SceneSetInfo(0, 1, 1, 1, std::string(65, 'a').c_str());
    EXPECT_EQ(CurrentSceneInfo().texture_name, "");
    // A refused name does not stop the scene; it runs without a texture.
    ASSERT_EQ(SceneExec(false), 1);
    EXPECT_EQ(SceneManager()->texture, nullptr);
}

TEST_F(SceneParticles, AreaAndFieldOfView) {
    SceneSetArea(12, 30, -4);
    // Points into the current info, so the later SceneSetArea call shows through it without
    // another fetch.
    const float* a = CurrentSceneInfo().area;
    EXPECT_EQ(a[0], 12);
    EXPECT_EQ(a[1], 30);
    EXPECT_EQ(a[2], 12);
    EXPECT_EQ(a[3], -4);
    SceneSetArea(1e30, std::numeric_limits<double>::quiet_NaN(), -1e30);
    EXPECT_EQ(a[0], kSceneAreaMax);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[3], -kSceneAreaMax);
    // Given in degrees and kept in radians, within 0 to kSceneFovMax.
    SceneSetFov(90);
    EXPECT_FLOAT_EQ(SceneFieldOfView(), 90 * kDeg);
    SceneSetFov(-10);
    EXPECT_EQ(SceneFieldOfView(), 0);
    SceneSetFov(400);
    EXPECT_FLOAT_EQ(SceneFieldOfView(), float(kSceneFovMax) * kDeg);
}

TEST_F(SceneParticles, CameraSnapsWithDurationZeroAndTurnsFromThePreviousTarget) {
    SceneSetCamera(0, 30, 10, 0);
    // A reference to the live camera state, so each later SceneSetCamera is visible through c.
    SceneCamera& c = CurrentSceneCamera();
    EXPECT_FLOAT_EQ(c.from[0], 30 * kDeg);
    EXPECT_FLOAT_EQ(c.to[0], 30 * kDeg);
    EXPECT_FLOAT_EQ(c.from[1], 10 * kDeg);
    EXPECT_EQ(c.duration, 0);
    // Zero duration counts as finished; time / duration would be 0 / 0 here.
    EXPECT_EQ(c.Fraction(), 1.0);
    SceneSetCamera(2, 90, 0, 0);
    // The new turn starts from the old target, yaw 30 and pitch 10, and its time starts again at
    // 0.
    EXPECT_FLOAT_EQ(c.from[0], 30 * kDeg);
    EXPECT_FLOAT_EQ(c.from[1], 10 * kDeg);
    EXPECT_FLOAT_EQ(c.to[0], 90 * kDeg);
    EXPECT_EQ(c.duration, 2);
    EXPECT_EQ(c.time, 0);
    // A negative or endless duration snaps.
    SceneSetCamera(-1, 45, 0, 0);
    EXPECT_FLOAT_EQ(c.from[0], 45 * kDeg);
    // An endless turn would never leave its start, so it snaps as well.
    SceneSetCamera(std::numeric_limits<double>::infinity(), 50, 0, 0);
    EXPECT_FLOAT_EQ(c.from[0], 50 * kDeg);
}

TEST_F(SceneParticles, CameraTimeRunsWithTheSceneAndStopsAtItsDuration) {
    // Type 4 emits no particles, which leaves just the camera at work.
    SceneSetInfo(4, 1, 1, 1, nullptr);
    // The camera state is shared and a turn starts from the last target, so this snap fixes the
    // start at yaw 0.
    SceneSetCamera(0, 0, 0, 0);
    SceneSetCamera(2, 90, 0, 0);
    ASSERT_EQ(SceneExec(false), 1);
    Frames(1, 0.5);  // first update: dt 0
    EXPECT_EQ(CurrentSceneCamera().time, 0);
    Frames(2, 0.5);
    EXPECT_DOUBLE_EQ(CurrentSceneCamera().time, 1.0);
    // Half way from yaw 0 to 90: the view looks along the third column of
    // the rotation by yaw 45 degrees, (-sin 45, 0, cos 45), with up (0, 1, 0).
    SceneManager()->Draw();
    D3DApplication* app = D3DApplication::Get();
    ExpectNear(app->eye, D3DXVECTOR3(0, 0, 0));
    ExpectNear(app->target, D3DXVECTOR3(-0.70710678f, 0, 0.70710678f));
    ExpectNear(app->up, D3DXVECTOR3(0, 1, 0));
    // Five more frames would bring the time to 3.5 s; it must stop at the duration of 2.
    Frames(5, 0.5);
    EXPECT_DOUBLE_EQ(CurrentSceneCamera().time, 2.0);
    SceneManager()->Draw();
    // At yaw 90 the direction is (-sin 90, 0, cos 90) = (-1, 0, 0).
    ExpectNear(app->target, D3DXVECTOR3(-1, 0, 0));
}

TEST_F(SceneParticles, ProjectionUsesTheFieldOfViewOrPiOverThree) {
    SceneSetInfo(4, 1, 1, 1, nullptr);
    ASSERT_EQ(SceneExec(false), 1);
    D3D9().ClearCalls();
    // Field of view 0 means not set, and Draw then falls back to pi / 3.
    SceneSetFov(0);
    SceneManager()->Draw();
    D3DApplication* app = D3DApplication::Get();
    EXPECT_FLOAT_EQ(app->fov, 3.1415927f / 3);
    EXPECT_FLOAT_EQ(app->aspect, 1024.0f / 576.0f);
    EXPECT_EQ(app->znear, 1.0f);
    EXPECT_EQ(app->zfar, 2000.0f);
    SceneSetFov(90);
    SceneManager()->Draw();
    EXPECT_FLOAT_EQ(app->fov, 90 * kDeg);
    // Left on the device afterwards.
    D3DMATRIX m;
    // Read back from the device itself, which shows that Draw does not restore the earlier
    // projection.
    device->GetTransform(D3DTS_PROJECTION, &m);
    EXPECT_FLOAT_EQ(m._11, app->projection._11);
    EXPECT_EQ(Calls("SetFVF", "0x1C4"), 2);
    // Invisible: nothing set.
    SceneManager()->visible = false;
    SceneSetFov(60);
    SceneManager()->Draw();
    // Still the 90 degrees of the last visible draw, although 60 is set by now.
    EXPECT_FLOAT_EQ(app->fov, 90 * kDeg);
}

TEST_F(SceneParticles, PrewarmRunsTheTypesStepsWithoutAdvancingTheEffectTime) {
    struct Case {
        int32_t type;
        double density;
        size_t emitted;
    };
    // 150 steps of one flake (0.05 / 0.05), 50 steps of no mote (0.05 < 0.1),
    // 150 steps of two strips at density 2, 10 steps of ten streaks, none for type 4.
    const Case cases[] = {{0, 1, 150}, {1, 1, 0}, {2, 2, 300}, {3, 1, 100}, {4, 1, 0}};
    // With steps of 0.05 s, type 2 at density 2 has a period of 0.025 s, so two strips a step and
    // 300 in 150 steps; type 3 gets 0.05 / 0.005 = 10 a step. Type 1 needs 0.1 s for one mote, and
    // a step too short for a whole period gives none, without carrying the rest over.
    for (const Case& c : cases) {
        // Each case needs a new manager, and the allocation record is cleared so that it holds
        // this pre-warm alone.
        SceneRelease();
        allocations.clear();
        SceneSetInfo(c.type, 1, 1, c.density, nullptr);
        ASSERT_EQ(SceneExec(true), 1);
        EXPECT_EQ(Allocated("CBillboard"), c.emitted) << c.type;
        EXPECT_EQ(SceneManager()->time, 0) << c.type;
    }
    // Type 1 at density 2: one mote per step.
    SceneRelease();
    allocations.clear();
    SceneSetInfo(1, 1, 1, 2, nullptr);
    SceneExec(true);
    EXPECT_EQ(Allocated("CBillboard"), 50u);
}

TEST_F(SceneParticles, EmissionFollowsThePeriodGrid) {
    // A type's base period divided by the density: 0.05 / 2, 0.1 / 2, 0.05 / 4 and 0.005 / 1. For
    // type 5, which has no base period, the argument comes back unchanged.
    EXPECT_DOUBLE_EQ(SceneEmissionPeriod(0, 2), 0.025);
    EXPECT_DOUBLE_EQ(SceneEmissionPeriod(1, 2), 0.05);
    EXPECT_DOUBLE_EQ(SceneEmissionPeriod(2, 4), 0.0125);
    EXPECT_DOUBLE_EQ(SceneEmissionPeriod(3, 1), 0.005);
    EXPECT_DOUBLE_EQ(SceneEmissionPeriod(5, 0.3), 0.3);
    SceneSetInfo(1, 1, 1, 1, nullptr);  // one mote every 0.1 s
    ASSERT_EQ(SceneExec(false), 1);
    allocations.clear();
    Frames(1, 0.25);                    // dt 0
    EXPECT_EQ(Allocated("CBillboard"), 0u);
    // Emission counts the multiples of 0.1 s passed since the start, so the frames give 2, 3, 2
    // and 3 motes. Dividing each 0.25 s frame by itself would give 2 every time and lose two of
    // the ten.
    Frames(4, 0.25);                    // t = 1.0: ten boundaries
    EXPECT_EQ(Allocated("CBillboard"), 10u);
}

TEST_F(SceneParticles, DensityZeroEmitsNothing) {
    SceneSetInfo(0, 1, 1, 0, nullptr);
    // Density 0 leaves no usable period, so both the pre-warm and the updates must skip emission.
    ASSERT_EQ(SceneExec(true), 1);
    Frames(10, 0.1);
    EXPECT_EQ(Allocated("CBillboard"), 0u);
    EXPECT_TRUE(SceneManager()->particles.empty());
}

TEST_F(SceneParticles, EmissionsPerUpdateAndTheParticleListAreCapped) {
    // The densest streaks: 0.005 / 100 s apart, so a 1-s update would ask for 20000.
    SceneSetInfo(3, kSceneSpeedMin, 1, 1e9, nullptr);
    ASSERT_EQ(SceneExec(false), 1);
    Frames(1, 1.0);
    allocations.clear();
    Frames(1, 1.0);
    // One update stops at the emission cap, however many periods it spans.
    EXPECT_EQ(Allocated("CBillboard"), size_t(kSceneEmitCap));
    Frames(10, 1.0);
    // Ten more updates fill the list to its own cap. The live count equals the size, so the cap
    // holds while no place is free for reuse.
    EXPECT_EQ(SceneManager()->particles.size(), kSceneParticleCap);
    EXPECT_EQ(Live(), kSceneParticleCap);  // they fall for 20 s or more at the lowest speed
}

TEST_F(SceneParticles, DeadParticlesAreReusedInPlace) {
    // Fast streaks die within the frame they were made in.
    SceneSetInfo(3, kSceneSpeedMax, 1, 1, nullptr);
    ASSERT_EQ(SceneExec(false), 1);
    Frames(1, 0.1);
    Frames(1, 0.1);  // about twenty streaks, gone at once
    // A copy of the pointers, since the list itself changes in the frames that follow.
    const std::vector<CBillboard*> before = SceneManager()->particles;
    // 0.1 / 0.005 gives 20 streaks; rounding at the period grid can move one across the frame's
    // edge.
    ASSERT_GE(before.size(), 19u);
    ASSERT_LE(before.size(), 21u);
    EXPECT_EQ(Live(), 0u);
    Frames(4, 0.1);
    // The same objects in the same places, with room for one more a frame.
    const std::vector<CBillboard*>& after = SceneManager()->particles;
    ASSERT_LE(after.size(), 22u);
    // Compares addresses: each old object must still be at its old index.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // Five emitting frames of about 20 make about 100 emissions, with a margin for rounding, from
    // a list of at most 22 objects.
    EXPECT_GE(Allocated("CBillboard"), 95u);
}

TEST_F(SceneParticles, FlakesStartAtTheTopOfTheAreaAroundTheViewTarget) {
    SceneSetInfo(0, 2, 1, 1, nullptr);
    ASSERT_EQ(SceneExec(false), 1);
    Frames(1, 0.05);
    // The first frame has dt 0; the second spans exactly one period of 0.05 s and so makes one
    // flake.
    Frames(1, 0.05);
    ASSERT_EQ(SceneManager()->particles.size(), 1u);
    CBillboard* p = SceneManager()->particles[0];
    EXPECT_EQ(p->kind, 5);
    EXPECT_FLOAT_EQ(p->initial.position.y, 50);
    EXPECT_LE(std::fabs(p->initial.position.x), 50);
    EXPECT_LE(std::fabs(p->initial.position.z - 100), 50);
    // Lifetime |top - bottom| / (m speed) / 4 with m in [0.8, 1].
    EXPECT_GE(p->duration, 100 / 2.0 * 0.25 - 1e-6);
    EXPECT_LE(p->duration, 100 / (0.8 * 2.0) * 0.25 + 1e-4);
    EXPECT_EQ(p->tracks[kTrackPosition].fn, &TrackFlutterFall);
    // The fall ends below the area by the flake's size plus 1, so the flake has left it before it
    // dies.
    EXPECT_FLOAT_EQ(p->tracks[kTrackPosition].p1[1], -50 - (p->initial.size.x + 1));
    const uint32_t alpha = p->initial.color >> 24;
    // The bounds are 0.4 and 0.8 of 255.
    EXPECT_GE(alpha, 102u);
    EXPECT_LT(alpha, 204u);
    EXPECT_EQ(p->initial.color & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(SceneParticles, FlutterFallCirclesInTheVerticalPlaneOfItsDirection) {
    const float init[3] = {0, 10, 0}, p1[3] = {0, 0, 0};
    float out[3];
    // Half way down (5), turned a quarter (c t = pi / 2): the circle's top, amplitude 2.
    const float facing_x[3] = {3.1415927f / 2, 2, 0};
    // The last array holds the turning rate, the amplitude and the direction of the circle's
    // plane. At 1 s of 2 the fall from 10 to 0 is at 5, and the circle adds 2 x sin(pi / 2) = 2 to
    // the height and 2 x cos(pi / 2) = 0 sideways.
    ASSERT_TRUE(TrackFlutterFall(out, init, 1.0, 2.0, t_lerp, p1, facing_x));
    EXPECT_NEAR(out[0], 0, 1e-5);
    EXPECT_NEAR(out[1], 7, 1e-5);
    EXPECT_NEAR(out[2], 0, 1e-5);
    // Turned half (c t = pi) in the plane of direction pi / 2: -2 along z.
    const float facing_z[3] = {3.1415927f, 2, 3.1415927f / 2};
    // Now cos(pi) = -1 puts the whole amplitude sideways, along z because the direction is pi / 2,
    // and sin(pi) adds nothing to the height of 5.
    ASSERT_TRUE(TrackFlutterFall(out, init, 1.0, 2.0, t_lerp, p1, facing_z));
    EXPECT_NEAR(out[0], 0, 1e-5);
    EXPECT_NEAR(out[1], 5, 1e-5);
    EXPECT_NEAR(out[2], -2, 1e-5);
}

TEST_F(SceneParticles, MoreThan256LiveParticlesDrawInSeveralCalls) {
    SceneSetInfo(0, kSceneSpeedMin, 1, 20, nullptr);  // a flake every 0.0025 s, falling slowly
    ASSERT_EQ(SceneExec(false), 1);
    Frames(1, 0.1);
    Frames(8, 0.1);
    const size_t live = Live();
    // Eight frames of 40 flakes make about 320, which needs one full batch of 256 and one partial
    // batch. The upper bound of 512 keeps the expected number of calls at two.
    ASSERT_GT(live, 256u);
    ASSERT_LE(live, 512u);
    D3D9().ClearCalls();
    SceneManager()->Draw();
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), 2);
    // A full batch: 256 billboards with four vertices and two triangles each.
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP", "4, 0, 1024, 512, 101, 32"), 1);
    // With 320 live flakes, 64 remain, which is 256 vertices and 128 triangles.
    const size_t rest = 4 * (live - 256);
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP", "4, 0, " + std::to_string(rest) + ", " + std::to_string(rest / 2) +
                                                  ", 101, 32"),
              1);
}

TEST_F(SceneParticles, TextureLoadsByItsBareNameOrIsLeftOut) {
    WriteEffectTexture("snowflake");
    SceneSetInfo(0, 1, 1, 1, "snowflake");
    ASSERT_EQ(SceneExec(false), 1);
    EXPECT_NE(SceneManager()->texture, nullptr);
    SceneSetInfo(0, 1, 1, 1, "missing");
    // Runs on the same manager, which must drop the earlier texture when the new one fails to
    // load.
    SceneExec(false);
    EXPECT_EQ(SceneManager()->texture, nullptr);
}

TEST_F(SceneParticles, OneManagerWhichReleaseAndDeleteAllEffectsEnd) {
    EXPECT_EQ(SceneManager(), nullptr);
    ASSERT_EQ(SceneExec(false), 1);
    CSceneMgr* first = SceneManager();
    EXPECT_EQ(first->kind, 5);
    EXPECT_EQ(first->pause_group, kPauseGroupScene);
    EXPECT_EQ(first->draw_mask, kPauseGroupScene);
    EXPECT_TRUE(first->registered());
    // A second SceneExec keeps the manager, even with the pre-warm asked for; the same pointer and
    // a count of 1 show it.
    ASSERT_EQ(SceneExec(true), 1);
    EXPECT_EQ(SceneManager(), first);
    EXPECT_EQ(CountOf<CSceneMgr>(), 1u);
    SceneRelease();
    EXPECT_EQ(SceneManager(), nullptr);
    EXPECT_EQ(CountOf<CSceneMgr>(), 0u);
    SceneRelease();  // nothing to delete
    SceneExec(false);
    // The manager lives in the effect table and is deleted with the rest, so SceneManager() must
    // return null afterwards and not the old pointer.
    DeleteAllEffects();
    EXPECT_EQ(SceneManager(), nullptr);
    // The setup survives the manager.
    SceneSetFov(45);
    SceneExec(false);
    SceneRelease();
    EXPECT_FLOAT_EQ(SceneFieldOfView(), 45 * kDeg);
}

TEST_F(SceneParticles, AManagerThatCannotBeAllocatedDoesNothing) {
    // Index 0 is the first allocation of this test, the manager itself.
    fail_allocation_at = 0;
    EXPECT_EQ(SceneExec(true), 0);
    EXPECT_EQ(SceneManager(), nullptr);
}

TEST_F(SceneParticles, TheInstalledEffectServicesRunTheScene) {
    // From here the calls go through the contract interface, while the checks read the scene's own
    // state to show that each call arrives there.
    contracts::install_effects(&effect::services());
    contracts::Effects& e = contracts::effects();
    e.SceneSetInfo(1, 2, 3, 4, nullptr);
    EXPECT_EQ(CurrentSceneInfo().texture_name, "firefly");
    EXPECT_FLOAT_EQ(CurrentSceneInfo().speed, 2);
    e.SceneSetArea(5, 6, 7);
    EXPECT_EQ(CurrentSceneInfo().area[2], 5);
    e.SceneSetCamera(0, 30, 0, 0);
    EXPECT_FLOAT_EQ(CurrentSceneCamera().from[0], 30 * kDeg);
    e.SceneSetCamera(1, 60, 0, 0);
    // The turn of 1 s starts at the 30 degrees set by the snap, as it does with the free
    // functions.
    EXPECT_FLOAT_EQ(CurrentSceneCamera().from[0], 30 * kDeg);
    EXPECT_FLOAT_EQ(CurrentSceneCamera().to[0], 60 * kDeg);
    e.SceneSetFov(90);
    EXPECT_FLOAT_EQ(SceneFieldOfView(), 90 * kDeg);
    EXPECT_EQ(e.SceneExec(false), 1);
    EXPECT_NE(SceneManager(), nullptr);
    e.SceneRelease();
    EXPECT_EQ(SceneManager(), nullptr);
}

}  // namespace
