// The battle effect commands 1 to 100: every row calls its spawner once per
// mark, with its keys' defaults and with given values, in its argument
// order; the sound switch of command 63; the worked cases of the table.
#include "battle/presentation/effect_cmd/command_table_1_100.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "effect/classes/ailments.h"
#include "effect/classes/uppers.h"
#include "effect/effect_sound.h"
#include "effect/effect_table.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/presentation/command_table_fixture.h"
#include "tests/battle/presentation/effect_unit_fixture.h"

namespace command_table_test {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::effect;
using battletest::Tree;
using battletest::WriteData;
using V = win::D3DXVECTOR3;

// A float, but the results are compared within 1e-4 or with a small slack, so its rounding does
// not matter.
constexpr float kPi = 3.14159265358979f;

using namespace effect_unit_fixture;
using namespace command_table_fixture;

// How a row's spawner takes its arguments.
enum class Shape {
    at,             // (P)
    // The scale comes from the row and "scale" in the parameters has no effect: command 88 passes
    // 10 even when 2.5 is given.
    fixed,          // (P, a constant scale)
    scaled,         // (P, s)
    // The third argument is a constant zero, whatever keys are given.
    still,          // (P, s, no drift)
    scaled_colour,  // (P, s, "color")
    colour,         // (P, "color")
    scaled_sound,   // (P, s, "sound")
    scaled_angle,   // (P, s, "angle")
    scaled_dir,     // (P, s, dir)
    // Expected just like still, with a constant zero in third place; the two names keep apart what
    // that zero means to the spawner.
    undelayed,      // (P, s, 0.0)
    degrees_dir,    // (P, s, "angle" in degrees, dir)
    // Takes no "scale": the fourth argument comes from "height" and the fifth from "size", whose
    // default is 1.
    projectile,     // (time, S, P, s("height"), s("size"))
    scaled_height,  // (P, s, s("height"))
    scaled_one,     // (P, s, 1)
    request,        // spawn request
    // "box" is passed inverted: a missing key gives 1 and "box": true gives 0.
    grid,           // (P, s, "area", "blue", not "box")
    dir,            // (P, dir)
    // The travel time comes first, then the source, then the mark; no scale is passed.
    travel,         // (time, S, P)
};

// What one command must call and with which defaults. Unlike the later commands, these rows have
// differing default scales, so each row carries its own.
struct Row {
    int32_t id;
    const char* spawner;
    Shape shape;
    // Zero in rows whose shape passes no scale; Expected does not use it there.
    double scale;   // the "scale" default, or the fixed scale
    // Used by the projectile and scaled_height shapes alone; command 47, for example, defaults to
    // 6.
    double height;  // the "height" default
};

// The table of commands 1 to 100 as the rows give them.
const std::vector<Row> kRows = {
    {1, "SpawnDowner_Id364", Shape::scaled, 3.0, 0},
    {2, "SpawnExplode_Id1", Shape::scaled, 1.0, 0},
    {3, "SpawnBillboards_Id2", Shape::still, 1.0, 0},
    {4, "SpawnSmoke_Id3", Shape::still, 1.0, 0},
    {5, "SpawnCombo_Id5", Shape::scaled_colour, 1.0, 0},
    {6, "SpawnConcentrate_Id6", Shape::colour, 0, 0},
    {7, "SpawnCombo_Id7", Shape::scaled_sound, 1.0, 0},
    {8, "SpawnCombo_Id8", Shape::scaled_sound, 1.0, 0},
    {9, "SpawnMagicSquare", Shape::scaled, 1.0, 0},
    {10, "SpawnCombo_Id10", Shape::scaled, 1.0, 0},
    {11, "SpawnBillboards_Id11", Shape::scaled, 1.0, 0},
    {12, "SpawnBillboards_Id12", Shape::scaled, 1.0, 0},
    {13, "SpawnBillboards_Id13", Shape::scaled_angle, 1.0, 0},
    {14, "SpawnBillboards_Id14", Shape::scaled_angle, 1.0, 0},
    {15, "SpawnBillboards_Id15", Shape::scaled_angle, 1.0, 0},
    {16, "SpawnBillboards_Id16", Shape::scaled_angle, 1.0, 0},
    {17, "SpawnBillboards_Id17", Shape::scaled, 1.0, 0},
    {18, "SpawnBillboards_Id18", Shape::scaled, 1.0, 0},
    {19, "SpawnSmoke_Id229", Shape::scaled, 1.0, 0},
    {20, "SpawnSkillHit10_Id230", Shape::scaled, 1.0, 0},
    {21, "SpawnSkillHit10_Id231", Shape::scaled, 1.0, 0},
    {22, "SpawnRotateAttack_Id248", Shape::scaled, 1.0, 0},
    {23, "SpawnThunderBeam", Shape::scaled, 1.0, 0},
    {24, "SpawnHitThrust3_Id256", Shape::scaled_dir, 1.0, 0},
    {25, "SpawnHitThrust3_Cmd25", Shape::scaled_dir, 1.0, 0},
    {26, "SpawnLightningVolt_Id240", Shape::scaled_dir, 1.0, 0},
    {27, "SpawnNerithSkill7_Id351", Shape::undelayed, 1.0, 0},
    {28, "SpawnSwordSkill05_Id260", Shape::scaled, 1.0, 0},
    {29, "SpawnSwordSkill05_Id262", Shape::scaled, 1.0, 0},
    {30, "SpawnEffectModel_Id315", Shape::degrees_dir, 1.0, 0},
    {31, "SpawnEffectModel_Id316", Shape::degrees_dir, 1.0, 0},
    {32, "SpawnEffectModel_Id317", Shape::degrees_dir, 1.0, 0},
    {33, "SpawnEffectModel_Id328", Shape::degrees_dir, 1.0, 0},
    {34, "SpawnEffectModel_Id329", Shape::degrees_dir, 1.0, 0},
    {35, "SpawnEffectModel_Id330", Shape::degrees_dir, 1.0, 0},
    {36, "SpawnSmoke_Id190", Shape::scaled, 1.0, 0},
    {37, "SpawnSkillHit10_Id191", Shape::scaled, 1.0, 0},
    {38, "SpawnSwordSkill04", Shape::scaled, 1.0, 0},
    {39, "SpawnSwordSkill05_Id205", Shape::scaled, 1.0, 0},
    {40, "SpawnRotateAttack_Id209", Shape::scaled, 1.0, 0},
    {41, "SpawnKnifeSkill04", Shape::scaled_dir, 1.0, 0},
    {42, "SpawnKnifeSkill_Id214", Shape::scaled, 1.0, 0},
    {43, "SpawnRotateBlow_Id195", Shape::scaled, 1.0, 0},
    {44, "SpawnHitThrust2_Id199", Shape::scaled_dir, 1.0, 0},
    {45, "SpawnGodPower_Id200", Shape::scaled_dir, 1.0, 0},
    {46, "SpawnProjectile_Id19", Shape::projectile, 1.0, 0.0},
    {47, "SpawnHealing_Id20", Shape::scaled_height, 3.0, 6.0},
    {48, "SpawnHealing_Id21", Shape::scaled_height, 3.0, 6.0},
    {49, "SpawnHealing_Id22", Shape::scaled_height, 3.0, 6.0},
    {50, "SpawnAreaHealing_Id23", Shape::scaled_height, 12.0, 9.0},
    {51, "SpawnHealing_Id24", Shape::scaled_height, 3.0, 6.0},
    {52, "SpawnRevival_Id25", Shape::scaled_one, 3.0, 0},
    {53, "SpawnBillboards_Id26", Shape::scaled, 3.0, 0},
    {54, "SpawnCureBadStatus_Id27", Shape::scaled, 3.0, 0},
    {55, "SpawnCureBadStatus_Id28", Shape::scaled, 12.0, 0},
    {56, "SpawnBatPoison_Id29", Shape::scaled, 3.0, 0},
    {57, "SpawnBatPoison_Id30", Shape::scaled, 3.0, 0},
    {58, "SpawnSmoke_Id31", Shape::scaled, 6.0, 0},
    {59, "SpawnSmoke_Id32", Shape::scaled, 3.0, 0},
    {60, "SpawnSmoke_Id33", Shape::scaled, 6.0, 0},
    {61, "SpawnBatPoison_Id34", Shape::scaled, 3.0, 0},
    {62, "SpawnBillboards_Id35", Shape::scaled, 3.0, 0},
    {63, "SpawnThunderBall_Id36", Shape::scaled, 3.0, 0},
    {64, "SpawnBatFailItem_Id371", Shape::scaled, 3.0, 0},
    {65, "SpawnBatFailItem_Id37", Shape::scaled, 3.0, 0},
    {66, "SpawnDowner_Id38", Shape::scaled, 3.0, 0},
    {67, "SpawnDowner_Id39", Shape::scaled, 3.0, 0},
    {68, "SpawnDowner_Id40", Shape::scaled, 3.0, 0},
    {69, "SpawnUpper_Id41", Shape::scaled_sound, 3.0, 0},
    {70, "SpawnUpper_Id42", Shape::scaled_sound, 3.0, 0},
    {71, "SpawnUpper_Id43", Shape::scaled_sound, 3.0, 0},
    {72, "SpawnUpper_Id44", Shape::scaled_sound, 3.0, 0},
    {73, "SpawnUpper_Id357", Shape::request, 3.0, 0},
    {74, "SpawnUpper_Id358", Shape::request, 3.0, 0},
    {75, "SpawnUpper_Id359", Shape::request, 3.0, 0},
    {76, "SpawnUpper_Id361", Shape::request, 3.0, 0},
    {77, "SpawnUpper_Cmd77", Shape::request, 3.0, 0},
    {78, "SpawnUpper_Id45", Shape::scaled_sound, 3.0, 0},
    {79, "SpawnFire_Id46", Shape::at, 0, 0},
    {80, "SpawnFireStorm_Id47", Shape::at, 0, 0},
    {81, "SpawnEffectModel_Id48", Shape::at, 0, 0},
    {82, "SpawnGlaciation_Id49", Shape::at, 0, 0},
    {83, "SpawnEffectModel_Id50", Shape::at, 0, 0},
    {84, "SpawnThunderBall_Id51", Shape::at, 0, 0},
    {85, "SpawnThunderBall_Id52", Shape::grid, 3.0, 0},
    {86, "SpawnThunderBall_Id53", Shape::at, 0, 0},
    {87, "SpawnThunderBall_Id54", Shape::grid, 3.0, 0},
    {88, "SpawnRotateHit_Id55", Shape::fixed, 10.0, 0},
    {89, "SpawnCrush_Id416", Shape::scaled, 3.0, 0},
    {90, "SpawnCrush_Id417", Shape::scaled, 3.0, 0},
    {91, "SpawnCrush_Id56", Shape::fixed, 12.0, 0},
    {92, "SpawnWindSonic_Id57", Shape::fixed, 5.0, 0},
    {93, "SpawnWindSonic_Id58", Shape::fixed, 5.0, 0},
    {94, "SpawnTornado", Shape::at, 0, 0},
    {95, "SpawnSmokeBall", Shape::at, 0, 0},
    {96, "SpawnFire_Id60", Shape::scaled, 1.0, 0},
    {97, "SpawnSmoke_Id61", Shape::at, 0, 0},
    {98, "SpawnHitThrust2_Id62", Shape::dir, 0, 0},
    {99, "SpawnBillboards_Id63", Shape::travel, 0, 0},
    {100, "SpawnReppa", Shape::travel, 0, 0},
};

// Every key any row reads, with values unlike the defaults. "to" [7] marks
// the units of the second list at half their height.
const char* kGiven =
    R"({"to": [7], "scale": 2.5, "height": 1.5, "size": 0.75, "color": 3, "sound": false, "angle": 0.5,
        "dir": [1, 0.25], "area": 2, "blue": true, "box": true, "time": 0.4, "from": [0, 1.0]})";
