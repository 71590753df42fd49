// Thunder and lightning spawners: the checked grid size and twinkle count
// from data, the volts and where they strike, the balls and grids with their
// sounds (the quieter "ef930b"), the galaxy ball's strikes, the bolts of the
// dust column, the planet spark over the camera's look-at point and the
// thunder beam.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect/classes/charge_auras.h"
#include "effect/classes/galaxy_ball.h"
#include "effect/classes/uppers.h"
#include "effect/effect_tracks.h"
#include "effect/effect_view.h"
#include "effect/builders/track_functions.h"
#include "effect/spawners/thunder_spawners.h"
#include "foundation/system/seam_log.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

using Strings = std::vector<std::string>;
constexpr double kThunderPi = 3.14159265358979323846;
// These two, with their negated and NaN forms, stand for bad values read from data. A NaN fails
// every comparison, so a range check alone can let it through, and an infinity has to be told
// apart from a merely huge number such as 1e30.
const float kThunderNaN = std::numeric_limits<float>::quiet_NaN();
const float kThunderInf = std::numeric_limits<float>::infinity();

// Runs each spawner against the world that the base fixture sets up, then reads back what it left
// behind: objects by type through InTable, billboards in order of placing through placed and At,
// ring models through Models, and sounds through Sounds and DelayedSounds. Tests that go through
// several cases call NextRound before each one, since their exact counts must not include what an
// earlier case made. On an object, a time below zero is a delay: -0.5 means that it starts half a
// second later.
class ThunderSpawnersTest : public effecttest::SpawnerFamilyTest {
protected:
    // Trace recording is global state, so it is switched off and emptied here, or a test that
    // called Trace would leave its steps to the next one. The base fixture is torn down last.
    void TearDown() override {
        foundation::set_trace_recording(false);
        foundation::clear_traced_steps();
        SpawnerFamilyTest::TearDown();
    }
    // Clears before it starts recording, so traced_steps holds only what is logged after this
    // call. The tests that use it then require the list to be still empty after the spawn.
    static void Trace() {
        foundation::clear_traced_steps();
        foundation::set_trace_recording(true);
    }
};

// Both helpers turn a number from data into a loop count, so whatever comes in, the result has to
// be a small whole number.
TEST_F(ThunderSpawnersTest, GridSizeAndTwinkleCountFromDataAreChecked) {
    struct Grid {
        double value;
        int32_t size;
    };
    // The size is cut to a whole number and held to 1 to 6: 2.9 gives 2 and 7 gives 6. Infinity
    // gives 1 while the finite 1e30 gives 6, so non-finite values must be caught before the upper
    // limit is applied.
    for (const Grid& c : {Grid{kThunderNaN, 1}, Grid{kThunderInf, 1}, Grid{-kThunderInf, 1}, Grid{-5, 1}, Grid{0, 1}, Grid{2.9, 2},
                          Grid{3, 3}, Grid{6, 6}, Grid{7, 6}, Grid{1e30, 6}})
        EXPECT_EQ(ThunderGridSize(c.value), c.size) << c.value;
    struct Count {
        float length;
        int32_t bursts;
    };
    // One burst for each full 3 of length, rounded down: 9.5 / 3 is 3.17, which gives 3, and 2.9
    // gives none. A huge finite length stops at kSpawnCountCap, but an infinite one gives 0, not
    // the cap.
    for (const Count& c : {Count{kThunderNaN, 0}, Count{kThunderInf, 0}, Count{-kThunderInf, 0}, Count{-9, 0}, Count{2.9f, 0},
                           Count{3, 1}, Count{9.5f, 3}, Count{1e30f, kSpawnCountCap}})
        EXPECT_EQ(LightningVoltBurstCount(c.length), c.bursts) << c.length;
}

