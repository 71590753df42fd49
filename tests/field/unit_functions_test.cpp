// The UNIT_ and _UNIT_ script functions through the real script host: keys by
// number and by definition id, renumbering by the key's absolute value,
// counters, release of several units, getters of missing units, directions
// taken mod 8, colour channels cut to their low byte, alpha with the current
// colour, queued waits and motions (long names cut to the entry), and the
// script error of a wrong argument.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field/base_field.h"
#include "field/base_unit.h"
#include "field/bindings/field_functions.h"
#include "platform/win32/fake/memory_files.h"
#include "script/lua_script.h"
#include "tests/support/script_fixture.h"
#include "tests/support/fake_application.h"

namespace {

using namespace field;

// A unit-table record holding only its id.
std::string IdOnlyRecord(uint32_t id) {
    std::string b(kUnitDefinitionSize, '\0');
    std::memcpy(&b[0], &id, 4);
    return b;
}

class UnitFunctionsTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat",
                                          IdOnlyRecord(3) + IdOnlyRecord(5) + IdOnlyRecord(12));
        field::install_script_bindings();
        ASSERT_TRUE(host.Init());
        // a: definition 12, number 3; b: definition 12, number 5;
        // c: definition 3, number 12; d: definition 5, number 3.
        a = Make(12, 3);
        b = Make(12, 5);
        c = Make(3, 12);
        d = Make(5, 3);
    }
    void TearDown() override {
        while (!UnitList().empty()) delete UnitList().back();
        FakeApplicationTest::TearDown();
    }
    CBaseUnit* Make(uint32_t id, int32_t number) {
        CBaseUnit* u = new CBaseUnit(id);
        u->number = number;
        return u;
    }
    std::string Eval(const std::string& code) { return scripttest::EvalLua(host, code); }
    void Run(const std::string& code) {
        ScriptValueList results;
        ASSERT_TRUE(host.DoBuffer(code.data(), code.size(), "run", &results, 0)) << code;
    }
    LuaScript host;
    CBaseUnit *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