// Builds the argument list for one mark, taking each value from kGiven or from the row's defaults.
// The numbers here must be kept in step with the text of kGiven.
std::vector<Arg> Expected(const Row& row, const V& p, double mark_dir, bool given) {
    // A plain number replaces the row's default as it is: 2.5 stays 2.5 whatever the size of the
    // marked body.
    const double s = given ? 2.5 : row.scale;
    const double h = given ? 1.5 : row.height;
    const double size = given ? 0.75 : 1.0;
    const double colour = given ? 3 : 0;
    // A missing "sound" means on, so the default is 1 and the given false is 0.
    const double sound = given ? 0 : 1;
    // On side 1 a "dir" of [1, 0.25] becomes 0.25 - pi/2; without the key the bearing from the
    // acting unit to the mark is used.
    const double dir = given ? 0.25 - kPi / 2 : mark_dir;
    const double time = given ? 0.4 : 0.0;
    // Half the acting body's height of 6 by default, and its top for the factor 1.0 in "from".
    const V from = given ? V(0, 6, 0) : V(0, 3, 0);
    switch (row.shape) {
        case Shape::at: return {p};
        // Reads row.scale, not s, since a given "scale" must not change the call.
        case Shape::fixed: return {p, row.scale};
        case Shape::scaled: return {p, s};
        case Shape::still: return {p, s, 0.0};
        case Shape::scaled_colour: return {p, s, colour};
        case Shape::colour: return {p, colour};
        case Shape::scaled_sound: return {p, s, sound};
        // Holds just for the run with values; the calling test skips this shape when the angle
        // would be drawn.
        case Shape::scaled_angle: return {p, s, 0.5};
        case Shape::scaled_dir: return {p, s, dir};
        case Shape::undelayed: return {p, s, 0.0};
        case Shape::degrees_dir: return {p, s, 0.5 * 57.29578, dir};
        case Shape::projectile: return {time, from, p, h, size};
        case Shape::scaled_height: return {p, s, h};
        case Shape::scaled_one: return {p, s, 1.0};
        // The scale is the sixth of nine arguments and the mark the third; the rest must be zero,
        // the second point included.
        case Shape::request: return {0.0, 0.0, p, V(0, 0, 0), 0.0, s, 0.0, 0.0, 0.0};
        // By default the last three are 1, 0, 1 and with kGiven 2, 1, 0, so all three change
        // between the two runs.
        case Shape::grid: return {p, s, given ? 2.0 : 1.0, given ? 1.0 : 0.0, given ? 0.0 : 1.0};
        case Shape::dir: return {p, dir};
        case Shape::travel: return {time, from, p};
    }
    // A shape without a case ends here, and the empty list fails the argument count.
    return {};
}