TEST_F(ThunderSpawnersTest, LightningVoltLaysTwinkleBurstsAlongItsLength) {
    SpawnRequest r;
    r.position = D3DXVECTOR3(2, 1, 0);
    r.scale = 10;
    r.direction = 1;
    r.value_a = 9;
    r.start_time = -0.5;
    Trace();
    // With A = 9 the bursts stand at x = 2, 5 and 8. The volt takes the request's start time of
    // -0.5, while the bursts and rings below count their own delays from zero.
    efEffect::CLightningVolt* volt = SpawnLightningVolt_Id143(r);
    EXPECT_TRUE(foundation::traced_steps().empty()) << "the trailing smoke is made by its own family";
    ASSERT_NE(volt, nullptr);
    EXPECT_TRUE(volt->registered());
    EXPECT_DOUBLE_EQ(volt->time, -0.5);
    const auto bursts = InTable<efEffect::CTwinkleBom>();
    ASSERT_EQ(bursts.size(), 3u);  // A / 3
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(bursts[j]->position.x, 2 + 3.0f * float(j)) << j;  // x + A f j / n
        // The height is checked only as a range, unlike x and z, which are fixed by the request
        // and the index.
        EXPECT_GE(bursts[j]->position.y, 0.0f);
        EXPECT_LE(bursts[j]->position.y, 2.0f);
        EXPECT_FLOAT_EQ(bursts[j]->position.z, 0);
        EXPECT_NEAR(bursts[j]->time, -0.04 * double(j), 1e-12);
        EXPECT_DOUBLE_EQ(bursts[j]->duration, 0.4);
        EXPECT_FLOAT_EQ(bursts[j]->size, 2);
        EXPECT_FLOAT_EQ(bursts[j]->reach, 2.2f);
        EXPECT_EQ(bursts[j]->colour, 0x80C86432u);
    }
    const auto rings = Models();
    // Stops the test if a ring is missing, because the loop below indexes all four. The steps
    // between starts are uneven, 0.07, 0.08 and 0.07, so they are listed rather than computed.
    ASSERT_EQ(rings.size(), 4u);
    const double starts[] = {0, -0.07, -0.15, -0.22};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(rings[i]->time, starts[i], 1e-12) << i;

    struct Case {
        float a;
        size_t bursts;
        bool volt;
    };
    // Too short or negative a length still makes the volt, only without bursts. A length that is
    // not finite makes neither: the spawner returns null. 1e30 is finite, so it makes the volt and
    // the capped number of bursts.
    for (const Case& c : {Case{2.9f, 0, true}, Case{-3, 0, true}, Case{kThunderNaN, 0, false}, Case{kThunderInf, 0, false},
                          Case{1e30f, size_t(kSpawnCountCap), true}}) {
        NextRound();
        r.value_a = c.a;
        EXPECT_EQ(SpawnLightningVolt_Id143(r) != nullptr, c.volt) << c.a;
        EXPECT_EQ(InTable<efEffect::CTwinkleBom>().size(), c.bursts) << c.a;
    }
}

// Each case sends the same request to a different spawner, so the table shows what each one takes
// from it and what it sets itself. All of them pass value_a on as the strike delay and start_time
// as the volt's time.
TEST_F(ThunderSpawnersTest, ThunderVoltsStrikeWhereAndWhenAsked) {
    struct Case {
        const char* name;
        // Some spawners return the volt and others return nothing, so a case fills exactly one of
        // the two pointers and leaves the other null.
        efEffect::CThunderVolt* (*spawn)(const SpawnRequest&);
        void (*spawn_void)(const SpawnRequest&);
        D3DXVECTOR3 at;
        float size;
        int32_t flags;
        Strings sounds;
    };
    // The request is at (3, 5, 7) with scale 6. 134 and 109 replace the height and move z from 7
    // to 6, with the scale as size, and differ from each other only in flags. 349 and 350 keep the
    // point as given with size 4, and only 350 plays sounds.
    const Case cases[] = {
        {"134", SpawnThunderVolt_Id134, nullptr, {3, 0.3f, 6}, 6, 1, {}},  // height 0.3 whatever the request's
        {"109", SpawnThunderVolt_Id109, nullptr, {3, 0.3f, 6}, 6, 0, {}},
        {"349", nullptr, SpawnThunderVolt_Id349, {3, 5, 7}, 4, 0, {}},
        {"350", nullptr, SpawnThunderVolt_Id350, {3, 5, 7}, 4, 0, {"ef933", "ef931"}},
    };
    SpawnRequest r;
    r.position = D3DXVECTOR3(3, 5, 7);
    r.scale = 6;
    r.value_a = 0.5f;
    r.start_time = -0.25;
    for (const Case& c : cases) {
        NextRound();
        // Only the returning form has a pointer to test for null. For both forms the volt itself
        // is looked up in the table afterwards.
        if (c.spawn) EXPECT_NE(c.spawn(r), nullptr);
        else c.spawn_void(r);
        const auto volts = InTable<efEffect::CThunderVolt>();
        ASSERT_EQ(volts.size(), 1u) << c.name;
        EXPECT_EQ(volts[0]->position, c.at) << c.name;
        EXPECT_FLOAT_EQ(volts[0]->size, c.size) << c.name;
        EXPECT_EQ(volts[0]->flags, c.flags) << c.name;
        EXPECT_DOUBLE_EQ(volts[0]->delay, 0.5) << c.name;
        EXPECT_DOUBLE_EQ(volts[0]->time, -0.25) << c.name;
        EXPECT_EQ(Sounds(), c.sounds) << c.name;
    }
    // A strike time that is no number is not given: the volt does not wait for ever.
    NextRound();
    r.value_a = kThunderNaN;
    // Uses the same request as the loop, with only the strike time spoiled, so the delay of 0 can
    // come only from the NaN.
    ASSERT_NE(SpawnThunderVolt_Id134(r), nullptr);
    EXPECT_DOUBLE_EQ(InTable<efEffect::CThunderVolt>()[0]->delay, 0.0);
}

