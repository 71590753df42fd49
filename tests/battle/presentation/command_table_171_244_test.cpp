// The battle effect commands 171 to 244: every row calls its spawner (or the
// stampede launcher) once per mark, with its keys' defaults and with given
// values, in its argument order; the sound switch of command 180, the moved
// sword of command 206; the built table binds every spawner of these rows.
#include "battle/presentation/effect_cmd/command_table_171_244.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "effect/effect_sound.h"
#include "tests/battle/presentation/command_table_fixture.h"

namespace command_table_171_test {

using namespace command_table_fixture;

// Pi/2 in radians. On side 1 a given "dir" of [1, 0.25] is expected as 0.25 - pi/2, about -1.3208.
constexpr double kHalfPi171 = 1.57079632679490;
// Degrees in one radian. It turns an "angle" of 0.5 into 28.64789 degrees, and degree bounds back
// into radians.
constexpr double kDegrees = 57.29578;

// Adds nothing to the shared fixture; the separate class gives these tests a suite name of their
// own.
class CommandTable171 : public CommandTable {};

// How a row's spawner takes its arguments (every "scale" default is 1.0).
enum class Shape {
    scaled,         // (P, s)
    // The last argument is a flag, so "value": 3 is expected as 1 and a missing key as 0.
    valued,         // (P, s, "value" is not 0)
    // Nine arguments, of which just the third (the mark) and the sixth (the scale) are expected to
    // differ from zero.
    request,        // spawn request
    // No scale is passed on, so "scale": 2.5 must leave the call unchanged.
    from_unscaled,  // (S, P)
    scaled_dir,     // (P, s, dir)
    degrees_dir,    // (P, s, "angle" in degrees, dir), drawn when not given
    from_source,    // (S, P, s)
    // Scale 1 moves the point 1.5 forward along dir, scale 2 leaves it in place and scale 2.5
    // moves it 0.75 back.
    shifted,        // (P moved 1.5 (2 - s) along dir, s, dir)
    random_angle,   // (P, s, "angle"), drawn when not given
    // The default is fixed here, unlike random_angle, so these rows are also checked without
    // values.
    quarter_angle,  // (P, s, "angle"), pi/4 when not given
    coloured,       // (P, s, "color")
    breath,         // (time, S, P, s, "color")
    overruns,       // (P, time, s)
};

// Ties a command to the call it must make. There is no column for a default scale because Expected
// uses 1.0 for every shape that passes one.
struct Row {
    int32_t id;
    // Compared as text with the name in the recorded call, so it must match the recorder's
    // spelling exactly.
    const char* spawner;
    Shape shape;
};

// The rows must stay in id order without gaps, since the test checks each id against its position.
// Two spawners serve two rows each: SpawnEffectModel_Id206 for 195 and 196, and
// SpawnSwordSkill_Id201 for 192 and 206, where the latter also shifts the point.
const std::vector<Row> kRows = {
    {171, "SpawnTempest", Shape::scaled},
    {172, "SpawnFire_Id435", Shape::scaled},
    {173, "SpawnByako_Id436", Shape::valued},
    {174, "SpawnEffectModel_Id327", Shape::request},
    {175, "SpawnRotateHit_Id437", Shape::scaled},
    {176, "SpawnSkillHit10_Id440", Shape::scaled},
    {177, "SpawnKnifeSkill_Id442", Shape::scaled},
    {178, "SpawnFireSpear_Id443", Shape::from_unscaled},
    {179, "SpawnBillboards_Id444", Shape::scaled},
    {180, "SpawnBillboards_Id448", Shape::valued},
    {181, "SpawnConcentrate_Id449", Shape::valued},
    {182, "SpawnBillboards_Id450", Shape::valued},
    {183, "SpawnSmoke_Id187", Shape::scaled},
    {184, "SpawnSkillHit10_Id188", Shape::scaled},
    {185, "SpawnRotateAttack_Id189", Shape::scaled},
    {186, "SpawnSkillHit1", Shape::scaled},
    {187, "SpawnShearHit_Id193", Shape::scaled},
    {188, "SpawnExplode_Id194", Shape::scaled},
    {189, "SpawnHitThrust3_Id196", Shape::scaled_dir},
    {190, "SpawnIceNeedle2", Shape::scaled_dir},
    {191, "SpawnHitThrust3_Id198", Shape::scaled_dir},
    {192, "SpawnSwordSkill_Id201", Shape::scaled_dir},
    {193, "SpawnSwordSkill_Id202", Shape::scaled_dir},
    {194, "SpawnNerithSkill7_Id203", Shape::scaled},
    {195, "SpawnEffectModel_Id206", Shape::degrees_dir},
    {196, "SpawnEffectModel_Id206", Shape::degrees_dir},
    {197, "SpawnEffectModel_Id207", Shape::degrees_dir},
    {198, "SpawnEffectModel_Id208", Shape::degrees_dir},
    {199, "SpawnKnifeSkill_Id210", Shape::scaled},
    {200, "SpawnKnifeSkill_Id211", Shape::degrees_dir},
    {201, "SpawnRotateBlow_Id212", Shape::scaled},
    {202, "SpawnFireSpear_Id445", Shape::scaled},
    {203, "SpawnFireSpear_Id447", Shape::from_source},
    {204, "SpawnMorielHold", Shape::from_source},
    {205, "SpawnMorielSexy", Shape::valued},
    {206, "SpawnSwordSkill_Id201", Shape::shifted},
    {207, "SpawnBillboards_Id460", Shape::scaled},
    {208, "SpawnBillboards_Id461", Shape::scaled},
    {209, "SpawnBillboards_Id462", Shape::scaled},
    {210, "SpawnBillboards_Id11", Shape::scaled},
    {211, "SpawnBillboards_Id168", Shape::scaled},
    {212, "SpawnBillboards_Id169", Shape::scaled},
    {213, "SpawnBillboards_Id170", Shape::scaled},
    {214, "SpawnBillboards_Id171", Shape::scaled},
    {215, "SpawnBillboards_Id172", Shape::scaled},
    {216, "SpawnBillboards_Id173", Shape::random_angle},
    {217, "SpawnBillboards_Id174", Shape::random_angle},
    {218, "SpawnBillboards_Id175", Shape::random_angle},
    {219, "SpawnBillboards_Id176", Shape::random_angle},
    {220, "SpawnBillboards_Id177", Shape::random_angle},
    {221, "SpawnBillboards_Id178", Shape::random_angle},
    {222, "SpawnBillboards_Id179", Shape::scaled},
    {223, "SpawnBillboards_Id180", Shape::scaled},
    {224, "SpawnBillboards_Id181", Shape::scaled},
    {225, "SpawnBillboards_Id182", Shape::quarter_angle},
    {226, "SpawnBillboards_Id183", Shape::quarter_angle},
    {227, "SpawnBillboards_Id458", Shape::quarter_angle},
    {228, "SpawnBillboards_Id459", Shape::quarter_angle},
    {229, "SpawnRotateHit_Id463", Shape::scaled},
    {230, "SpawnRotateHit_Id464", Shape::scaled},
    {231, "SpawnSmoke_Id465", Shape::scaled},
    {232, "SpawnDarkMagic_Id466", Shape::scaled},
    {233, "SpawnUpper_Id467", Shape::scaled},
    {234, "SpawnBillboards_Id468", Shape::coloured},
    {235, "SpawnFireBreath_Id469", Shape::breath},
    {236, "SpawnNerithSkill7_Id470", Shape::scaled},
    {237, "SpawnBillboards_Id471", Shape::scaled},
    {238, "SpawnShearHit_Id472", Shape::scaled},
    {239, "SpawnBillboards_Id474", Shape::scaled},
    {240, "SpawnExplode_Id393", Shape::scaled},
    {241, "launch_overruns", Shape::overruns},
    {242, "SpawnEffectModel_Id475", Shape::scaled},
    {243, "SpawnBillboards_Id438", Shape::scaled},
    {244, "SpawnRotateHit_Id439", Shape::scaled},
};

// One parameter text serves all rows. Each row gets keys it has no use for as well, so the test
// also shows that those do not disturb its arguments.
const char* kGiven =
    R"({"to": [7], "scale": 2.5, "color": 3, "value": 3, "angle": 0.5, "dir": [1, 0.25], "time": 0.4,
        "from": [0, 1.0]})";