// Runs every row with defaults and with values, and expects two calls each time, in the order of
// the marked units.
TEST_F(CommandTable, EveryRowCallsItsSpawnerOncePerMarkWithItsArguments) {
    // The marks at half height, lifted 0.01; the bearings from the acting
    // unit's base to theirs.
    const V marks[2] = {V(4, 2.01f, 10), V(-4, 1.01f, 12)};
    // atan2(x, z) from the origin, where the acting unit stands: about 0.3805 and -0.3218 radians.
    const double bearings[2] = {std::atan2(4.0, 10.0), std::atan2(-4.0, 12.0)};
    // Guards against a lost row, which the loop below would otherwise pass over silently.
    ASSERT_EQ(kRows.size(), 100u);
    for (const Row& row : kRows) {
        for (bool given : {false, true}) {
            if (row.shape == Shape::scaled_angle || row.shape == Shape::degrees_dir) {
                if (!given) continue;  // the default angle is drawn at random (below)
            }
            // The recorded calls pile up across runs, so they are cleared before each one to keep
            // the count at two.
            clear_spawner_calls();
            Run(row.id, given ? kGiven : R"({"to": [7]})");
            const std::string what = "command " + std::to_string(row.id) + (given ? " with values" : " by default");
            // Stops the test before the loop indexes a call that was not made. It also catches a
            // failed ASSERT inside Run, which leaves just that helper.
            ASSERT_EQ(recorded_spawner_calls().size(), 2u) << what;
            for (int k = 0; k < 2; ++k)
                ExpectCall(recorded_spawner_calls()[size_t(k)], row.spawner,
                           Expected(row, marks[k], bearings[k], given), what);
        }
    }
}