TEST_F(ThunderSpawnersTest, ThunderBallOfSizeFromScale) {
    SpawnThunderBall_Id36(D3DXVECTOR3(1, 2, 3), 10);
    auto balls = InTable<CThunderBall>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_DOUBLE_EQ(balls[0]->duration, 0.5);
    EXPECT_EQ(balls[0]->centre, D3DXVECTOR3(1, 2, 3));
    EXPECT_FLOAT_EQ(balls[0]->radius, 18);  // 1.1 scale + 7
    EXPECT_FLOAT_EQ(balls[0]->width_factor, 0.7f);
    EXPECT_EQ(balls[0]->sparks, 1);
    EXPECT_EQ(balls[0]->second_color, 1);
    EXPECT_EQ(Sounds(), (Strings{"ef153", "ef098"}));

    NextRound();
    SpawnThunderBall_Id401(D3DXVECTOR3(1, 2, 3), 10);
    balls = InTable<CThunderBall>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_FLOAT_EQ(balls[0]->radius, 18);
    const Strings sounds = Sounds();
    // Guards the end() - 2 below, which would be undefined with fewer than two sounds. Only the
    // last two are compared, because the kill hit plays its own first.
    ASSERT_GE(sounds.size(), 2u);
    EXPECT_EQ(Strings(sounds.end() - 2, sounds.end()), (Strings{"ef153", "ef098"}));  // after the kill hit's
    EXPECT_GT(placed.size(), 0u);
}

TEST_F(ThunderSpawnersTest, ThunderGridsAndTheirSounds) {
    // Volumes are compared together with names, as the quiet "ef930b" is played at 95 and the rest
    // at 100. DeviceVolume turns both into the units in which the played sounds are recorded.
    const int32_t full = DeviceVolume(100), quiet = DeviceVolume(95);
    using Played = std::vector<std::pair<std::string, int32_t>>;
    struct Case {
        const char* name;
        void (*at)(const D3DXVECTOR3&);
        void (*sized)(const D3DXVECTOR3&, float, int32_t, bool, bool);
        int32_t grid;
        bool diamond;
        // A square of size n has (2n - 1) squared cells: 9 for 2, and 121 for 6. A diamond has
        // 2n(n - 1) + 1: 13 for 3, and 61 for 6. One ball is expected for each cell.
        size_t balls;  // the lattice cells
        Played sounds;
    };
    const Played plain = {{"ef153", full}, {"ef931", full}};
    const Played quiet_b = {{"ef153", full}, {"ef931", full}, {"ef930b", quiet}};
    const Played loud = {{"ef153", full}, {"ef931", full}, {"ef930", full}, {"ef803", full}};
    const Played both = {{"ef153", full}, {"ef931", full}, {"ef930b", quiet}, {"ef803", full}};
    // The extremes of the type show that the size is clamped: the least gives a single cell and
    // the greatest gives 6, so 11 x 11 = 121 balls. Arithmetic done on them before the clamp could
    // overflow.
    const int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
    // The grid and diamond columns are read only for the sized spawners. For those that take just
    // a point, the lattice is fixed inside the spawner and shows only in the number of balls.
    const Case cases[] = {
        {"419", SpawnThunderBall_Id419, nullptr, 0, true, 5, plain},
        {"51", SpawnThunderBall_Id51, nullptr, 0, true, 13, quiet_b},
        {"53", SpawnThunderBall_Id53, nullptr, 0, true, 13, loud},
        {"420", SpawnThunderBall_Id420, nullptr, 0, true, 25, both},
        {"52 square 2", nullptr, SpawnThunderBall_Id52, 2, false, 9, quiet_b},
        {"52 diamond 6", nullptr, SpawnThunderBall_Id52, 6, true, 61, quiet_b},
        {"52 negative", nullptr, SpawnThunderBall_Id52, -7, false, 1, quiet_b},
        {"52 least", nullptr, SpawnThunderBall_Id52, least, true, 1, quiet_b},
        {"54 most", nullptr, SpawnThunderBall_Id54, most, false, 121, loud},
        {"54 diamond 3", nullptr, SpawnThunderBall_Id54, 3, true, 13, loud},
    };
    for (const Case& c : cases) {
        NextRound();
        if (c.at) c.at(D3DXVECTOR3(0, 0, 0));
        else c.sized(D3DXVECTOR3(0, 0, 0), 1.6f, c.grid, true, c.diamond);
        EXPECT_EQ(InTable<CThunderBall>().size(), c.balls) << c.name;
        EXPECT_EQ(effecttest::PlayedSoundVolumes(), c.sounds) << c.name;
    }
}