// Builds the argument list for one mark. p is the marked point, mark_dir the bearing used when
// "dir" is missing, and given tells whether the command ran with kGiven or with "to" alone.
std::vector<Arg> Expected(const Row& row, const V& p, double mark_dir, bool given) {
    const double s = given ? 2.5 : 1.0;
    const double dir = given ? 0.25 - kHalfPi171 : mark_dir;
    const double time = given ? 0.4 : 0.0;
    // The acting body stands at the origin and is 6 high: the default source is at half height, y
    // = 3, and "from" [0, 1.0] is at the top, y = 6.
    const V from = given ? V(0, 6, 0) : V(0, 3, 0);
    switch (row.shape) {
        case Shape::scaled: return {p, s};
        case Shape::valued: return {p, s, given ? 1.0 : 0.0};
        case Shape::request: return {0.0, 0.0, p, V(0, 0, 0), 0.0, s, 0.0, 0.0, 0.0};
        case Shape::from_unscaled: return {from, p};
        case Shape::scaled_dir: return {p, s, dir};
        // The angle is 0.5 whether given or not, because the calling test skips this shape when
        // the angle would be random.
        case Shape::degrees_dir: return {p, s, 0.5 * kDegrees, dir};
        case Shape::from_source: return {from, p, s};
        case Shape::shifted: {
            // k is the signed distance along dir: 1.5 at the default scale 1, and -0.75 at the
            // given 2.5.
            const double k = 1.5 * (2.0 - s);
            // Bearings are measured from the z axis, so x takes the sine and z the cosine. By
            // default the first mark (4, 2.01, 10) moves to about (4.557, 2.01, 11.393); the
            // height stays.
            return {V(float(p.x + k * std::sin(dir)), p.y, float(p.z + k * std::cos(dir))), s, dir};
        }
        case Shape::random_angle: return {p, s, 0.5};
        case Shape::quarter_angle: return {p, s, given ? 0.5 : 0.785398};
        case Shape::coloured: return {p, s, given ? 3.0 : 0.0};
        case Shape::breath: return {time, from, p, s, given ? 3.0 : 0.0};
        case Shape::overruns: return {p, time, s};
    }
    // Reached just for a shape without a case; the empty list then fails the argument count in
    // ExpectCall.
    return {};
}