// Each dispatcher slot must hold the handler this table gives for the same id, and the table must
// answer null at 0 and 101, just outside its range.
TEST_F(CommandTable, TheRowsStandInTheDispatcherSlots) {
    for (int32_t id = 1; id <= 100; ++id) EXPECT_EQ(handler_for(id), command_1_to_100(id)) << id;
    EXPECT_EQ(command_1_to_100(0), nullptr);
    EXPECT_EQ(command_1_to_100(101), nullptr);
}

// Without "to" the two marked units are not used, so there is one call instead of two, with the
// default scale 3.0 of row 1.
TEST_F(CommandTable, WithoutParametersCommandOneSpawnsItsDownerAtTheAimedCellOnce) {
    Run(1, "{}");
    ASSERT_EQ(recorded_spawner_calls().size(), 1u);
    EXPECT_EQ(recorded_spawner_calls()[0].name, "SpawnDowner_Id364");
    EXPECT_EQ(std::get<double>(recorded_spawner_calls()[0].arguments[1]), 3.0);
}

// An empty list with its fallback turned off yields no marks, and the command must then make no
// call, not one at a default place.
TEST_F(CommandTable, AMarkerWithoutMarksSpawnsNothing) {
    list_marker none({}, mark_t::at({0, 0, 0}));
    none.disable_fallback();
    // Replaces the fixture's list of two units. The marker is a local, so it has to be alive for
    // as long as commands run with this context.
    c_.units_2 = &none;
    Run(47, R"({"to": [7]})");
    EXPECT_TRUE(recorded_spawner_calls().empty());
}

