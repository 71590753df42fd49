// Smoke, dust and model spawners: the ground shock's rings, flashes and
// smoke; the smoke rings with their places, radii, colours, drifts and
// delays; SpawnSmoke_Id61's fixed scale; the smoke screen; the caller-owned
// fallback column; model failures that skip one model; the model bursts;
// the bound tables; and a sweep over extreme arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "effect/classes/smoke_wind.h"
#include "effect/classes/uppers.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/spawners/smoke_dust_spawners.h"
#include "tests/effect/builder_support.h"

namespace {

using efEffect::CSmoke;
using Delayed = std::vector<std::pair<std::string, double>>;

// Most tests here place smoke or models next to billboards, so they read two records: the effect
// table through InTable and Models, and the placed billboards through placed and Count.
class SmokeDustSpawnersTest : public effecttest::BuilderTest {
protected:
    // Empties the effects, the placed billboards, the played names and the sound state together.
    // Tests that spawn more than once and compare whole lists or exact counts need it in between.
    void Fresh() {
        DeleteAllEffects();
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();
    }
    // Models of a texture-independent kind: those whose UV rectangle starts as given.
    static std::vector<CEffectModel*> ModelsWithRect(float u1, float v1) {
        // The end corner of the UV rectangle serves as the key: (3, 0.8) picks out the shock's
        // rings and (8, 1) its flat flashes. The compare is exact, so the test must pass the very
        // figures the spawner uses.
        std::vector<CEffectModel*> out;
        for (CEffectModel* m : Models())
            if (m->params.rect[2] == u1 && m->params.rect[3] == v1) out.push_back(m);
        return out;
    }
    const D3DXVECTOR3 p{1, 2, 3};
};

TEST_F(SmokeDustSpawnersTest, SmokeRings) {
    // What one CSmoke must hold after the spawn. A negative time is the delay before the ring
    // starts.
    struct Ring {
        D3DXVECTOR3 at;
        float radius;
        double period;
        D3DCOLOR colour;
        double time;
    };
    struct Case {
        const char* name;
        // The spawners differ in their parameters, so each call is wrapped in a lambda that takes
        // none.
        std::function<void()> spawn;
        std::vector<Ring> rings;
    };
    const float s = 4;
    // At s = 4 the lift and the radius show each member's factors: Id190 rises s / 8 = 0.5 with
    // radius s, Id141 rises 0.2 s = 0.8 with radius 0.8 s = 3.2, and Id465 rises s / 2 = 2 with
    // radius 2 s = 8. Id61 has no scale and uses 15, so it rises 15 / 8 = 1.875. Where two equal
    // rings are listed, the spawner makes the same smoke twice.
    const Case cases[] = {
        {"190", [&] { SpawnSmoke_Id190(p, s); },
         {{p + D3DXVECTOR3(0, 0.5f, 0), 4, 0.012, 0x50F0F0F0u, -0.2}, {p + D3DXVECTOR3(0, 0.5f, 0), 4, 0.012, 0x50F0F0F0u, -0.2}}},
        {"61", [&] { SpawnSmoke_Id61(p); },
         {{p + D3DXVECTOR3(0, 1.875f, 0), 15, 0.012, 0x50F0F0F0u, -0.2},
          {p + D3DXVECTOR3(0, 1.875f, 0), 15, 0.012, 0x50F0F0F0u, -0.2}}},
        {"3", [&] { SpawnSmoke_Id3(p, s, nullptr); }, {{p + D3DXVECTOR3(0, 1, 0), 4, 0.03, 0xA0F0F0F0u, -0.4}}},
        {"141", [&] { SpawnSmoke_Id141(p, s); }, {{p + D3DXVECTOR3(0, 0.8f, 0), 3.2f, 0.012, 0xA0F0F0F0u, -0.2}}},
        {"465", [&] { SpawnSmoke_Id465(p, s); },
         {{p + D3DXVECTOR3(0, 2, 0), 8, 0.015, 0xA0F0F0F0u, -0.4}, {p + D3DXVECTOR3(0, 2, 0), 8, 0.015, 0xA0F0F0F0u, -0.4}}},
        // 0.5 s = 2: two rings of radius 2 at an eighth of it above.
        {"187", [&] { SpawnSmoke_Id187(p, s); },
         {{p + D3DXVECTOR3(0, 0.25f, 0), 2, 0.012, 0x78F0F0F0u, -0.2}, {p + D3DXVECTOR3(0, 0.25f, 0), 2, 0.012, 0x78F0F0F0u, -0.2}}},
    };
    for (const Case& c : cases) {
        Fresh();
        c.spawn();
        const auto smoke = InTable<CSmoke>();
        // The counts must agree before the loop, because it indexes the expected rings by the
        // position of the smoke.
        ASSERT_EQ(smoke.size(), c.rings.size()) << c.name;
        for (size_t i = 0; i < smoke.size(); ++i) {
            const Ring& r = c.rings[i];
            EXPECT_NEAR(smoke[i]->position.x, r.at.x, 1e-5f) << c.name;
            EXPECT_NEAR(smoke[i]->position.y, r.at.y, 1e-5f) << c.name;
            EXPECT_NEAR(smoke[i]->position.z, r.at.z, 1e-5f) << c.name;
            EXPECT_FLOAT_EQ(smoke[i]->end_radius, r.radius) << c.name;
            EXPECT_EQ(smoke[i]->start_radius, 0.0f) << c.name;
            EXPECT_EQ(smoke[i]->size_factor, 1.0f) << c.name;
            EXPECT_EQ(smoke[i]->period, r.period) << c.name;
            EXPECT_EQ(smoke[i]->color, r.colour) << c.name;
            EXPECT_EQ(smoke[i]->time, r.time) << c.name;
            // No case asks for a drift; Id3 gets a null pointer for it, which must leave the flag
            // at 0.
            EXPECT_EQ(smoke[i]->drift_flag, 0) << c.name;
        }
    }
}

TEST_F(SmokeDustSpawnersTest, DriftOfTheSmokeRing) {
    const D3DXVECTOR3 drift(1, 2, 3);
    // The drift is passed by pointer, and a non-null one both sets the flag and is stored.
    SpawnSmoke_Id3(p, 1, &drift);
    ASSERT_EQ(InTable<CSmoke>().size(), 1u);
    EXPECT_EQ(InTable<CSmoke>()[0]->drift_flag, 1);
    EXPECT_EQ(InTable<CSmoke>()[0]->drift, drift);
    Fresh();
    SpawnSmoke_Id147(p, 1, -2.5f);
    ASSERT_EQ(InTable<CSmoke>().size(), 1u);
    // Id147 takes a single number and uses it as a drift along x.
    EXPECT_EQ(InTable<CSmoke>()[0]->drift, D3DXVECTOR3(-2.5f, 0, 0));
}

// Id61 ignores any scale: the same as Id190 at 15.
TEST_F(SmokeDustSpawnersTest, Id61AlwaysUsesScaleFifteen) {
    // Both runs start from the same seed, so the sequences of textures can be compared name by
    // name even where the spawners draw random numbers.
    Seed();
    SpawnSmoke_Id61(p);
    const std::vector<std::string> fixed = Textures();
    placed.clear();
    DeleteAllEffects();
    Seed();
    SpawnSmoke_Id190(p, 15);
    EXPECT_EQ(Textures(), fixed);
    EXPECT_EQ(InTable<CSmoke>()[0]->end_radius, 15.0f);
}

TEST_F(SmokeDustSpawnersTest, TrailingSmokesOfId142) {
    SpawnRequest r;
    r.position = p;
    r.scale = 2;
    r.direction = -1;
    r.value_a = 10;  // c = 4
    SpawnSmoke_Id142(r);
    const auto smoke = InTable<CSmoke>();
    ASSERT_EQ(smoke.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // With direction -1 the smokes trail towards -x in steps of 2.4, so the fourth lies at 1 -
        // 7.2 = -6.2.
        EXPECT_NEAR(smoke[i]->position.x, p.x - 2.4f * i, 1e-5f) << i;
        // The first sits 2 below p and each next one 0.2 higher, giving y = 0, 0.2, 0.4 and 0.6.
        EXPECT_NEAR(smoke[i]->position.y, p.y + 0.2f * i - 2, 1e-5f) << i;
        // The radii shrink along the trail: 2.8, 2.4, 2.0 and 1.6.
        EXPECT_NEAR(smoke[i]->end_radius, (0.7f - 0.1f * i) * 4, 1e-5f) << i;
        EXPECT_EQ(smoke[i]->time, -0.2);
    }
    EXPECT_EQ(Count("spark_ball"), 12u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef061", "ef933"}));
}

TEST_F(SmokeDustSpawnersTest, GroundShockRingsFlashesAndSounds) {
    // m and b are the ring sizes expected at scale 5, written out as plain numbers so that the
    // test does not repeat the spawner's formula.
    const float s = 5, m = 2, b = 2.5f;
    SpawnSmoke_Id187(p, s);
    const auto shock = ModelsWithRect(3, 0.8f);
    ASSERT_EQ(shock.size(), 6u);
    // The rings come in two waves of three: 0.05 s between rings and 0.2 s between waves, so the
    // last one (k = 1, i = 2) starts after 0.3 s.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) {
            const CEffectModel* ring = shock[3 * k + i];
            EXPECT_DOUBLE_EQ(ring->time, -(0.05 * i + 0.2 * k));
            // A ring starts with no width and a height of 8. Its scale track leads to width 2 and
            // height 1, so it spreads out while it sinks.
            EXPECT_EQ(ring->params.scale, D3DXVECTOR3(0, 4 * m, 0));
            EXPECT_EQ(ring->params.color0, WithAlpha(0x87CDEBu, 50));
            EXPECT_EQ(ring->params.color1, WithAlpha(0x87CDEBu, 100));
            EXPECT_EQ(ring->duration, 0.4);
            EXPECT_EQ(ring->kind, 5);
            EXPECT_TRUE(ring->aim);
            EXPECT_EQ(ring->axis, D3DXVECTOR3(0, 1, 0));
            EXPECT_EQ(ring->tracks[kModelScale].p1[0], m);
            EXPECT_EQ(ring->tracks[kModelScale].p1[1], 0.5f * m);
            EXPECT_EQ(ring->tracks[kModelRect].p1[2], 1.0f);
            // The angle is drawn at random, so just its range of one full turn can be checked.
            EXPECT_GE(ring->params.angle, 0.0f);
            EXPECT_LE(ring->params.angle, 2 * 3.1415927f);
        }
    std::vector<CBillboard*> circles;
    // The texture name is compared with its capital C. The rings that Id229 adds use "circle_11"
    // in lower case, which keeps the two counts apart.
    for (const auto& q : placed)
        if (q.texture == "Circle_11") circles.push_back(q.billboard);
    ASSERT_EQ(circles.size(), 6u);
    // Index 4 is the second ring of the second wave, so its delay is 0.05 + 0.2 = 0.25 s, in step
    // with the shock rings.
    EXPECT_EQ(circles[4]->time, -(0.05 + 0.2));
    EXPECT_EQ(circles[0]->initial.color, 0x64C89664u);
    EXPECT_EQ(circles[0]->duration, 0.29);
    EXPECT_EQ(P1(circles[0], kTrackSize)[0], b);
    EXPECT_EQ(Curve(circles[0], kTrackSize), t_sqrt);
    EXPECT_EQ(ModelsWithRect(8, 1.0f).size(), 2u);  // the two flat ring flashes
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"se910", "ef060", "ef073"}));

    // Id229 adds three rings.
    Fresh();
    SpawnSmoke_Id229(p, s);
    EXPECT_EQ(Count("circle_11"), 2u);
    EXPECT_EQ(Count("circle_04"), 1u);
}