// Runs each command twice, with "to" alone and with kGiven, and compares both recorded calls with
// Expected. The mark order matters: call 0 belongs to the first unit of the list and call 1 to the
// second.
TEST_F(CommandTable171, EveryRowCallsItsSpawnerOncePerMarkWithItsArguments) {
    // The marked bodies are 4 and 2 high, so half height plus the lift of 0.01 gives y = 2.01 and
    // y = 1.01.
    const V marks[2] = {V(4, 2.01f, 10), V(-4, 1.01f, 12)};
    // Bearings from the acting unit at the origin, as atan2(x, z): about 0.3805 and -0.3218
    // radians.
    const double bearings[2] = {std::atan2(4.0, 10.0), std::atan2(-4.0, 12.0)};
    ASSERT_EQ(kRows.size(), 74u);
    // Checks the ids by position, so a missing, doubled or swapped row stops the test before any
    // command runs.
    for (size_t i = 0; i < kRows.size(); ++i) ASSERT_EQ(kRows[i].id, int32_t(171 + i));
    for (const Row& row : kRows) {
        for (bool given : {false, true}) {
            // A missing angle is drawn at random (below).
            if (!given && (row.shape == Shape::degrees_dir || row.shape == Shape::random_angle)) continue;
            // Run does not empty the call list, so without this the calls of earlier rows would be
            // counted too.
            clear_spawner_calls();
            Run(row.id, given ? kGiven : R"({"to": [7]})");
            const std::string what = "command " + std::to_string(row.id) + (given ? " with values" : " by default");
            // An ASSERT, because the loop below indexes both calls.
            ASSERT_EQ(recorded_spawner_calls().size(), 2u) << what;
            for (int k = 0; k < 2; ++k)
                ExpectCall(recorded_spawner_calls()[size_t(k)], row.spawner,
                           Expected(row, marks[k], bearings[k], given), what);
        }
    }
}