// Given as arrays, "scale" and "height" are worked out from the marked body, unlike the plain
// numbers in kGiven.
TEST_F(CommandTable, HealingScalesEachMarkByItsOwnBody) {
    // A body 10 high: half-height 5, compressed to sqrt(5 - 2) + 2.
    fake_unit tall{.low = {0, 0, 5}, .high = {0, 10, 5}, .side = 2};
    // A list with this one body, so a single call is expected.
    list_marker one({UnitMark(tall)}, mark_t::at({0, 0, 0}));
    c_.units_2 = &one;
    Run(47, R"({"to": [7], "scale": [4], "height": [4, 2]})");
    ASSERT_EQ(recorded_spawner_calls().size(), 1u);
    // About 3.7321: the half-height 5 exceeds 2 by 3, and the root is taken of that excess alone.
    const double d = std::sqrt(3.0) + 2.0;
    // "scale" [4] gives d itself and "height" [4, 2] gives twice d, about 7.4641. The point is at
    // half height, 5, plus the lift of 0.01.
    ExpectCall(recorded_spawner_calls()[0], "SpawnHealing_Id20", {V(0, 5.01f, 5), d, 2 * d}, "command 47");
}

// With the acting unit on side 2, the angle of 0.5 radians arrives as -28.64789 degrees, and "dir"
// [1, 0] points to +pi/2 where side 1 would give -pi/2.
TEST_F(CommandTable, AnglesInDegreesTurnWithTheActingSide) {
    self_unit_.side = 2;
    Run(30, R"({"to": [7], "angle": 0.5, "dir": [1, 0]})");
    ASSERT_EQ(recorded_spawner_calls().size(), 2u);
    ExpectCall(recorded_spawner_calls()[0], "SpawnEffectModel_Id315", {V(4, 2.01f, 10), 1.0, -28.64789, kPi / 2},
               "command 30");
}

// The draw must happen before the loop over the marks, not inside it, so both calls carry exactly
// the same angle.
TEST_F(CommandTable, AnAngleNotGivenIsDrawnOncePerExecution) {
    Run(13, R"({"to": [7]})");
    ASSERT_EQ(recorded_spawner_calls().size(), 2u);
    const double a = std::get<double>(recorded_spawner_calls()[0].arguments[2]);
    EXPECT_EQ(std::get<double>(recorded_spawner_calls()[1].arguments[2]), a);
    // 60 degrees give or take 5, in radians.
    EXPECT_GE(a, 55.0 * kPi / 180 - 1e-6);
    // The small slack on both bounds allows for rounding in the conversion from degrees.
    EXPECT_LE(a, 65.0 * kPi / 180 + 1e-6);
}