TEST_F(SmokeDustSpawnersTest, AMeshThatCannotBeBuiltSkipsOnlyThatModel) {
    platform::fake::D3D9().FailNext("CreateVertexBuffer", D3DERR_INVALIDCALL);
    SpawnSmoke_Id187(p, 1);
    // One of the six shock rings is lost with its vertex buffer; the other five and the six
    // circles still appear.
    EXPECT_EQ(ModelsWithRect(3, 0.8f).size(), 5u);
    EXPECT_EQ(Count("Circle_11"), 6u);
    Fresh();
    // The first failure has been used up, so it is set again for the second spawner.
    platform::fake::D3D9().FailNext("CreateVertexBuffer", D3DERR_INVALIDCALL);
    SpawnRequest r;
    r.position = p;
    r.scale = 1;
    SpawnEffectModel_Id327(r);
    // Seven of the eight rings are left.
    EXPECT_EQ(Models().size(), 7u);
}

TEST_F(SmokeDustSpawnersTest, EightExpandingRings) {
    SpawnRequest r;
    r.position = p;
    r.scale = 2;
    SpawnEffectModel_Id327(r);
    const auto rings = Models();
    ASSERT_EQ(rings.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // Each ring starts 0.07 s after the one before, so the eighth waits 0.49 s.
        EXPECT_DOUBLE_EQ(rings[i]->time, -0.07 * i);
        EXPECT_EQ(rings[i]->params.color0, 0x3C6464C8u);
        EXPECT_EQ(rings[i]->params.color1, 0x4664FA14u);
        EXPECT_EQ(rings[i]->duration, 0.7);
        EXPECT_TRUE(rings[i]->face_viewer);
        EXPECT_FALSE(rings[i]->depth_test);
        // Scale 2 leads to a width of 6 and a height of 0, so the ring ends flat.
        EXPECT_EQ(rings[i]->tracks[kModelScale].p1[0], 6.0f);
        EXPECT_EQ(rings[i]->tracks[kModelScale].p1[1], 0.0f);
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef70z2", "ef933"}));
}

TEST_F(SmokeDustSpawnersTest, FlashesAndDustOfId139And137) {
    SpawnRequest r;
    r.position = p;
    r.scale = 1;
    r.direction = 1;
    SpawnEffectModel_Id139(r);
    EXPECT_EQ(Count("spark_ball"), 12u);
    const auto flashes = Models();
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_EQ(flashes[0]->params.position, p + D3DXVECTOR3(0, 0.3f, 0));
    EXPECT_EQ(flashes[1]->time, -0.07);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef061", "ef933"}));
    // Direction 1 turns the billboards of Id139 to 115 degrees; the sparks of Id137 below stand at
    // 25, a quarter turn less.
    for (const auto& q : placed) EXPECT_NEAR(q.billboard->initial.rotation, 115 * 3.1415927f / 180, 1e-5f);
    Fresh();
    SpawnSmoke_Id137(r);
    for (const auto& q : placed)
        if (q.texture == "spark_ball") {
            EXPECT_NEAR(q.billboard->initial.rotation, 25 * 3.1415927f / 180, 1e-5f);
        }
    ASSERT_EQ(InTable<CSmoke>().size(), 1u);
    // The smoke lies 0.3 above p, as the flashes of Id139 do, and a further 0.125 on top of that.
    EXPECT_NEAR(InTable<CSmoke>()[0]->position.y, p.y + 0.3f + 0.125f, 1e-5f);
    EXPECT_FLOAT_EQ(InTable<CSmoke>()[0]->end_radius, 0.8f);
}

TEST_F(SmokeDustSpawnersTest, UppersOfId465) {
    SpawnSmoke_Id465(p, 2);
    const auto uppers = InTable<efEffect::CUpper>();
    ASSERT_EQ(uppers.size(), 2u);
    // The two uppers are made together and differ in the green part of their colour, 0x32 against
    // 0x50.
    EXPECT_EQ(uppers[0]->colour, 0xC8C83232u);
    EXPECT_EQ(uppers[1]->colour, 0xC8C85032u);
    EXPECT_EQ(uppers[0]->height_factor, 1.0f);
    EXPECT_EQ(uppers[0]->kind_of_parts, 5);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef064", "ef109", "ef802"}));
}

TEST_F(SmokeDustSpawnersTest, SmokeScreenFacesTheCamera) {
    // The disc is set square to the view, so a view straight down puts it in the xz plane, where
    // height and radius can be checked separately.
    SetCamera(D3DXVECTOR3(0, -1, 0));  // looking down: the disc lies flat
    SpawnSmokeBall(p);
    const auto balls = InTable<efEffect::CSmokeBall>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_EQ(balls[0]->color_a, 0xF0F0F0u);
    EXPECT_EQ(balls[0]->color_b, 0xB4B4B4u);
    ASSERT_EQ(Count("smoke_00"), 600u);
    for (size_t i = 0; i < 600; ++i) {
        CBillboard* puff = placed[i].billboard;
        // The 600 puffs are 200 steps of three. The step number c decides the shade, the start
        // time and how far out a puff may lie.
        const int c = int(i / 3);
        EXPECT_EQ(puff->kind, 2);
        EXPECT_EQ(puff->initial.color & 0x00FFFFFFu, c % 2 == 0 ? 0xB4B4B4u : 0xF0F0F0u) << i;
        // The alpha is drawn between 140 and 200. It is the starting value; the current colour
        // checked below still has alpha 0, so a waiting puff is invisible.
        EXPECT_GE(puff->initial.color >> 24, 140u);
        EXPECT_LE(puff->initial.color >> 24, 200u);
        EXPECT_EQ(puff->color >> 24, 0u);
        // The puffs follow each other in steps of 0.005 s after a first wait of 0.5 s, so the last
        // step starts at 1.495 s.
        EXPECT_DOUBLE_EQ(puff->time, -(0.5 + 0.005 * c));
        EXPECT_EQ(puff->depth_test, 0);
        // The disc of radius sqrt(c / 200) x 30 lifted by 10 towards the camera.
        const D3DXVECTOR3 o = puff->initial.position - p;
        EXPECT_NEAR(o.y, 10.0f, 1e-3f) << i;
        // The bound grows with the square root: step 50 reaches 15, half the full radius at a
        // quarter of the steps, which gives each step an equal share of the disc's area.
        EXPECT_LE(std::hypot(o.x, o.z), std::sqrt(c / 200.0f) * 30.0f + 1e-3f) << i;
    }
}

// The fallback column belongs to its caller: it is not in the effect table,
// the caller drives it, and dropping the handle destroys it (the sanitizer
// run's leak check holds this).
TEST_F(SmokeDustSpawnersTest, FallbackSmokeIsOwnedByItsCaller) {
    // The live count is taken beforehand so that the check does not depend on what already exists.
    const int32_t before = EffectLiveCount(16);
    std::unique_ptr<efEffect::CSmokeTest> column = SpawnSmokeTest(p, 1.0f, kFallbackSmokeColour);
    ASSERT_NE(column, nullptr);
    EXPECT_FALSE(column->registered());
    EXPECT_TRUE(column->held);
    EXPECT_EQ(column->color, 0x80808080u);
    EXPECT_EQ(column->position, p);
    EXPECT_EQ(EffectLiveCount(16), before);
    // Half a second of table updates must place no puff.
    UpdateEffects(0.5);
    EXPECT_EQ(Count("smoke_00"), 0u);  // the table does not drive it
    // Nobody else advances this column, so the test sets its time and calls Update itself; the
    // puffs appear then.
    column->time = 0.5;
    EXPECT_TRUE(column->Update(0.5));
    EXPECT_GT(Count("smoke_00"), 0u);
    column.reset();
    (void)SpawnSmokeTest(p, 1.0f, kFallbackSmokeColour);  // dropped at once: destroyed
    // The next allocation fails, and the caller gets an empty handle.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(SpawnSmokeTest(p, 1.0f, kFallbackSmokeColour), nullptr);
}

TEST_F(SmokeDustSpawnersTest, ModelBurstsAndIceModels) {
    // Every member makes something, and the ice ring of Id421 plays its score.
    const std::function<void()> members[] = {
        [&] { SpawnEffectModel_Id206(p, 1, 30, 1); }, [&] { SpawnEffectModel_Id207(p, 1, 30, 1); },
        [&] { SpawnEffectModel_Id208(p, 1, 30, -1); }, [&] { SpawnEffectModel_Id441(p, 1); },
        [&] { SpawnEffectModel_Id315(p, 1, 30, 1); }, [&] { SpawnEffectModel_Id316(p, 1, 30, 1); },
        [&] { SpawnEffectModel_Id317(p, 1, 30, 1); }, [&] { SpawnEffectModel_Id328(p, 1, 30, 1); },
        [&] { SpawnEffectModel_Id329(p, 1, 30, 1); }, [&] { SpawnEffectModel_Id330(p, 1, 30, 1); },
        [&] { SpawnEffectModel_Id475(p, 1); },         [&] { SpawnEffectModel_Id343(p, 1); },
        [&] { SpawnEffectModel_Id344(p, 1); },         [&] { SpawnEffectModel_Id48(p); },
        [&] { SpawnEffectModel_Id50(p); },
    };
    int i = 0;
    for (const auto& spawn : members) {
        Fresh();
        spawn();
        // Some members place billboards and others enter effects in the table, so either one
        // counts as having made something. i tells which member failed.
        EXPECT_TRUE(!placed.empty() || EffectTableSize() > 0) << i;
        ++i;
    }
    Fresh();
    SpawnEffectModel_Id421(p);
    const std::vector<std::string> at_once = Sounds();
    // At least two names are required first, because end() - 2 on a shorter list would be
    // undefined.
    ASSERT_GE(at_once.size(), 2u);
    // Just the tail is compared, so names played earlier by the same spawner do not matter here.
    EXPECT_EQ(std::vector<std::string>(at_once.end() - 2, at_once.end()), (std::vector<std::string>{"ef806", "ef803"}));
    const Delayed delayed = DelayedSounds();
    // The same holds for the queued sounds: the last four are due together after 0.8 s, and
    // "ef806" and "ef803" are then heard a second time.
    ASSERT_GE(delayed.size(), 4u);
    EXPECT_EQ(Delayed(delayed.end() - 4, delayed.end()),
              (Delayed{{"ef095", 0.8}, {"ef376", 0.8}, {"ef806", 0.8}, {"ef803", 0.8}}));
}

TEST_F(SmokeDustSpawnersTest, TheBattleTableCallsTheBuiltSpawners) {
    using namespace ronsel::battle::effect;
    // The calls go through the table that the battle side uses. An entry that led to some other
    // function, or to one that does nothing, would leave the effects expected below absent.
    command_spawners().SpawnSmoke_Id3(p, 2, nullptr);
    EXPECT_EQ(InTable<CSmoke>().size(), 1u);
    command_spawners().SpawnSmokeBall(p);
    EXPECT_EQ(InTable<efEffect::CSmokeBall>().size(), 1u);
    command_spawners().SpawnEffectModel_Id315(p, 1, 30, 1);
    EXPECT_FALSE(placed.empty());
}

// Parameters from data (float parameter A, the direction, the scale) at
// their extremes, including those SpawnSmoke_Id142 and Id137 get from the
// thunder spawners that forward their requests: nothing may crash, read out
// of bounds or run without bound.
TEST_F(SmokeDustSpawnersTest, SweepOverExtremeArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, -1.0f, 1.0f, 1e30f, -1e30f, inf, -inf, nan};
    SetCamera(D3DXVECTOR3(0, 1, 0));
    // The second pass refuses the billboards, so the spawners also have to cope with null results
    // at each extreme value.
    for (const bool refuse : {false, true}) {
        refuse_all = refuse;
        for (const float s : values) {
            // One value goes into the scale, the direction and both parameters at once; the
            // position stays finite.
            SpawnRequest r;
            r.position = p;
            r.scale = s;
            r.direction = s;
            r.value_a = s;
            r.value_b = s;
            const D3DXVECTOR3 drift(s, s, s);
            // There are no expectations on the results. The test passes if the calls return, and a
            // memory checker can catch reads out of bounds.
            SpawnSmoke_Id187(p, s);
            SpawnSmoke_Id229(p, s);
            SpawnSmoke_Id190(p, s);
            SpawnSmoke_Id61(p);
            SpawnSmoke_Id3(p, s, &drift);
            SpawnSmoke_Id147(p, s, s);
            SpawnSmoke_Id141(p, s);
            SpawnSmoke_Id142(r);
            SpawnSmoke_Id137(r);
            SpawnSmoke_Id465(p, s);
            SpawnSmokeBall(p);
            std::unique_ptr<efEffect::CSmokeTest> column = SpawnSmokeTest(p, s, 0xFFFFFFFFu);
            // The column is not in the table, so UpdateEffects below would not reach it; it is
            // driven once here and destroyed at the end of the round.
            if (column) column->Update(0.1);
            SpawnEffectModel_Id139(r);
            SpawnEffectModel_Id327(r);
            SpawnEffectModel_Id206(p, s, s, s);
            SpawnEffectModel_Id207(p, s, s, s);
            SpawnEffectModel_Id208(p, s, s, s);
            SpawnEffectModel_Id441(p, s);
            SpawnEffectModel_Id315(p, s, s, s);
            SpawnEffectModel_Id316(p, s, s, s);
            SpawnEffectModel_Id317(p, s, s, s);
            SpawnEffectModel_Id328(p, s, s, s);
            SpawnEffectModel_Id329(p, s, s, s);
            SpawnEffectModel_Id330(p, s, s, s);
            SpawnEffectModel_Id475(p, s);
            SpawnEffectModel_Id343(p, s);
            SpawnEffectModel_Id344(p, s);
            SpawnEffectModel_Id48(p);
            SpawnEffectModel_Id50(p);
            SpawnEffectModel_Id421(p);
            // Extreme values may do harm when an effect first moves, not when it is made, so three
            // frames are run before the table is emptied for the next of the sixteen rounds.
            for (int i = 0; i < 3; ++i) UpdateEffects(1.0 / 30);
            DeleteAllEffects();
        }
    }
}

}  // namespace

