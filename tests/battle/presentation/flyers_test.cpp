// Flyers and the stampede: the corvo flyer's 2-unit arc and its burst into
// two splashes, the skeleton flyer's straight leg and 8-unit return in 1.5
// times the time (also when one frame jumps past both legs), flights of no
// time, and the stampede's 44 runs launched two at a time from a seeded
// generator.
#include <gtest/gtest.h>

#include <set>

#include "battle/data/master_tables.h"
#include "battle/presentation/flyers.h"
#include "foundation/system/random.h"
#include "tests/battle/presentation/presentation_effects_fake.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace {

using V = win::D3DXVECTOR3;
using battle::corvo_flyer_t;
using battle::overruns_t;
using battle::skeleton_flyer_t;

void ExpectAt(const V& got, const V& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Seeds the global random generator the same way for each test and puts the old state back
// afterwards, so runs repeat and other tests are not disturbed. The active battle is what the
// start functions launch into.
class FlyerTest : public UnitStepTest {
protected:
    void SetUp() override {
        UnitStepTest::SetUp();
        battle::set_active_battle(battle);
        saved_random = global_xorshift128();
        global_xorshift128() = xorshift128_t(1, 2, 3, 4);
    }
    void TearDown() override {
        global_xorshift128() = saved_random;
        UnitStepTest::TearDown();
    }
    template <class T>
    size_t Count() const {
        size_t n = 0;
        for (const auto& owned : battle->owned)
            if (std::dynamic_pointer_cast<T>(owned)) ++n;
        return n;
    }
    // Returns an owner: while a test keeps the result, the object lives on even after the battle
    // has dropped it.
    template <class T>
    std::shared_ptr<T> First() const {
        for (const auto& owned : battle->owned)
            if (auto t = std::dynamic_pointer_cast<T>(owned)) return t;
        return nullptr;
    }
    xorshift128_t saved_random{0, 0, 0, 1};
    presentationeffectstest::recording_spawner_t spawner;
};

TEST_F(FlyerTest, SkeletonGoesStraightAndComesBackHigh) {
    battle::start_skeleton_flyer(V(0, 0, 0), V(10, 0, 0), 1.0, 1.0f, 5);
    // The temporary owner ends with this line, so only the battle keeps the flyer, and expiry
    // shows that it let go.
    std::weak_ptr<skeleton_flyer_t> weak = First<skeleton_flyer_t>();
    ASSERT_FALSE(weak.expired());
    advance(0.5);
    ExpectAt(weak.lock()->current, V(5, 0, 0), "half way out, no arc");
    advance(0.5);
    EXPECT_TRUE(weak.lock()->returning);
    // The return takes 1.5 times as long as the way out, so its apex comes 0.75 seconds later,
    // half way back at height 8.
    EXPECT_DOUBLE_EQ(weak.lock()->duration, 1.5);
    ExpectAt(weak.lock()->current, V(10, 0, 0), "at the target, turning back");
    advance(0.75);
    ExpectAt(weak.lock()->current, V(5, 8, 0), "the apex of the return");
    advance(0.0, false);  // paused frames move nothing
    ExpectAt(weak.lock()->current, V(5, 8, 0), "paused");
    advance(0.75);
    EXPECT_TRUE(weak.expired());
}

TEST_F(FlyerTest, SkeletonJumpingPastBothLegsEndsAtItsStartInOneFrame) {
    auto flyer = pre_shared_make<skeleton_flyer_t>(*battle, V(1, 0, 1), V(10, 0, 0), 1.0, 1.0f, 5);
    std::weak_ptr<skeleton_flyer_t> weak = flyer;
    // One frame uses up 1 second going out and 1.5 coming back; the 0.1 left over must not carry
    // the flyer past its start.
    advance(2.6);  // past 1 + 1.5
    ExpectAt(flyer->current, V(1, 0, 1), "the first leg's start");
    EXPECT_EQ(Count<skeleton_flyer_t>(), 0u);
    flyer.reset();
    EXPECT_TRUE(weak.expired());
    // No time at all: both legs end in the first frame.
    auto quick = pre_shared_make<skeleton_flyer_t>(*battle, V(1, 0, 1), V(10, 0, 0), 0.0, 1.0f, 5);
    advance(0.01);
    ExpectAt(quick->current, V(1, 0, 1), "no time");
    EXPECT_EQ(Count<skeleton_flyer_t>(), 0u);
}

TEST_F(FlyerTest, CorvoArcsTwoUnitsHighAndBursts) {
    battle::start_corvo_flyer(V(0, 0, 0), V(4, 0, 2), 2.0, 1.0f, 0.5f);
    auto flyer = First<corvo_flyer_t>();
    ASSERT_TRUE(flyer);
    EXPECT_FLOAT_EQ(flyer->size, 1.0f);  // no btUnit 1060: factor 1
    EXPECT_FLOAT_EQ(flyer->satellite_size, 0.5f);
    ExpectAt(flyer->current, V(0, 0, 0), "start");
    advance(1.0);
    // Half of the 2 seconds: the middle of the line is (2, 0, 1), and the arc adds 2 to the
    // height.
    ExpectAt(flyer->current, V(2, 2, 1), "apex");
    // The flyer looks at the point a hundredth of the path ahead of its progress of 0.5.
    ExpectAt(flyer->look_ahead, flyer->path_at(0.51), "look ahead");
    advance(1.0);
    ExpectAt(flyer->current, V(4, 0, 2), "target");
    EXPECT_EQ(Count<corvo_flyer_t>(), 0u);
    ASSERT_EQ(Count<corvo_flyer_t::satellite_t>(), 2u);
    auto splash = First<corvo_flyer_t::satellite_t>();
    EXPECT_FLOAT_EQ(splash->size, 0.5f);
    ExpectAt(splash->position, V(4, 0, 2), "splash");
    std::weak_ptr<corvo_flyer_t::satellite_t> weak_splash = splash;
    // Without this owner the next check proves that the battle keeps the splash. It lasts half a
    // second: there at 0.25, gone at 0.5.
    splash.reset();
    advance(0.25);
    ASSERT_FALSE(weak_splash.expired());
    EXPECT_DOUBLE_EQ(weak_splash.lock()->life, 0.25);
    advance(0.25);
    EXPECT_EQ(Count<corvo_flyer_t::satellite_t>(), 0u);
}

TEST_F(FlyerTest, CorvoOnTheSpotAndWithoutTime) {
    auto flyer = pre_shared_make<corvo_flyer_t>(*battle, V(3, 1, 3), V(3, 1, 3), 1.0, 2.0f, 1.0f);
    advance(0.5);
    ExpectAt(flyer->current, V(3, 3, 3), "rises 2 on the spot");
    advance(0.5);
    ExpectAt(flyer->current, V(3, 1, 3), "comes down at the same spot");
    EXPECT_EQ(Count<corvo_flyer_t::satellite_t>(), 2u);
    // With no duration, progress cannot be found by dividing by it; the constructor already puts
    // the flyer at the target, before any frame.
    auto instant = pre_shared_make<corvo_flyer_t>(*battle, V(0, 0, 0), V(6, 0, 0), 0.0, 1.0f, 1.0f);
    ExpectAt(instant->current, V(6, 0, 0), "no time: at the target, a number");
    advance(0.001);
    EXPECT_EQ(Count<corvo_flyer_t>(), 0u);
}

TEST_F(FlyerTest, EntryPointsNeedAnActiveBattle) {
    // The start functions take no battle and find it through the active one; without it they do
    // nothing, and the fixture's own battle stays empty.
    battle::set_active_battle(nullptr);
    battle::start_corvo_flyer(V(0, 0, 0), V(1, 0, 0), 1.0, 1.0f, 1.0f);
    battle::start_skeleton_flyer(V(0, 0, 0), V(1, 0, 0), 1.0, 1.0f, 5);
    battle::start_stampede(V(0, 0, 0), 0.0, 1.0f);
    EXPECT_TRUE(battle->owned.empty());
    battle::set_active_battle(battle);
    battle::start_stampede(V(0, 0, 0), 0.0, 1.0f);  // no btUnit 9997: no stampede
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(FlyerTest, StampedeRunsFortyFourRunnersTwoAtATime) {
    bt_unit_t record{};
    record.race = 9997;
    record.size = 1.0f;
    const V centre(100, 0, 50);
    // Cleared first, so that the constructor setting it can be seen.
    battle->first_update = false;
    auto stampede = pre_shared_make<overruns_t>(*battle, &record, &record, &record, centre, 7.0, 2.0f);
    std::weak_ptr<overruns_t> weak = stampede;
    EXPECT_TRUE(battle->first_update);  // the next update with time runs without
    // 44 runs; the first launch at once takes two.
    EXPECT_EQ(stampede->pending.size(), 42u);
    std::multiset<int> lanes;
    for (const auto& [from, to] : stampede->pending) {
        EXPECT_FLOAT_EQ(from.x, 42.0f);
        EXPECT_FLOAT_EQ(to.x, 135.0f);
        // Lanes lie 3 apart, from -15 to 15 about the centre, and a runner strays up to 1.5 from
        // its lane. An offset of 7.2 is 2.4 lanes, rounds to 2 and gives lane 6, 1.2 away. The
        // clamp keeps an offset of 16.5, whose 5.5 rounds to 6, in the outermost lane at 15. Both
        // ends of a run must lie in one lane.
        const float lane = std::clamp(std::round((from.z - 50.0f) / 3.0f), -5.0f, 5.0f) * 3.0f;
        EXPECT_NEAR(from.z - 50.0f, lane, 1.5001f);
        EXPECT_NEAR(to.z - 50.0f, lane, 1.5001f);
        lanes.insert(int(lane));
    }
    EXPECT_GE(*lanes.begin(), -15);
    EXPECT_LE(*lanes.rbegin(), 15);
    EXPECT_EQ(lanes.size(), 42u);
    EXPECT_GE(stampede->launch_timer, 0.07);
    EXPECT_LT(stampede->launch_timer, 0.1);
    stampede.reset();
    // Starts at 1 for the pair the constructor launched. Then 21 frames take the 42 pending runs
    // to 0, which makes 22, and the frame after that finds nothing left and the stampede goes.
    int launches = 1;
    size_t last = 42;
    for (int frame = 0; frame < 40 && !weak.expired(); ++frame) {
        advance(0.1);  // at least one launch interval
        if (weak.expired()) break;
        const size_t now = weak.lock()->pending.size();
        EXPECT_EQ(last - now, 2u);
        last = now;
        ++launches;
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(launches, 22);
    // The same seed gives the same runs.
    global_xorshift128() = xorshift128_t(5, 6, 7, 8);
    auto one = pre_shared_make<overruns_t>(*battle, &record, &record, &record, centre, 0.0, 1.0f);
    // Seeded again, since building the first stampede drew numbers and moved the generator on.
    global_xorshift128() = xorshift128_t(5, 6, 7, 8);
    auto two = pre_shared_make<overruns_t>(*battle, &record, &record, &record, centre, 0.0, 1.0f);
    ASSERT_EQ(one->pending.size(), two->pending.size());
    for (size_t i = 0; i < one->pending.size(); ++i) ExpectAt(one->pending[i].first, two->pending[i].first, "same");
}

}  // namespace
}  // namespace unitsteptest