// Follows the effect in time: billboards gather first, the ball appears at 0.7 seconds, and the
// strikes come from 3.4 seconds on. At scale 1 the ball's centre c0 is 12 above the given point
// and its radius is 5.
TEST_F(ThunderSpawnersTest, GalaxyBallGathersThenStrikesSixteenPoints) {
    const D3DXVECTOR3 p(0, 0, 0), c0(0, 12, 0);
    SpawnGalaxyBall(p, 1);
    ASSERT_GE(placed.size(), 101u);
    // The first hundred billboards are the gathering ones, started 0.02 seconds apart, so the last
    // begins at 1.98. The checks by index here and at 100 rely on their being placed before the
    // ground glow.
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(placed[i].texture, "ball_05");
        const CBillboard* b = At(i);
        EXPECT_NEAR(b->time, -0.02 * double(i), 1e-12);
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_EQ(b->initial.color, 0xB46450DCu);
        EXPECT_EQ(Fn(b, kTrackPosition), TrackBlendVec3);
        EXPECT_FLOAT_EQ(P1(b, kTrackPosition)[1], 12.0f);
        // Each one starts 1 to 1.5 ball radii from the centre, 5 to 7.5, and its position track
        // leads to the centre's height of 12. The small tolerance allows for float rounding in the
        // square root.
        const D3DXVECTOR3 v = b->initial.position - c0;
        const float reach = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_GE(reach, 5.0f - 1e-4f);
        EXPECT_LE(reach, 7.5f + 1e-4f);
    }
    const CBillboard* ground = At(100);
    EXPECT_EQ(placed[100].texture, "ball_05");
    EXPECT_DOUBLE_EQ(ground->time, -0.7);
    EXPECT_EQ(Fn(ground, kTrackSize), TrackLerpVec2Until);
    EXPECT_FLOAT_EQ(P1(ground, kTrackSize)[0], 7.5f);
    // The third track value is the part of the life at which the move ends: the glow reaches 7.5
    // after 0.6 of its life and then holds that size.
    EXPECT_FLOAT_EQ(P2(ground, kTrackSize)[0], 0.6f);
    size_t rings = 0;
    // Counted by texture, since these rings share the list with the other billboards. There are as
    // many as there are strike points.
    for (const effecttest::PlacedBillboard& b : placed) rings += b.texture == "circle_11";
    EXPECT_EQ(rings, 16u);

    const auto galaxy = InTable<efEffect::CGalaxyBall>();
    ASSERT_EQ(galaxy.size(), 1u);
    EXPECT_EQ(galaxy[0]->centre, c0);
    EXPECT_FLOAT_EQ(galaxy[0]->radius, 5);
    EXPECT_DOUBLE_EQ(galaxy[0]->time, -0.7);
    const auto models = Models();
    ASSERT_EQ(models.size(), 3u);
    // The models start at 3.4, 3.45 and 3.5 seconds, just as the strikes begin.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(models[j]->time, -(3.4 + 0.05 * j), 1e-12);
    const auto gathers = InTable<efEffect::CConcentrate>();
    ASSERT_EQ(gathers.size(), 2u);
    EXPECT_EQ(gathers[0]->colour, 0x78FFFFFFu);
    EXPECT_EQ(gathers[1]->colour, 0x786464C8u);
    EXPECT_DOUBLE_EQ(gathers[1]->time, -3.4);

    const auto balls = InTable<CThunderBall>();
    // Eight steps of pi / 4, each with an inner point at radius 10 and an outer one at radius 20,
    // so even indices are inner and odd ones outer.
    ASSERT_EQ(balls.size(), 16u);
    // k = 0: radius 10 at angle 0, then radius 20 turned by pi / 8.
    EXPECT_NEAR(balls[0]->centre.x, 10, 1e-4);
    EXPECT_NEAR(balls[0]->centre.z, 0, 1e-4);
    EXPECT_NEAR(balls[1]->centre.x, 20 * std::cos(kThunderPi / 8), 1e-4);
    EXPECT_NEAR(balls[1]->centre.z, 20 * std::sin(kThunderPi / 8), 1e-4);
    // Index 15 is the outer point of k = 7. Its angle is 7 pi / 4 plus the turn of pi / 8, which
    // is 7.5 pi / 4, and x comes to about 18.48.
    EXPECT_NEAR(balls[15]->centre.x, 20 * std::cos(7.5 * kThunderPi / 4), 1e-4);
    for (const CThunderBall* b : balls) {
        EXPECT_FLOAT_EQ(b->radius, 9);
        EXPECT_FLOAT_EQ(b->width_factor, 1.2f);
        // Strikes fall between 3.4 and 3.6 seconds, so the earliest can coincide with the delayed
        // sounds expected at 3.4 below.
        EXPECT_LE(b->time, -3.4);
        EXPECT_GE(b->time, -3.6);
    }
    const auto bolts = InTable<CLightningVolt>();
    // Three bolts for each of the 16 points. The first goes from the ball's centre to the first
    // strike point and shares its ball's start time, so that bolt and impact show together.
    ASSERT_EQ(bolts.size(), 48u);
    EXPECT_EQ(bolts[0]->start, c0);
    EXPECT_NEAR(bolts[0]->end.x, 10, 1e-4);
    // The bend is at 0.7 of the ball's height, 0.7 x 12 = 8.4, and not half way at 6.
    EXPECT_NEAR(bolts[0]->middle.y, 8.4f, 1e-4);
    EXPECT_FLOAT_EQ(bolts[0]->width, 1.5f);
    EXPECT_FLOAT_EQ(bolts[1]->width, 0.75f);
    EXPECT_TRUE(bolts[0]->tapered);
    EXPECT_DOUBLE_EQ(bolts[0]->time, balls[0]->time);

    EXPECT_EQ(Sounds(), (Strings{"ef075", "ef104", "ef077"}));
    const std::vector<std::pair<std::string, double>> delayed = {
        {"ef940", 0.8}, {"ef146b", 3.4}, {"ef930", 3.4}, {"ef931", 3.4}, {"ef933", 3.4}};
    EXPECT_EQ(DelayedSounds(), delayed);
}