namespace {

// A fixed seed replayed through the draws in the order the stones take
// them: size, rotation, life, then (once placed) the direction, the reach
// and the start.
TEST_F(SmokeDustSpawnersTest, FlyingStonesFollowTheirDrawsFromAFixedSeed) {
    const float s = 3;
    // The outcome expected for one stone, worked out before the spawner runs.
    struct Stone {
        float w, rotation;
        double life;
        D3DXVECTOR3 to;
        double start;
    };
    Seed(5, 6, 7, 8);
    std::vector<Stone> expected;
    for (int i = 0; i < 12; ++i) {
        Stone e;
        // Each draw that matters for the order has its own statement. The draws go stone by stone,
        // six for each, not first all the sizes and then all the rotations.
        e.w = RandomFloat(0.1f, 0.2f) * s;
        e.rotation = RandomFloat(0, effect_math::kTwoPi);
        e.life = RandomDouble(0.4, 0.5);
        D3DXVECTOR3 d;
        RandomDirectionXY(&d);
        // The direction is raised by 1 in y before it is scaled, which throws the stones upwards:
        // d = (1, 0, 0) with a reach of 1 and s = 3 leads to p + (3, 3, 0).
        e.to = p + (d + D3DXVECTOR3(0, 1, 0)) * (RandomFloat(0.8f, 1.2f) * s);
        e.start = RandomDouble(-0.2, 0);
        expected.push_back(e);
    }
    // The same seed again, so the spawner repeats the draws above. This needs the stones to be the
    // first thing in Id141 that draws.
    Seed(5, 6, 7, 8);
    SpawnSmoke_Id141(p, s);
    std::vector<CBillboard*> stones;
    for (const auto& q : placed)
        if (q.texture == "stone_01") stones.push_back(q.billboard);
    ASSERT_EQ(stones.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const Stone& e = expected[i];
        // The stones all start exactly at p; the drawn target is the end of their position track.
        EXPECT_EQ(stones[i]->initial.position, p);
        EXPECT_FLOAT_EQ(stones[i]->initial.size.x, e.w) << i;
        EXPECT_FLOAT_EQ(stones[i]->initial.rotation, e.rotation) << i;
        EXPECT_EQ(stones[i]->initial.color, 0xC86464C8u);
        EXPECT_DOUBLE_EQ(stones[i]->duration, e.life) << i;
        EXPECT_EQ(stones[i]->kind, 5);
        const float* to = P1(stones[i], kTrackPosition);
        EXPECT_FLOAT_EQ(to[0], e.to.x) << i;
        EXPECT_FLOAT_EQ(to[1], e.to.y) << i;
        EXPECT_EQ(Curve(stones[i], kTrackPosition), t_sqrt);
        EXPECT_DOUBLE_EQ(stones[i]->time, e.start) << i;
        EXPECT_EQ(stones[i]->depth_test, 0);
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef061", "ef803"}));
}

}  // namespace
