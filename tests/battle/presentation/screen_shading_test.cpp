// The darkening and the quakes of the battle screen: tokens keep the panel
// dark, the level ramps in and out, quakes decay and combine by the
// strongest, and the shake offset alternates up and down with a seeded
// sideways jitter that the battle camera's target receives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "battle/presentation/screen_shading.h"
#include "contracts/field.h"
#include "foundation/system/random.h"
#include "rlib/panel_drawer.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace screen_shading_test {

using battle::dark_t;
using battle::quakes_t;

// Darkenings and quakes are requested on the fixture's battle, time is stepped with advance, and
// the shared object is read through its current accessor. The battle's owned list keeps these
// objects alive, so tests watch them through weak pointers to see when they are removed. Shaking
// is tested apart from the time steps, by setting amplitude and since_shake by hand before calling
// shake. The last test installs a recording field to catch the offset passed to the camera.
class ScreenShading : public UnitStepTest {
protected:
    void TearDown() override {
        // The installed field is a local variable of the camera test, so the pointer to it must
        // not stay behind once that test has ended.
        contracts::install_field(nullptr);
        UnitStepTest::TearDown();
    }
    std::shared_ptr<dark_t> dark() { return battle::current_darkness(); }
    std::shared_ptr<quakes_t> quakes() { return battle::current_quakes(); }
    // Counts the nodes of the main tree whose address is the panel's; the result is true only if
    // the panel is there exactly once.
    bool panel_drawn(const dark_t& d) {
        int n = 0;
        battle->drawer_.main_tree.for_each([&](drawer::node_t& node) { n += &node == d.panel.get(); });
        return n == 1;
    }
};

TEST_F(ScreenShading, ThePanelCoversTheTreeScreenInTranslucentBlackBelowTheField) {
    auto token = std::make_shared<int>(1);
    battle::request_darkness(*battle, token);
    ASSERT_TRUE(dark());
    const dark_t& d = *dark();
    EXPECT_EQ(d.level, 0.0);
    EXPECT_EQ(d.panel->attributes.alpha, 0.0);
    // As a signed number this priority is -2147450882, far down in the negative range.
    EXPECT_EQ(d.panel->priority(), int32_t(0x80007FFEu));
    // The 1024 x 576 screen about the tree's root, which the tree centres and
    // scales to the window.
    const auto r = d.panel->corner_rect();
    EXPECT_EQ(r.left, -512.0f);
    EXPECT_EQ(r.top, -288.0f);
    EXPECT_EQ(r.right, 512.0f);
    EXPECT_EQ(r.bottom, 288.0f);
    // The translucency sits in the colour and stays fixed, while the fade drives the separate
    // alpha attribute from 0 to 1.
    EXPECT_FLOAT_EQ(d.panel->color[3], 120.0f / 255.0f);
    EXPECT_EQ(d.panel->color[0], 0.0f);
    EXPECT_TRUE(panel_drawn(d));
    EXPECT_EQ(battle->owned.size(), 1u);
}