// The source starts from the acting unit's base (0, 0, 0) and its front (2, 0, 4): half way gives
// x = 1 and z = 2, and the factor 1.0 on the height of 6 gives y = 6.
TEST_F(CommandTable, TravellingEffectsStartAtTheSourcePulledTowardTheFront) {
    // "from" [0.5, 1.0]: the top point, half way toward the front point.
    Run(99, R"({"from": [0.5, 1.0], "time": 0.25})");
    // No "to" is given, so the effect travels to a single mark.
    ASSERT_EQ(recorded_spawner_calls().size(), 1u);
    const std::vector<EffectValue>& args = recorded_spawner_calls()[0].arguments;
    EXPECT_EQ(std::get<double>(args[0]), 0.25);
    const V s = std::get<V>(args[1]);
    EXPECT_FLOAT_EQ(s.x, 1.0f);
    EXPECT_FLOAT_EQ(s.y, 6.0f);
    EXPECT_FLOAT_EQ(s.z, 2.0f);
}

// Command 63 spawns every mark at the switched effect sound volume and puts
// the volume back after the last mark.
std::vector<int32_t>& VolumesSeen() {
    // Shared through static storage, because the spawner below is a lambda without captures.
    static std::vector<int32_t> seen;
    return seen;
}

// Runs command 63 with the sound on by default and then switched off, and checks both the volume
// during each spawn and the volume left afterwards.
TEST_F(CommandTable, TheThunderBallsOfCommand63ShareTheSwitchedSoundVolume) {
    command_spawners_t table = recording_command_spawners();
    // Replaces one field of a copied table, so this spawner notes the current volume and adds
    // nothing to the recorded calls.
    table.SpawnThunderBall_Id36 = [](const D3DXVECTOR3&, float) { VolumesSeen().push_back(GetEffectSoundVolume()); };
    install_command_spawners(&table);
    const int32_t before = GetEffectSoundVolume();
    // 40 is neither 0 nor 100, so a volume left switched would be noticed.
    SetEffectSoundVolume(40);
    for (const char* params : {R"({"to": [7]})", R"({"to": [7], "sound": false})"}) {
        VolumesSeen().clear();
        Run(63, params);
        // The expected volume is read off the parameter text: 0 if it contains "false", otherwise
        // 100.
        const int32_t want = std::string(params).find("false") == std::string::npos ? 100 : 0;
        EXPECT_EQ(VolumesSeen(), (std::vector<int32_t>{want, want})) << params;
        EXPECT_EQ(GetEffectSoundVolume(), 40);
    }
    // Puts back the volume from before the test, which the fixture's TearDown does not do.
    SetEffectSoundVolume(before);
}

// The program's own table: the built stat spawners make their effects.
template <class T>
size_t EffectsOfClass() {
    size_t n = 0;
    // An empty slot counts as zero, because dynamic_cast of a null pointer is null. Classes
    // derived from T are counted as well.
    for (int32_t i = 0; i < EffectTableSize(); ++i) n += dynamic_cast<T*>(EffectAt(i)) != nullptr;
    return n;
}

// Goes past the recorder: the program's own spawners run, and the effects they leave in the effect
// table are counted by class.
TEST_F(CommandTable, TheBuiltTableRaisesAndLowers) {
    install_command_spawners(nullptr);
    Run(1, "{}");
    // An empty call list shows that no recording stub was reached.
    EXPECT_TRUE(recorded_spawner_calls().empty());
    EXPECT_EQ(EffectsOfClass<efEffect::CDowner>(), 1u);
    // Run resets the effect table first, so the count below covers this command alone.
    Run(69, R"({"to": [7]})");
    EXPECT_EQ(EffectsOfClass<efEffect::CUpper>(), 2u);  // one per mark
    EXPECT_TRUE(recorded_spawner_calls().empty());
    // Removes the effects made here; the fixture clears the table at the start of each Run, not in
    // TearDown.
    reset_effect_table();
}

}  // namespace command_table_test
