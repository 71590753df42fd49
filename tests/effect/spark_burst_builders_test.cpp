// Spark burst builders: the angle and its mirror, the trail's direction in
// the screen plane of the camera, the 160-puff spiral and its turning
// direction, rings and sounds by their bytes, the ice shards, and the
// streak sprays.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "effect/builders/spark_burst_builders.h"
#include "tests/effect/builder_support.h"
#include "effect/effect_math.h"

namespace {

using effect_math::kPi;

// Calls the burst and spray builders with fixed arguments and checks what they leave behind: the
// recorded billboards, the models in the effect table, and the sounds played or pending. The
// fixture first puts the camera on +z and zeroes the view angles, so screen directions in the
// expectations are plain axis directions. Records pile up across calls within a test, so a second
// burst is either told apart by index or preceded by a clear. A negative time in the checks is a
// delay before the start.
class SparkBurstBuildersTest : public effecttest::BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        SetCamera({0, 0, 1});
        CD3DXInfo& view = EffectView();
        // The angles must be read before the next line zeroes them, or TearDown would put back
        // zeros instead of what the test found.
        saved_ = {view.yaw, view.pitch, view.roll};
        view.yaw = view.pitch = view.roll = 0;
        view.side = {1, 0, 0};
        view.view_direction = {0, 0, 1};
    }
    void TearDown() override {
        CD3DXInfo& view = EffectView();
        view.yaw = saved_[0];
        view.pitch = saved_[1];
        view.roll = saved_[2];
        BuilderTest::TearDown();
    }
    // Keeps the order of placement, which is why the tests can tell sparks of successive bursts
    // apart by index.
    std::vector<CBillboard*> Of(const std::string& texture) const {
        std::vector<CBillboard*> out;
        for (const auto& p : placed)
            if (p.texture == texture) out.push_back(p.billboard);
        return out;
    }

private:
    std::array<float, 3> saved_{};
};

TEST_F(SparkBurstBuildersTest, NegativeAnglesAndTheMirrorGiveTheSameAngle) {
    EmitSparkBurst({0, 0, 0}, 1, -30, 1, 1, 0, 0, 0, 0);
    EmitSparkBurst({0, 0, 0}, 1, 30, -1, 1, 0, 0, 0, 0);
    const std::vector<CBillboard*> sparks = Of("spark_ball");
    ASSERT_EQ(sparks.size(), 6u);
    // -30 wraps to 330, and 30 mirrored becomes 360 - 30 = 330. Each burst places three sparks, so
    // index 3 is the first spark of the second burst.
    EXPECT_FLOAT_EQ(sparks[0]->initial.rotation, 330 * (kPi / 180));
    EXPECT_EQ(sparks[3]->initial.rotation, sparks[0]->initial.rotation);
    EXPECT_EQ(sparks[0]->initial.rect[0], 0.75f);
    EXPECT_EQ(sparks[2]->time, -0.1);
}

TEST_F(SparkBurstBuildersTest, TheTrailCrossesThePointInTheScreenPlane) {
    EmitSparkBurst({1, 1, 1}, 2, 90, 1, 3, 0, 0, 0, 0);
    CBillboard* spark = Of("spark_ball")[0];
    // Looking along +z with y up, 90 degrees is screen-right: v = (1.5a, 0, 0).
    EXPECT_NEAR(spark->initial.position.x, 1 - 3 * 3, 1e-5f);
    EXPECT_NEAR(spark->initial.position.y, 1, 1e-5f);
    // With a scale of 2, v is (3, 0, 0), and the length factor 3 stretches it to 9: the spark
    // starts at x = 1 - 9 = -8 and ends at 1 + 9 = 10.
    EXPECT_NEAR(P1(spark, kTrackPosition)[0], 1 + 3 * 3, 1e-5f);
    EXPECT_FLOAT_EQ(spark->initial.size.y, 0.06f * 2 * 3);
    EXPECT_FLOAT_EQ(P1(spark, kTrackSize)[1], 2 * 2 * 3);
    placed.clear();
    SetCamera({1, 0, 0});
    EmitSparkBurst({0, 0, 0}, 2, 90, 1, 1, 0, 0, 0, 0);
    spark = Of("spark_ball")[0];
    EXPECT_NEAR(P1(spark, kTrackPosition)[0], 0, 1e-5f);
    // Looking along +x with y up, screen-right is -z, so 90 degrees now gives v = (0, 0, -3) at
    // scale 2 and length 1.
    EXPECT_NEAR(P1(spark, kTrackPosition)[2], -3, 1e-5f);
}

