// The built command-spawner table: the rows of the flame, thunder, dark and
// marker spawners reach the spawners themselves, not their recording stubs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "effect/effect_table.h"
#include "effect/spawners/dark_grand_marker_spawners.h"
#include "effect/spawners/flame_explosion_spawners.h"
#include "effect/spawners/thunder_spawners.h"
#include "foundation/system/seam_log.h"
#include "tests/support/fake_application.h"

namespace {

using ronsel::battle::effect::command_spawners;
using ronsel::battle::effect::command_spawners_t;

// Checks that the installed spawner table holds the addresses of the real spawners, then calls one
// row through it to see a real effect appear. SetUp makes the device and installs the table before
// the test reads it. TearDown stops the step recording and deletes the effects the call made
// before the base fixture is torn down.
class BuiltCommandSpawnersTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        ronsel::battle::effect::install_command_spawners(nullptr);
    }
    void TearDown() override {
        // The test leaves recording switched on, so it is stopped here and its list emptied; both
        // live outside the fixture and would otherwise carry over into the next test.
        foundation::set_trace_recording(false);
        foundation::clear_traced_steps();
        DeleteAllEffects();
        FakeApplicationTest::TearDown();
    }
};

TEST_F(BuiltCommandSpawnersTest, FireThunderDarkRowsReachTheirSpawners) {
    const command_spawners_t& t = command_spawners();
    EXPECT_EQ(t.SpawnExplode_Id1, &::SpawnExplode_Id1);
    EXPECT_EQ(t.SpawnFire_Id46, &::SpawnFire_Id46);
    EXPECT_EQ(t.SpawnFireStorm_Id47, &::SpawnFireStorm_Id47);
    EXPECT_EQ(t.SpawnFire_Id60, &::SpawnFire_Id60);
    EXPECT_EQ(t.SpawnThunderBeam, &::SpawnThunderBeam);
    EXPECT_EQ(t.SpawnThunderBall_Id36, &::SpawnThunderBall_Id36);
    EXPECT_EQ(t.SpawnThunderBall_Id51, &::SpawnThunderBall_Id51);
    EXPECT_EQ(t.SpawnThunderBall_Id52, &::SpawnThunderBall_Id52);
    EXPECT_EQ(t.SpawnThunderBall_Id53, &::SpawnThunderBall_Id53);
    EXPECT_EQ(t.SpawnThunderBall_Id54, &::SpawnThunderBall_Id54);
    EXPECT_EQ(t.SpawnMagicSquare, &::SpawnMagicSquare);
    // The god power's row drops the returned pointer: the power is made, no stub is called.
    foundation::clear_traced_steps();
    foundation::set_trace_recording(true);
    t.SpawnGodPower_Id200(D3DXVECTOR3(0, 0, 0), 2, 0);
    EXPECT_EQ(foundation::traced_steps(), std::vector<std::string>{});
    bool made = false;
    // The power is looked for by its dynamic type. A null entry casts to null and is passed over,
    // and once made is true the || skips the remaining casts.
    for (int32_t i = 0; i < EffectTableSize(); ++i) made = made || dynamic_cast<efEffect::CGodPower*>(EffectAt(i));
    EXPECT_TRUE(made);
}

}  // namespace