// Compares the dispatcher's slots with this table's own lookup, which must answer null just
// outside its range, at 170 and 245.
TEST_F(CommandTable171, TheRowsStandInTheDispatcherSlots) {
    for (int32_t id = 171; id <= 244; ++id) EXPECT_EQ(handler_for(id), command_171_to_244(id)) << id;
    // The comparison above would also hold if both sides were null, so this loop demands a handler
    // in every slot from 1 to 244.
    for (int32_t id = 1; id <= 244; ++id) EXPECT_NE(handler_for(id), nullptr) << id;
    EXPECT_EQ(command_171_to_244(170), nullptr);
    EXPECT_EQ(command_171_to_244(245), nullptr);
}

// On side 1 the drawn angle is positive, within 5 degrees of 60. On side 2 both a default and a
// given angle change sign.
TEST_F(CommandTable171, AMissingAngleIsDrawnOncePerExecutionAndMirroredOnSideTwo) {
    Run(216, R"({"to": [7]})");
    ASSERT_EQ(recorded_spawner_calls().size(), 2u);
    const double a = std::get<double>(recorded_spawner_calls()[0].arguments[2]);
    // Exact equality, not a tolerance: two separate draws would hardly ever agree, so this shows
    // that both marks share one.
    EXPECT_EQ(std::get<double>(recorded_spawner_calls()[1].arguments[2]), a);
    EXPECT_GE(a, 55.0 / kDegrees - 1e-6);
    EXPECT_LE(a, 65.0 / kDegrees + 1e-6);
    // Side 2 mirrors: pi/4 becomes -pi/4; 1 radian becomes -57.29578 degrees.
    self_unit_.side = 2;
    clear_spawner_calls();
    Run(225, R"({"to": [7]})");
    ASSERT_EQ(recorded_spawner_calls().size(), 2u);
    EXPECT_NEAR(std::get<double>(recorded_spawner_calls()[0].arguments[2]), -0.785398, 1e-5);
    clear_spawner_calls();
    // This row passes degrees, so the given 1 radian must be both converted and negated.
    Run(195, R"({"to": [7], "angle": 1.0})");
    ASSERT_EQ(recorded_spawner_calls().size(), 2u);
    EXPECT_NEAR(std::get<double>(recorded_spawner_calls()[0].arguments[2]), -kDegrees, 1e-3);
}

// With scale 2 the factor 2 - s is zero, so the shift vanishes whatever the direction and the
// first mark's own point is expected.
TEST_F(CommandTable171, TheSwordOfCommand206StandsOnTheMarkAtScaleTwo) {
    Run(206, R"({"to": [7], "scale": 2, "dir": [1, 0.25]})");
    ASSERT_EQ(recorded_spawner_calls().size(), 2u);
    ExpectCall(recorded_spawner_calls()[0], "SpawnSwordSkill_Id201", {V(4, 2.01f, 10), 2.0, 0.25 - kHalfPi171},
               "command 206");
}