TEST_F(ThunderSpawnersTest, DustColumnBoltsRiseToHeightA) {
    SpawnRequest r;
    r.scale = 2;  // a = 1
    r.direction = 1;
    r.value_a = 10;
    r.value_b = 0.5f;
    Trace();
    SpawnSmoke_Id158(r);
    EXPECT_TRUE(foundation::traced_steps().empty()) << "the dust column is made by its own family";
    const auto runs = InTable<CLightningRun>();
    // Eight branches come first and then three strands of the main bolt. The two loops below
    // depend on this order.
    ASSERT_EQ(runs.size(), 11u);
    const D3DXVECTOR3 q(2, 0, -1);
    for (size_t i = 0; i < 8; ++i) {  // the branches, drawn over everything
        EXPECT_EQ(runs[i]->start, q);
        EXPECT_FALSE(runs[i]->depth_test);
        EXPECT_TRUE(runs[i]->tapered);
        EXPECT_DOUBLE_EQ(runs[i]->duration, 0.3);
        EXPECT_FLOAT_EQ(runs[i]->tail, 0.7f);
        EXPECT_FLOAT_EQ(runs[i]->width, 0.2f);
        EXPECT_EQ(runs[i]->segments, 3);  // int(3 a)
        // value_b is a delay in seconds, so 0.5 becomes a time of -0.5.
        EXPECT_DOUBLE_EQ(runs[i]->time, -0.5);
        EXPECT_NEAR(runs[i]->middle.x, (q.x + runs[i]->end.x) / 2, 1e-5);
    }
    EXPECT_LT(runs[0]->end.x, 2.0f);  // i = 0 leans to -x
    // Neighbouring branches lean to opposite sides of the foot at x = 2. How far they lean is not
    // fixed, so only the side is checked.
    EXPECT_GT(runs[1]->end.x, 2.0f);
    // The main bolt is one wide strand with two thin ones on the same path, from the foot up to A
    // = 10 with its middle at 5.
    const float widths[3] = {0.35f, 0.15f, 0.15f};
    for (size_t i = 8; i < 11; ++i) {  // the main bolt
        EXPECT_EQ(runs[i]->end, D3DXVECTOR3(2, 10, -1));
        EXPECT_EQ(runs[i]->middle, D3DXVECTOR3(2, 5, -1));
        EXPECT_TRUE(runs[i]->depth_test);
        EXPECT_NEAR(runs[i]->duration, 0.2, 1e-9);
        EXPECT_FLOAT_EQ(runs[i]->tail, 1.0f);
        EXPECT_FLOAT_EQ(runs[i]->width, widths[i - 8]);
        EXPECT_EQ(runs[i]->segments, 5);  // int(A) / 2
    }
    EXPECT_EQ(Sounds(), (Strings{"ef153", "ef931", "ef061", "ef933"})) << "the column's, then the dust's";

    // A height that is no number: no main bolt; a delay that is none: at once.
    NextRound();
    r.value_a = kThunderNaN;
    r.value_b = kThunderNaN;
    SpawnSmoke_Id158(r);
    // Of the eleven bolts, the three main ones need the height, so the eight branches are left.
    ASSERT_EQ(InTable<CLightningRun>().size(), 8u);
    EXPECT_DOUBLE_EQ(InTable<CLightningRun>()[0]->time, 0.0);
}