TEST_F(ScreenShading, TheDarkeningHoldsWhileAnyTokenLivesThenFadesOutAndGoes) {
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    battle::request_darkness(*battle, first);
    battle::request_darkness(*battle, second);
    // Weak pointers, so that the test itself does not keep the darkening or its panel alive.
    std::weak_ptr<dark_t> d = dark();
    std::weak_ptr<shape::panel_drawer_t> panel = d.lock()->panel;
    advance(0.1);
    EXPECT_NEAR(d.lock()->level, 0.4, 1e-12);
    // The level rises by 4 a second: 0.4 after 0.1 s, then 0.4 + 0.8 = 1.2, held at 1.
    advance(0.2);
    EXPECT_EQ(d.lock()->level, 1.0);
    first.reset();
    advance(1.0);
    EXPECT_EQ(d.lock()->level, 1.0);
    EXPECT_EQ(panel.lock()->attributes.alpha, 1.0);
    second.reset();
    // Fading out runs at 2 a second, so 0.25 s takes the level from 1 to 0.5, and the next 0.3 s
    // carries it past 0, where the darkening is removed.
    advance(0.25);
    EXPECT_NEAR(d.lock()->level, 0.5, 1e-12);
    advance(0.3);
    EXPECT_TRUE(d.expired());
    EXPECT_TRUE(panel.expired());
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(ScreenShading, AShortRequestRisesThenFallsAtHalfTheSpeed) {
    auto token = std::make_shared<int>(1);
    battle::request_darkness(*battle, token);
    std::weak_ptr<dark_t> d = dark();
    advance(0.1);
    EXPECT_NEAR(d.lock()->level, 0.4, 1e-12);
    token.reset();
    advance(0.1);
    EXPECT_NEAR(d.lock()->level, 0.2, 1e-12);
    // Were paused time counted, this step would take the level down to 0.1.
    advance(0.05, false);  // paused: frozen
    EXPECT_NEAR(d.lock()->level, 0.2, 1e-12);
    advance(0.1);
    EXPECT_TRUE(d.expired());
}

TEST_F(ScreenShading, ARequestDuringTheFadeOutJoinsItAndDarkensAgainFromThere) {
    auto token = std::make_shared<int>(1);
    battle::request_darkness(*battle, token);
    advance(0.3);
    token.reset();
    advance(0.25);  // level 0.5
    std::shared_ptr<dark_t> before = dark();
    auto again = std::make_shared<int>(2);
    battle::request_darkness(*battle, again);
    // The request must reuse the fading object; a second one would lay another panel over the
    // first. The level then climbs from where it was: 0.5 + 0.1 x 4 = 0.9.
    EXPECT_EQ(dark(), before);
    advance(0.1);
    EXPECT_NEAR(before->level, 0.9, 1e-12);
    EXPECT_EQ(battle->owned.size(), 1u);
}

TEST_F(ScreenShading, ATokenGoneBeforeAnyRiseLeavesAnIdleDarkeningForTheNextRequest) {
    // The token is a temporary that dies at the end of this statement, before the first advance.
    // The level therefore never leaves 0, and since no fade-out reaches its end, the object stays
    // owned.
    battle::request_darkness(*battle, std::make_shared<int>(1));
    advance(0.1);
    std::shared_ptr<dark_t> idle = dark();
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->level, 0.0);
    EXPECT_EQ(battle->owned.size(), 1u);
    auto token = std::make_shared<int>(2);
    battle::request_darkness(*battle, token);
    EXPECT_EQ(dark(), idle);
}