// Command 180 spawns every mark at the switched volume and puts back the
// volume it found, with or without marks.
std::vector<int32_t>& VolumesSeen180() {
    // Static storage, because the spawner that fills it is a lambda without captures and cannot
    // reach a local of the test.
    static std::vector<int32_t> seen;
    return seen;
}

TEST_F(CommandTable171, Command180SwitchesTheSoundForItsMarksAndPutsItBack) {
    // A copy of the recording table with one field replaced. The replacement notes the volume at
    // the moment of the call instead of recording the call.
    command_spawners_t table = recording_command_spawners();
    table.SpawnBillboards_Id448 = [](const D3DXVECTOR3&, float, bool) {
        VolumesSeen180().push_back(GetEffectSoundVolume());
    };
    install_command_spawners(&table);
    const int32_t before = GetEffectSoundVolume();
    // 70 differs from both switched volumes, 0 and 100, so a volume that was not put back would
    // show.
    SetEffectSoundVolume(70);
    VolumesSeen180().clear();
    Run(180, R"({"to": [7], "sound": false})");
    EXPECT_EQ(VolumesSeen180(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(GetEffectSoundVolume(), 70);
    VolumesSeen180().clear();
    // Without "sound" the switch counts as on: the marks are spawned at 100, not at the 70 found
    // before.
    Run(180, R"({"to": [7]})");
    EXPECT_EQ(VolumesSeen180(), (std::vector<int32_t>{100, 100}));
    EXPECT_EQ(GetEffectSoundVolume(), 70);
    // The list is empty and its fallback is turned off too, so the command finds no mark at all.
    list_marker none({}, mark_t::at({0, 0, 0}));
    none.disable_fallback();
    c_.units_2 = &none;
    VolumesSeen180().clear();
    Run(180, R"({"to": [7]})");
    EXPECT_TRUE(VolumesSeen180().empty());
    EXPECT_EQ(GetEffectSoundVolume(), 70);
    // The volume outlives the test and the fixture does not reset it. The checks above are
    // EXPECTs, so a failed one still lets control get here.
    SetEffectSoundVolume(before);
}

// Compares function pointers without calling any spawner. A field that still held the recording
// stub would be equal on both sides and fail.
TEST_F(CommandTable171, TheBuiltTableReachesNoStub) {
    // Null selects the program's own table in place of the recording one that SetUp installed.
    install_command_spawners(nullptr);
    const command_spawners_t& built = command_spawners();
    const command_spawners_t& stubs = recording_command_spawners();
// The field name is also turned into text, so a failure says which spawner is unbound.
#define EXPECT_BUILT(field) EXPECT_NE(built.field, stubs.field) << #field
    EXPECT_BUILT(SpawnTempest);
    EXPECT_BUILT(SpawnFire_Id435);
    EXPECT_BUILT(SpawnByako_Id436);
    EXPECT_BUILT(SpawnEffectModel_Id327);
    EXPECT_BUILT(SpawnRotateHit_Id437);
    EXPECT_BUILT(SpawnSkillHit10_Id440);
    EXPECT_BUILT(SpawnKnifeSkill_Id442);
    EXPECT_BUILT(SpawnFireSpear_Id443);
    EXPECT_BUILT(SpawnBillboards_Id444);
    EXPECT_BUILT(SpawnBillboards_Id448);
    EXPECT_BUILT(SpawnConcentrate_Id449);
    EXPECT_BUILT(SpawnBillboards_Id450);
    EXPECT_BUILT(SpawnSmoke_Id187);
    EXPECT_BUILT(SpawnSkillHit10_Id188);
    EXPECT_BUILT(SpawnRotateAttack_Id189);
    EXPECT_BUILT(SpawnSkillHit1);
    EXPECT_BUILT(SpawnShearHit_Id193);
    EXPECT_BUILT(SpawnExplode_Id194);
    EXPECT_BUILT(SpawnHitThrust3_Id196);
    EXPECT_BUILT(SpawnIceNeedle2);
    EXPECT_BUILT(SpawnHitThrust3_Id198);
    // Covers commands 192 and 206, which share this spawner.
    EXPECT_BUILT(SpawnSwordSkill_Id201);
    EXPECT_BUILT(SpawnSwordSkill_Id202);
    EXPECT_BUILT(SpawnNerithSkill7_Id203);
    // Covers commands 195 and 196. With this pair and the one above, 72 checks are enough for 74
    // rows.
    EXPECT_BUILT(SpawnEffectModel_Id206);
    EXPECT_BUILT(SpawnEffectModel_Id207);
    EXPECT_BUILT(SpawnEffectModel_Id208);
    EXPECT_BUILT(SpawnKnifeSkill_Id210);
    EXPECT_BUILT(SpawnKnifeSkill_Id211);
    EXPECT_BUILT(SpawnRotateBlow_Id212);
    EXPECT_BUILT(SpawnFireSpear_Id445);
    EXPECT_BUILT(SpawnFireSpear_Id447);
    EXPECT_BUILT(SpawnMorielHold);
    EXPECT_BUILT(SpawnMorielSexy);
    EXPECT_BUILT(SpawnBillboards_Id460);
    EXPECT_BUILT(SpawnBillboards_Id461);
    EXPECT_BUILT(SpawnBillboards_Id462);
    // Command 210 shares this spawner with command 11 of the first table.
    EXPECT_BUILT(SpawnBillboards_Id11);
    EXPECT_BUILT(SpawnBillboards_Id168);
    EXPECT_BUILT(SpawnBillboards_Id169);
    EXPECT_BUILT(SpawnBillboards_Id170);
    EXPECT_BUILT(SpawnBillboards_Id171);
    EXPECT_BUILT(SpawnBillboards_Id172);
    EXPECT_BUILT(SpawnBillboards_Id173);
    EXPECT_BUILT(SpawnBillboards_Id174);
    EXPECT_BUILT(SpawnBillboards_Id175);
    EXPECT_BUILT(SpawnBillboards_Id176);
    EXPECT_BUILT(SpawnBillboards_Id177);
    EXPECT_BUILT(SpawnBillboards_Id178);
    EXPECT_BUILT(SpawnBillboards_Id179);
    EXPECT_BUILT(SpawnBillboards_Id180);
    EXPECT_BUILT(SpawnBillboards_Id181);
    EXPECT_BUILT(SpawnBillboards_Id182);
    EXPECT_BUILT(SpawnBillboards_Id183);
    EXPECT_BUILT(SpawnBillboards_Id458);
    EXPECT_BUILT(SpawnBillboards_Id459);
    EXPECT_BUILT(SpawnRotateHit_Id463);
    EXPECT_BUILT(SpawnRotateHit_Id464);
    EXPECT_BUILT(SpawnSmoke_Id465);
    EXPECT_BUILT(SpawnDarkMagic_Id466);
    EXPECT_BUILT(SpawnUpper_Id467);
    EXPECT_BUILT(SpawnBillboards_Id468);
    EXPECT_BUILT(SpawnFireBreath_Id469);
    EXPECT_BUILT(SpawnNerithSkill7_Id470);
    EXPECT_BUILT(SpawnBillboards_Id471);
    EXPECT_BUILT(SpawnShearHit_Id472);
    EXPECT_BUILT(SpawnBillboards_Id474);
    EXPECT_BUILT(SpawnExplode_Id393);
    // The one entry here that is a launcher; it is bound through the same table and checked in the
    // same way.
    EXPECT_BUILT(launch_overruns);
    EXPECT_BUILT(SpawnEffectModel_Id475);
    EXPECT_BUILT(SpawnBillboards_Id438);
    EXPECT_BUILT(SpawnRotateHit_Id439);
#undef EXPECT_BUILT
}

}  // namespace command_table_171_test