TEST_F(ThunderSpawnersTest, PlanetSparkOverTheCameraLookAtPoint) {
    ApplicationCamera camera;
    camera.look_at = D3DXVECTOR3(4, 5, 6);
    SetApplicationCameraForTest(&camera);
    SpawnRequest r;
    r.position = D3DXVECTOR3(-1, -2, 9);
    r.scale = 10;
    r.start_time = -0.3;
    efEffect::CPlanetThunderSpark* spark = SpawnPlanetThunderSpark(r);
    ASSERT_NE(spark, nullptr);
    // The point is the camera's look-at point moved by 2 along z. The request's position is set to
    // something quite different, so using it by mistake would show.
    EXPECT_EQ(spark->position, D3DXVECTOR3(4, 5, 8));
    EXPECT_FLOAT_EQ(spark->size, 1.0f);  // scale / 10
    EXPECT_DOUBLE_EQ(spark->time, -0.3);
    EXPECT_TRUE(spark->registered());  // nobody holds it: the table frees it
}

TEST_F(ThunderSpawnersTest, ThunderBeamAfterTheRotatingAttack) {
    // Recording starts before the spawn because the beam spawner also sets off the rotating
    // attack, whose sounds lead the list at the end.
    Trace();
    SpawnThunderBeam(D3DXVECTOR3(1, 0, 0), 14);
    EXPECT_TRUE(foundation::traced_steps().empty()) << "the rotating attack is the spin family's";
    const auto beams = InTable<efEffect::CThunderBeam>();
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_DOUBLE_EQ(beams[0]->duration, 1.0);
    EXPECT_EQ(beams[0]->centre, D3DXVECTOR3(1, 0, 0));
    EXPECT_FLOAT_EQ(beams[0]->scale, 0.35f);
    EXPECT_FLOAT_EQ(beams[0]->radius, 20);  // 20 scale / 14
    EXPECT_FLOAT_EQ(beams[0]->start_angle, 0);
    EXPECT_EQ(beams[0]->blue, 1);
    EXPECT_EQ(beams[0]->plain_bolt, 1);
    // The rotating attack's sounds first, then the beam's.
    EXPECT_EQ(Sounds(), (Strings{"ef060", "ef073", "ef704", "ef810", "ef933", "ef146b", "ef153", "ef931", "ef803"}));
}

TEST_F(ThunderSpawnersTest, VoltBurstIsLeftToTheTable) {
    SpawnRequest r;
    r.scale = 3;
    r.value_a = 6;
    efEffect::CLightningVolt* volt = SpawnLightningVolt_Id110(r);
    ASSERT_NE(volt, nullptr);
    // Being registered means that the table owns the volt and frees it. The returned pointer is
    // only for looking at or adjusting it, and the caller must not delete it.
    EXPECT_TRUE(volt->registered());
}

}  // namespace