// Zero strength, zero duration and negative strength are each refused before any quake object is
// created.
TEST_F(ScreenShading, QuakesWithoutStrengthOrTimeMakeNothing) {
    battle::add_quake(*battle, 0.0f, 1.0);
    battle::add_quake(*battle, 1.0f, 0.0);
    battle::add_quake(*battle, -1.0f, 1.0);
    EXPECT_FALSE(quakes());
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(ScreenShading, OverlappingQuakesTakeTheStrongestDecayedAmplitude) {
    battle::add_quake(*battle, 1.0f, 4.0);
    battle::add_quake(*battle, 2.0f, 1.0);
    std::weak_ptr<quakes_t> q = quakes();
    ASSERT_EQ(q.lock()->quakes.size(), 2u);
    // The list is kept sorted by remaining time, so the later but shorter quake moves to the
    // front.
    EXPECT_EQ(q.lock()->quakes.front().duration, 1.0);  // ascending remaining time
    advance(0.5);
    EXPECT_FLOAT_EQ(q.lock()->amplitude, 1.0f);  // max(0.5 x 2, 0.875 x 1)
    // Each quake's strength falls in proportion to its remaining time. At 1 s the short one has
    // ended and the long one gives 1 x 3/4 = 0.75.
    advance(0.5);
    EXPECT_EQ(q.lock()->quakes.size(), 1u);
    EXPECT_FLOAT_EQ(q.lock()->amplitude, 0.75f);
    // This leaves 0.1 s of the 4 s quake, so the object must still exist; the next step uses up
    // the rest and removes it.
    advance(2.9);
    EXPECT_FALSE(q.expired());
    advance(0.1);
    EXPECT_TRUE(q.expired());
    EXPECT_TRUE(battle->owned.empty());
}

TEST_F(ScreenShading, TheShakeAlternatesUpAndDownWithASeededSidewaysJitter) {
    global_xorshift128() = xorshift128_t(11, 22, 33, 44);
    // A second generator with the same seed replays the numbers that shake will draw, which also
    // fixes their order: x first, then z.
    xorshift128_t copy(11, 22, 33, 44);
    battle::add_quake(*battle, 2.0f, 100.0);
    std::shared_ptr<quakes_t> q = quakes();
    q->amplitude = 1.0f;  // as the advance leaves it at strength 1
    // The first drawn frame shakes at once.
    q->shake();
    // The top 24 bits divided by 2^24 give a float in [0, 1) without rounding, so the jitter u x
    // 0.4 - 0.2 reaches -0.2 but stays below 0.2.
    const float u = float(copy.next() >> 8) / 16777216.0f;
    const float w = float(copy.next() >> 8) / 16777216.0f;
    EXPECT_FLOAT_EQ(q->offset.x, float(u * 0.4 - 0.2));
    EXPECT_FLOAT_EQ(q->offset.z, float(w * 0.4 - 0.2));
    EXPECT_EQ(q->offset.y, 1.0f);
    // No new offset within 0.05 s of game time.
    const float x = q->offset.x;
    // Exactly 0.05 s is not yet enough; the elapsed time has to exceed it.
    q->since_shake = 0.05;
    q->shake();
    EXPECT_EQ(q->offset.x, x);
    // Every shake flips the vertical sign. The first one above went up, so this run starts
    // downwards.
    for (float want : {-1.0f, 1.0f, -1.0f}) {
        q->since_shake = 0.06;
        q->shake();
        EXPECT_EQ(q->offset.y, want);
        EXPECT_GE(q->offset.x, -0.2f);
        EXPECT_LT(q->offset.x, 0.2f);
        EXPECT_GE(q->offset.z, -0.2f);
        EXPECT_LT(q->offset.z, 0.2f);
    }
    // Strength 2: e = 2^1.5.
    q->amplitude = 2.0f;
    q->since_shake = 0.06;
    q->shake();
    // Only the size is checked, since the sign depends on how many shakes came before: 2^1.5 is
    // about 2.83.
    EXPECT_FLOAT_EQ(std::fabs(q->offset.y), std::pow(2.0f, 1.5f));
    // Strength 0: no offset at all.
    q->amplitude = 0.0f;
    q->since_shake = 0.06;
    q->shake();
    EXPECT_EQ(q->offset.x, 0.0f);
    EXPECT_EQ(std::fabs(q->offset.y), 0.0f);
    EXPECT_EQ(q->offset.z, 0.0f);
}

// Records the last camera move instead of performing it, so the test can compare the arguments.
struct camera_field_t : contracts::FieldStandIn {
    void MoveCameraTarget(SFieldMapInfo* settings, float dx, float dy, float dz) override {
        target = settings;
        moved = win::D3DXVECTOR3(dx, dy, dz);
    }
    SFieldMapInfo* target = nullptr;
    win::D3DXVECTOR3 moved{0, 0, 0};
};

TEST_F(ScreenShading, TheOffsetMovesTheCameraTargetOfTheFieldSettings) {
    camera_field_t field;
    contracts::install_field(&field);
    battle::add_quake(*battle, 1.0f, 1.0);
    std::shared_ptr<quakes_t> q = quakes();
    q->offset = win::D3DXVECTOR3(0.1f, -1.0f, 0.05f);
    // The field's address merely serves as a recognisable settings pointer; the recorder stores it
    // without reading through it.
    auto* settings = reinterpret_cast<SFieldMapInfo*>(&field);
    q->modify_environment(settings);
    EXPECT_EQ(field.target, settings);
    // The offset arrives unscaled and with its axes in the same order.
    EXPECT_EQ(field.moved.x, 0.1f);
    EXPECT_EQ(field.moved.y, -1.0f);
    EXPECT_EQ(field.moved.z, 0.05f);
}

}  // namespace screen_shading_test
}  // namespace unitsteptest