TEST_F(UnitFunctionsTest, NegativeKeysAddressDefinitionsOthersNumbers) {
    Run("_UNIT_SetPos(-12, 1, 2, 3, 0, 0)");
    EXPECT_EQ(a->position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(b->position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(c->position, D3DXVECTOR3(0, 0, 0));  // numbered 12, not of definition 12
    Run("_UNIT_SetPos(12, 7, 8, 9, 0, 0)");
    EXPECT_EQ(c->position, D3DXVECTOR3(7, 8, 9));
    EXPECT_EQ(a->position, D3DXVECTOR3(1, 2, 3));
    // Getters read the first addressed unit in list order.
    Run("_UNIT_SetPos(5, 0.1, 0, 0, 0, 0)");
    EXPECT_EQ(Eval("UNIT_GetPosX(-12)"), "1");
    EXPECT_EQ(Eval("UNIT_GetPosX(5) == 0.1"), "false");  // single precision widened
    EXPECT_EQ(Eval("string.format('%.9g', UNIT_GetPosX(5))"), "0.100000001");
    EXPECT_EQ(Eval("UNIT_GetPosY(12)"), "8");
    EXPECT_EQ(Eval("UNIT_GetPosZ(12)"), "9");
    // Keys are truncated to integers: 12.9 is 12, -12.9 is -12.
    EXPECT_EQ(Eval("UNIT_GetPosY(12.9)"), "8");
    EXPECT_EQ(Eval("UNIT_GetPosY(-12.9)"), "2");
    // -1 and -2 are plain definition keys here (no player, no camera target).
    PlayerUnit() = a;
    CameraTargetUnit() = a;
    EXPECT_EQ(Eval("UNIT_GetPosX(-1)"), "0");
    EXPECT_EQ(Eval("UNIT_GetPosX(-2)"), "0");
    PlayerUnit() = nullptr;
    CameraTargetUnit() = nullptr;
    Run("_UNIT_SetOffset(-5, 1, 1, 1, 0, 0) _UNIT_SetScale(-3, 2, 2, 2, 0, 0)");
    EXPECT_EQ(d->offset, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(c->scale, D3DXVECTOR3(2, 2, 2));
    EXPECT_EQ(a->scale, D3DXVECTOR3(1, 1, 1));
}

TEST_F(UnitFunctionsTest, MissingUnitsReadZeroAndFourAndChangeNothing) {
    EXPECT_EQ(Eval("UNIT_GetPosX(99)"), "0");
    EXPECT_EQ(Eval("UNIT_GetPosY(-99)"), "0");
    EXPECT_EQ(Eval("UNIT_GetPosZ(99)"), "0");
    EXPECT_EQ(Eval("UNIT_GetDirID(99)"), "4");
    EXPECT_EQ(Eval("UNIT_GetEventNoCount(99)"), "0");
    EXPECT_EQ(Eval("UNIT_GetEventEnableCount(99, true)"), "0");
    Run("_UNIT_SetPos(99, 1, 1, 1, 0, 0) UNIT_Release(99) UNIT_SetWait(-99, 1) _UNIT_SetAnime(99, 'RUN', true, 0)");
    EXPECT_EQ(UnitList().size(), 4u);
}

TEST_F(UnitFunctionsTest, EventNumbersAndEnableFlags) {
    EXPECT_EQ(Eval("UNIT_GetEventNoCount(3)"), "2");
    // -3 renumbers the units numbered 3, not those of definition 3.
    Run("UNIT_SetEventNo(-3, 7)");
    EXPECT_EQ(a->number, 7);
    EXPECT_EQ(d->number, 7);
    EXPECT_EQ(c->number, 12);
    EXPECT_EQ(Eval("UNIT_GetEventNoCount(3)"), "0");
    EXPECT_EQ(Eval("UNIT_GetEventNoCount(7)"), "2");
    Run("UNIT_SetEventEnable(7, true)");
    EXPECT_EQ(a->eventEnabled, 1);
    EXPECT_EQ(b->eventEnabled, 0);
    EXPECT_EQ(Eval("UNIT_GetEventEnableCount(7, true)"), "2");
    EXPECT_EQ(Eval("UNIT_GetEventEnableCount(7, false)"), "0");
    EXPECT_EQ(Eval("UNIT_GetEventEnableCount(5, false)"), "1");
    Run("UNIT_SetEventEnable(7, false)");
    EXPECT_EQ(Eval("UNIT_GetEventEnableCount(7, true)"), "0");
}

TEST_F(UnitFunctionsTest, ReleaseDeletesEveryAddressedUnit) {
    Run("UNIT_Release(-12)");
    ASSERT_EQ(UnitList().size(), 2u);
    EXPECT_EQ(UnitList()[0], c);
    EXPECT_EQ(UnitList()[1], d);
    Run("UNIT_Release(3)");
    ASSERT_EQ(UnitList().size(), 1u);
    EXPECT_EQ(UnitList()[0], c);
}

TEST_F(UnitFunctionsTest, DirectionsAreTakenModEightAndAngleSetsFacing) {
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"_UNIT_SetDirID(12, 9, 0)", "1"},
        {"_UNIT_SetDirID(12, -1, 0)", "7"},
        {"_UNIT_SetDirID(12, 10.8, 0)", "2"},
        {"_UNIT_SetDirID(12, 2, 0)", "2"},
        {"_UNIT_SetDir(12, math.pi, 0, 0)", "4"},
        {"_UNIT_SetDir(12, 0, 0, 0)", "0"},
    };
    for (const Case& k : cases) {
        Run(k.call);
        EXPECT_EQ(Eval("UNIT_GetDirID(12)"), k.expected) << k.call;
    }
    // -5 reads the unit of definition 5 (d), 5 the unit numbered 5 (b).
    Run("_UNIT_SetDirID(-5, 6, 0) _UNIT_SetDirID(5, 3, 0)");
    EXPECT_EQ(Eval("UNIT_GetDirID(-5)"), "6");
    EXPECT_EQ(Eval("UNIT_GetDirID(5)"), "3");
}

TEST_F(UnitFunctionsTest, ColourChannelsKeepTheirLowByte) {
    Run("_UNIT_SetColor(12, 128, 300, 0, 0, 0, 0)");
    EXPECT_EQ(c->color, 0x802C0000u);
    Run("_UNIT_SetColor(12, 255, 16, 32, 48, 0, 0)");
    Run("_UNIT_SetAlpha(12, 64, 0, 0)");
    EXPECT_EQ(c->color, 0x40102030u);
    // A fade with a length is queued, not applied at once.
    Run("_UNIT_SetAlpha(12, 0, 1.5, 1)");
    EXPECT_EQ(c->color, 0x40102030u);
    EXPECT_DOUBLE_EQ(c->RemainingActionTime(kUnitColor), 1.5);
}

TEST_F(UnitFunctionsTest, WaitsAndMotionsAreQueued) {
    Run("UNIT_SetWait(-12, 2)");
    ASSERT_EQ(a->actions.size(), 1u);
    EXPECT_EQ(a->actions[0].kind, kUnitWait);
    EXPECT_DOUBLE_EQ(a->actions[0].length, 2);
    ASSERT_EQ(b->actions.size(), 1u);
    EXPECT_TRUE(c->actions.empty());

    Run("_UNIT_SetAnime(12, 'WALK', true, 0)");
    EXPECT_EQ(c->motionPattern, "WALK");
    EXPECT_TRUE(c->loop);
    EXPECT_TRUE(c->motionLocked);
    // A queued motion keeps at most 15 bytes of its name, terminated.
    Run("_UNIT_SetAnime(12, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', false, 0.5)");
    ASSERT_EQ(c->actions.size(), 1u);
    EXPECT_EQ(c->actions[0].kind, kUnitMotion);
    EXPECT_EQ(std::string(c->actions[0].motion), "ABCDEFGHIJKLMNO");
    EXPECT_DOUBLE_EQ(c->actions[0].length, 0.5);

    Run("UNIT_SetMotion(-3, 'STAND')");
    EXPECT_EQ(c->motionPattern, "STAND");
    EXPECT_FALSE(c->loop);
}

TEST_F(UnitFunctionsTest, WrongArgumentsRaiseTheErrorNamingTheFunction) {
    EXPECT_EQ(Eval("pcall(_UNIT_SetPos, 'x', 1, 2, 3, 0, 0)"), "false");
    EXPECT_EQ(Eval("select(2, pcall(_UNIT_SetPos, 'x', 1, 2, 3, 0, 0)):match('^[^\\n]*')"),
              "error in function '_UNIT_SetPos'.");
    EXPECT_EQ(Eval("select(2, pcall(UNIT_GetDirID)):match('^[^\\n]*')"), "error in function 'UNIT_GetDirID'.");
    EXPECT_EQ(a->position, D3DXVECTOR3(0, 0, 0));
}

}  // namespace