TEST_F(SparkBurstBuildersTest, TheSpiralIs160PuffsInFourArms) {
    EmitSparkBurst({0, 0, 0}, 1, 0, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(Count("smoke_00"), 0u);
    placed.clear();
    EmitSparkBurst({0, 0, 0}, 1, 0, 1, 1, 1, 0, 0, 0);
    const std::vector<CBillboard*> puffs = Of("smoke_00");
    ASSERT_EQ(puffs.size(), 160u);
    EXPECT_DOUBLE_EQ(puffs[0]->time, -0.1);
    // Four arms of 40 steps: the last puff belongs to step 39, and 0.1 + 39 x 0.0125 = 0.5875.
    EXPECT_NEAR(puffs[159]->time, -0.5875, 1e-6);
    EXPECT_EQ(puffs[0]->initial.color, 0xC8DC4669u);
    // Sparks aimed up (v.y > 0) turn the arms one way, aimed down the other.
    const float up_x = puffs[4]->initial.position.x;
    placed.clear();
    EmitSparkBurst({0, 0, 0}, 1, 180, 1, 1, 1, 0, 0, 0);
    const float down_x = Of("smoke_00")[4]->initial.position.x;
    EXPECT_LT(up_x, 0.0f);
    EXPECT_GT(down_x, 0.0f);
    // Puff 4 is the first arm's second step, at angle pi / 40 and radius 1 / 40, so its sideways
    // offset is about 0.00196 in either turning direction.
    EXPECT_NEAR(std::fabs(up_x), std::sin(kPi / 40) / 40, 1e-6f);
}

TEST_F(SparkBurstBuildersTest, RingsFlashesModelsAndSoundsByTheBytes) {
    EmitSparkBurst({0, 0, 0}, 1, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_EQ(Count("circle_11") + Count("circle_04"), 0u);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef909"});
    EXPECT_EQ(DelayedSounds(), (std::vector<std::pair<std::string, double>>{{"ef060", 0.1}, {"ef061", 0.1}}));
    const std::vector<CEffectModel*> models = Models();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0]->time, -0.1);
    EXPECT_DOUBLE_EQ(models[1]->time, -0.17);
    EXPECT_EQ(models[0]->params.color0, 0x506464C8u);  // blue set
    const std::vector<CBillboard*> flashes = Of("hit1");
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_FLOAT_EQ(P1(flashes[0], kTrackSize)[0], 1.4f);
    EXPECT_DOUBLE_EQ(flashes[1]->time, -0.15);
    EXPECT_EQ(Count("hit2"), 12u);

    // The second burst needs the table and all three records emptied. With old names left in, the
    // sound list would begin with the first burst's "ef909". The pointers gathered above must not
    // be used from here on.
    DeleteAllEffects();
    ClearEffectSounds();
    effecttest::PlayedSoundNames().clear();
    placed.clear();
    EmitSparkBurst({0, 0, 0}, 1, 0, 1, 1, 0, 1, 1, 0);
    EXPECT_EQ(Count("circle_11"), 2u);
    EXPECT_EQ(Count("circle_04"), 1u);
    EXPECT_EQ(Of("circle_04")[0]->time, -0.1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef909", "ef933", "ef082"}));
    EXPECT_EQ(DelayedSounds().size(), 6u);
}

TEST_F(SparkBurstBuildersTest, IceBurstThrowsShardsInPlaceOfTheSpiral) {
    EmitIceSparkBurst({0, 0, 0}, 1, 45, 1, 1, 1, 1, 1);
    EXPECT_EQ(Count("smoke_00"), 0u);
    const std::vector<CBillboard*> shards = Of("ice_01");
    ASSERT_EQ(shards.size(), 12u);
    for (CBillboard* s : shards) {
        // The camera looks along z, so a shard flying in the screen plane keeps z = 0 at the end
        // of its track.
        EXPECT_EQ(P1(s, kTrackPosition)[2], 0.0f);  // in the x-y plane
        EXPECT_LE(s->time, 0.0);
        EXPECT_GE(s->time, -0.2);
    }
    EXPECT_EQ(Of("spark_ball")[0]->initial.color, 0xC85046F0u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef909", "ef376", "ef933", "ef082"}));
    EXPECT_EQ(DelayedSounds(), (std::vector<std::pair<std::string, double>>{
                                   {"ef095", 0.1}, {"ef703", 0.1}, {"ef806", 0.1}}));
    placed.clear();
    EmitIceSparkBurst({0, 0, 0}, 1, 45, 1, 1, 0, 0, 0);
    EXPECT_EQ(Count("ice_01"), 0u);
}

TEST_F(SparkBurstBuildersTest, StreakSpraysLiveAThirdOfTheirLife) {
    EmitStreakSpray({0, 0, 0}, 0.1f, 1, 0xC8C86432u, 1.0, 0, 0);
    EXPECT_TRUE(placed.empty());
    EmitStreakSpray({0, 0, 0}, 0.1f, 1, 0xC8C86432u, 1.0, 8, 0.1);
    EmitGlowStreakSpray({0, 0, 0}, 0.1f, 1, 0xC8C86432u, 1.0, 8, 0);
    ASSERT_EQ(placed.size(), 16u);
    // The first eight come from the plain spray, delayed by 0.1 s, and the other eight from the
    // glow spray without a delay. Starts are scattered over up to 0.05 s beyond that delay.
    for (size_t i = 0; i < 16; ++i) {
        CBillboard* b = At(i);
        EXPECT_EQ(placed[i].texture, i < 8 ? "hit2" : "ball_03");
        EXPECT_EQ(b->duration, 0.35);
        const double delay = i < 8 ? 0.1 : 0.0;
        EXPECT_LE(b->time, -delay);
        EXPECT_GE(b->time, -delay - 0.05);
        const float w = b->initial.size.x;
        const float f = P1(b, kTrackSize)[1];
        // The two sprays must not overlap in shape: plain streaks start at least 0.14 wide and end
        // at most 0.6 long, glow streaks start at most 0.105 wide and end at least 0.68 long.
        if (i < 8) {
            EXPECT_GE(w, 0.14f - 1e-6f);
            EXPECT_LE(f, 0.6f + 1e-6f);
        } else {
            EXPECT_LE(w, 0.105f + 1e-6f);
            EXPECT_GE(f, 0.68f - 1e-6f);
        }
        auto* q = dynamic_cast<CPrimitive*>(b);
        EXPECT_EQ(q->orient, 1);
        EXPECT_EQ(q->face_camera, 1);
    }
}

}  // namespace
