// The battle effect commands 101 to 170: every row calls its spawner (or its
// flyer launcher) once per mark, with its keys' defaults and with given
// values, in its argument order; the chance deck of command 153; the built
// table binds every spawner of these rows.
#include "battle/presentation/effect_cmd/command_table_101_170.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "tests/battle/presentation/command_table_fixture.h"

namespace command_table_101_test {

using namespace command_table_fixture;

// Runs battle effect commands from JSON parameters and compares the spawner calls they record with
// a table of expectations. Each row gives a spawner name, a Shape and the defaults; Expected()
// turns these and a mark into an argument list, which ExpectCall matches against the recorded
// call. The recorded calls pile up in a shared log, so a test that runs several commands clears it
// between runs. The deck of command 153 is shared as well, and SpearDeck puts it into a known
// state before each of its tests. The last test swaps the recording stubs for the built table and
// resets it at the end.
constexpr double kHalfPi = 1.57079632679490;

// Adds nothing to the base fixture, but gives these tests a suite of their own and SpearDeck a
// class to extend.
class CommandTable101 : public CommandTable {};

// How a row's spawner takes its arguments.
enum class Shape {
    // In these notes P is the point of the mark, S the start point read from "from", s the "scale"
    // value and time the "time" value. Expected() has one case for each shape and must keep the
    // same argument order.
    at,               // (P)
    scaled,           // (P, s)
    // The only shape whose "size" default comes from the row: command 104 expects 1.5 where the
    // arrows and arcs expect 1.0.
    sized_flight,     // (time, S, P, s("size"))
    arrow,            // (time, S, P, s("size"), "blue")
    from_source,      // (S, P, s)
    arc,              // (time, S, P, s("height"), s("size"))
    // The closing 0.0 is a constant that no key changes; "time" still arrives as the first
    // argument.
    arc_undelayed,    // (time, S, P, s("height"), s("size"), 0.0)
    flight,           // (time, S, P)
    toward_source,    // (P, S, s)
    scaled_sound,     // (P, s, "sound")
    scaled_height,    // (P, s, s("height"))
    height_scaled,    // (P, s("height"), s)
    dir_scaled,       // (P, dir, s)
    scaled_flight,    // (time, S, P, s)
    colorex,          // (P, s, "colorex")
    // Takes no position, so the marks decide only how many times it is called.
    cut_in,           // ("value", 0, 1.0, 0)
    coloured,         // (P, s, "color")
    valued,           // (P, s, "value" is not 0)
    // The request is recorded as nine flat arguments, with the position third and the scale sixth;
    // the others are expected to be zero.
    request,          // spawn request
    from_unscaled,    // (S, P)
    skeleton,         // (S, P, time, s, "value")
    // Differs from skeleton only in its last argument: without "value" the skeleton gets 0 and the
    // corvo 1.0.
    corvo,            // (S, P, time, s, "value" as a real, 1.0 by default)
    spear,            // (S, P, s), one of two spears
};

// One expected command. The scale and height fields matter only to shapes whose case in Expected()
// reads them.
struct Row {
    int32_t id;
    const char* spawner;
    Shape shape;
    double scale;   // the "scale" default (the "size" default for sized flights)
    double height;  // the "height" default
};

// Must run from 101 upward without gaps, since the main test checks each id against its index.
// Commands 139 and 141 share one spawner, so a name may occur twice.
const std::vector<Row> kRows = {
    {101, "SpawnKnifeSkill_Id65", Shape::at, 0, 0},
    {102, "SpawnKnifeSkill_Id66", Shape::at, 0, 0},
    {103, "SpawnGodPower_Id67", Shape::at, 0, 0},
    {104, "SpawnProjectile_Id68", Shape::sized_flight, 1.5, 0},
    {105, "SpawnArrow_Id69", Shape::arrow, 1.0, 0},
    {106, "SpawnArrow_Id70", Shape::arrow, 1.0, 0},
    {107, "SpawnArrow_Id71", Shape::arrow, 1.0, 0},
    {108, "SpawnDrain_Cmd108", Shape::from_source, 2.0, 0},
    {109, "SpawnProjectile_Id73", Shape::arc_undelayed, 0, 30.0},
    {110, "SpawnArrow_Id74", Shape::arc, 0, 0.0},
    {111, "SpawnArrow_Id75", Shape::arc, 0, 0.0},
    {112, "SpawnArrow_Id76", Shape::arc, 0, 0.0},
    {113, "SpawnExplosion_Id77", Shape::scaled, 10.0, 0},
    {114, "SpawnFireball_Id78", Shape::flight, 0, 0},
    {115, "SpawnFireball_Id79", Shape::flight, 0, 0},
    {116, "SpawnBillboards_Id80", Shape::scaled, 1.0, 0},
    {117, "SpawnDrain_Id81", Shape::toward_source, 1.0, 0},
    {118, "SpawnDrain_Id82", Shape::toward_source, 1.0, 0},
    {119, "SpawnBillboards_Id83", Shape::scaled, 8.0, 0},
    {120, "SpawnDrain_Id72", Shape::from_source, 2.0, 0},
    {121, "SpawnRotateHit_Id84", Shape::scaled, 8.0, 0},
    {122, "SpawnUpper_Id85", Shape::scaled_sound, 3.0, 0},
    {123, "SpawnUpper_Id86", Shape::scaled_sound, 3.0, 0},
    {124, "SpawnConcentrate_Id87", Shape::at, 0, 0},
    {125, "SpawnFireStorm_Id88", Shape::at, 0, 0},
    {126, "SpawnCureBadStatus_Id89", Shape::scaled_height, 3.0, 6.0},
    {127, "SpawnHitThrust3_Id90", Shape::dir_scaled, 9.0, 0},
    {128, "SpawnHealing_Id91", Shape::scaled_height, 3.0, 6.0},
    {129, "SpawnBatPoison_Id92", Shape::toward_source, 1.0, 0},
    {130, "SpawnBillboards_Id93", Shape::scaled, 6.0, 0},
    {131, "SpawnBatPoison_Id94", Shape::scaled, 3.0, 0},
    {132, "SpawnMorningShot", Shape::at, 0, 0},
    {133, "SpawnFireBreath_Id223", Shape::scaled_flight, 5.0, 0},
    {134, "SpawnFireBreath_Id224", Shape::scaled_flight, 5.0, 0},
    {135, "SpawnFireBreath_Id225", Shape::scaled_flight, 5.0, 0},
    {136, "SpawnFireBreath_Id226", Shape::scaled_flight, 5.0, 0},
    {137, "SpawnCureBadStatus_Id373", Shape::scaled, 1.0, 0},
    {138, "SpawnCureBadStatus_Id374", Shape::scaled, 1.0, 0},
    {139, "SpawnCureBadStatus_Id375", Shape::scaled, 1.0, 0},
    {140, "SpawnCureBadStatus_Id376", Shape::scaled, 1.0, 0},
    {141, "SpawnCureBadStatus_Id375", Shape::scaled, 1.0, 0},
    {142, "SpawnCureBadStatus_Id27", Shape::scaled, 1.0, 0},
    {143, "SpawnBillboards_Id184", Shape::colorex, 1.0, 0},
    {144, "SpawnCutIn", Shape::cut_in, 0, 0},
    {145, "SpawnBillboards_Cmd145", Shape::coloured, 1.0, 0},
    {146, "SpawnEffectModel_Id441", Shape::scaled, 1.0, 0},
    {147, "SpawnCurseRain", Shape::valued, 1.0, 0},
    {148, "SpawnKillHit", Shape::request, 1.0, 0},
    {149, "SpawnFireSpear_Id446", Shape::from_source, 1.0, 0},
    {150, "SpawnConcentrate_Id451", Shape::height_scaled, 1.0, 6.0},
    {151, "SpawnMorielGourai", Shape::from_source, 1.0, 0},
    {152, "SpawnMorielAttack", Shape::from_unscaled, 0, 0},
    {153, "SpawnFireSpear_Id455", Shape::spear, 1.0, 0},
    {154, "launch_skeleton_flyer", Shape::skeleton, 1.0, 0},
    {155, "launch_corvo_flyer", Shape::corvo, 1.0, 0},
    {156, "SpawnGalaxyBall", Shape::scaled, 1.0, 0},
    {157, "SpawnThunderBall_Id419", Shape::at, 0, 0},
    {158, "SpawnCrush_Id418", Shape::scaled, 1.0, 0},
    {159, "SpawnThunderBall_Id420", Shape::at, 0, 0},
    {160, "SpawnEffectModel_Id421", Shape::at, 0, 0},
    {161, "SpawnBillboards_Id422", Shape::scaled, 1.0, 0},
    {162, "SpawnRevival_Id423", Shape::scaled, 1.0, 0},
    {163, "SpawnRevival_Id424", Shape::scaled, 1.0, 0},
    {164, "SpawnRevival_Id425", Shape::scaled, 1.0, 0},
    {165, "SpawnWorldEnd_Id426", Shape::at, 0, 0},
    {166, "SpawnWorldEnd_Id427", Shape::at, 0, 0},
    {167, "SpawnCureBadStatus_Id428", Shape::scaled, 1.0, 0},
    {168, "SpawnUpper_Id430", Shape::scaled, 1.0, 0},
    {169, "SpawnIceberg", Shape::scaled, 1.0, 0},
    {170, "SpawnCatastrophe", Shape::scaled, 1.0, 0},
};

// Every key any row reads, with values unlike the defaults. "to" [7] marks
// the units of the second list at half their height.
const char* kGiven =
    R"({"to": [7], "scale": 2.5, "height": 1.5, "size": 0.75, "color": 3, "colorex": 287454020, "value": 3,
        "sound": false, "dir": [1, 0.25], "blue": true, "time": 0.4, "from": [0, 1.0]})";

// Builds the arguments a row should pass for one mark at p, where mark_dir is the bearing to that
// mark. With given set, the values mirror kGiven, so a change to that string must be repeated
// here. An Arg holds numbers as doubles, so flags appear as 1.0 or 0.0 and integers as whole
// doubles.
std::vector<Arg> Expected(const Row& row, const V& p, double mark_dir, bool given) {
    const double s = given ? 2.5 : row.scale;
    const double h = given ? 1.5 : row.height;
    const double size = given ? 0.75 : 1.0;
    const double sized = given ? 0.75 : row.scale;
    // A given "dir" of [1, 0.25] replaces the bearing with 0.25 less a quarter turn, about
    // -1.3208, for both marks alike. Without the key, each mark keeps its own bearing.
    const double dir = given ? 0.25 - kHalfPi : mark_dir;
    const double time = given ? 0.4 : 0.0;
    const double value = given ? 3.0 : 0.0;
    // "from" [0, 1.0]: the top of the acting unit; by default its middle.
    const V from = given ? V(0, 6, 0) : V(0, 3, 0);
    switch (row.shape) {
        case Shape::at: return {p};
        case Shape::scaled: return {p, s};
        case Shape::sized_flight: return {time, from, p, sized};
        case Shape::arrow: return {time, from, p, size, given ? 1.0 : 0.0};
        case Shape::from_source: return {from, p, s};
        case Shape::arc: return {time, from, p, h, size};
        case Shape::arc_undelayed: return {time, from, p, h, size, 0.0};
        case Shape::flight: return {time, from, p};
        case Shape::toward_source: return {p, from, s};
        // Sound is on unless the key says false, hence 1.0 by default and 0.0 with kGiven.
        case Shape::scaled_sound: return {p, s, given ? 0.0 : 1.0};
        case Shape::scaled_height: return {p, s, h};
        case Shape::height_scaled: return {p, h, s};
        case Shape::dir_scaled: return {p, dir, s};
        case Shape::scaled_flight: return {time, from, p, s};
        // The default is the largest 32-bit value taken as unsigned; the same bits read as a
        // signed number would arrive as -1.0 and not match.
        case Shape::colorex: return {p, s, given ? 287454020.0 : 4294967295.0};
        case Shape::cut_in: return {value, 0.0, 1.0, 0.0};
        case Shape::coloured: return {p, s, given ? 3.0 : 0.0};
        // Only whether "value" is non-zero gets through: the given 3 becomes 1.0, whereas the
        // coloured shape passes its 3 unchanged.
        case Shape::valued: return {p, s, given ? 1.0 : 0.0};
        case Shape::request: return {0.0, 0.0, p, V(0, 0, 0), 0.0, s, 0.0, 0.0, 0.0};
        case Shape::from_unscaled: return {from, p};
        case Shape::skeleton: return {from, p, time, s, value};
        case Shape::corvo: return {from, p, time, s, given ? 3.0 : 1.0};
        case Shape::spear: return {from, p, s};
    }
    // Every Shape returns from the switch, so this line only closes the function. A new Shape
    // needs a case of its own or it ends up here with no arguments.
    return {};
}

TEST_F(CommandTable101, EveryRowCallsItsSpawnerOncePerMarkWithItsArguments) {
    // The marks at half height, lifted 0.01; the bearings from the acting
    // unit's base to theirs.
    const V marks[2] = {V(4, 2.01f, 10), V(-4, 1.01f, 12)};
    // The angle is atan2(x, z), so zero points along +z and positive angles lean towards +x: about
    // 0.3805 for the first mark and -0.3218 for the second.
    const double bearings[2] = {std::atan2(4.0, 10.0), std::atan2(-4.0, 12.0)};
    // These two checks catch a lost, doubled or misplaced row before any command is run.
    ASSERT_EQ(kRows.size(), 70u);
    for (size_t i = 0; i < kRows.size(); ++i) ASSERT_EQ(kRows[i].id, int32_t(101 + i));
    for (const Row& row : kRows) {
        for (bool given : {false, true}) {
            clear_spawner_calls();
            // The default run still passes "to", so both runs aim at the same two half-height
            // points and differ only in the other keys.
            Run(row.id, given ? kGiven : R"({"to": [7]})");
            const std::string what = "command " + std::to_string(row.id) + (given ? " with values" : " by default");
            // Stops the test on a wrong count, because the loop below indexes two calls. It also
            // expects them in the order of the marks.
            ASSERT_EQ(recorded_spawner_calls().size(), 2u) << what;
            for (int k = 0; k < 2; ++k) {
                const spawner_call_t& call = recorded_spawner_calls()[size_t(k)];
                // Command 153 picks either spear; the arguments are the same.
                const std::string name = row.shape == Shape::spear && call.name == "SpawnFireSpear_Id456"
                                             ? "SpawnFireSpear_Id456"
                                             : row.spawner;
                ExpectCall(call, name, Expected(row, marks[k], bearings[k], given), what);
            }
        }
    }
}

TEST_F(CommandTable101, TheRowsStandInTheDispatcherSlots) {
    for (int32_t id = 101; id <= 170; ++id) EXPECT_EQ(handler_for(id), command_101_to_170(id)) << id;
    // The ids just outside the range must give null, which pins both ends of the lookup.
    EXPECT_EQ(command_101_to_170(100), nullptr);
    EXPECT_EQ(command_101_to_170(171), nullptr);
}

TEST_F(CommandTable101, WithoutParametersCommand113ExplodesAtTheAimedCellAtScaleTen) {
    Run(113, "{}");
    ASSERT_EQ(recorded_spawner_calls().size(), 1u);
    EXPECT_EQ(recorded_spawner_calls()[0].name, "SpawnExplosion_Id77");
    // Argument 1 is the scale, since the shape of command 113 is (P, s).
    EXPECT_EQ(std::get<double>(recorded_spawner_calls()[0].arguments[1]), 10.0);
}

TEST_F(CommandTable101, TheMorielAttackIgnoresScaleAndTime) {
    Run(152, R"({"to": [7]})");
    // A copy, because the clear and the second run below rewrite the log.
    const std::vector<spawner_call_t> plain = recorded_spawner_calls();
    clear_spawner_calls();
    Run(152, R"({"to": [7], "scale": 4, "time": 2})");
    ASSERT_EQ(recorded_spawner_calls().size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(recorded_spawner_calls()[i].arguments, plain[i].arguments);
}

TEST_F(CommandTable101, TheCutInIsTheSameForEveryMark) {
    // The scale of 5 must leave no trace in the arguments, while the 12 arrives in both calls.
    Run(144, R"({"to": [7], "value": 12, "scale": 5})");
    ASSERT_EQ(recorded_spawner_calls().size(), 2u);
    for (const spawner_call_t& call : recorded_spawner_calls()) ExpectCall(call, "SpawnCutIn", {12.0, 0.0, 1.0, 0.0}, "144");
}

// One mark: the unit at (4, 0, 10), 4 high.
class SpearDeck : public CommandTable101 {
protected:
    // The base SetUp runs first, so nothing it does can undo the single mark or the deck state set
    // here.
    void SetUp() override {
        CommandTable101::SetUp();
        c_.units_2 = &one_mark_;
        // A refilled deck from a known generator state.
        command_153_deck().deck.clear();
        // A fixed generator state makes the order of the cards the same in every run of the tests.
        command_153_deck().rng = xorshift128_t(123456789u, 362436069u, 521288629u, 88675123u);
    }
    list_marker one_mark_{{UnitMark(one_)}, mark_t::at({0, 0, 0})};
};

// The deck starts empty, so the first draw fills it with 200 cards and the 200 runs use up exactly
// one deck. The counts are therefore exact, whatever the order of the cards.
TEST_F(SpearDeck, TwoHundredRunsGiveEachSpearAHundredTimes) {
    int first = 0, second = 0;
    for (int i = 0; i < 200; ++i) {
        clear_spawner_calls();
        Run(153, R"({"to": [7]})");
        ASSERT_EQ(recorded_spawner_calls().size(), 1u);
        const std::string& name = recorded_spawner_calls()[0].name;
        // Each comparison adds 0 or 1. A call under some other name would raise neither count, and
        // the totals would fall short of 100.
        first += name == "SpawnFireSpear_Id455";
        second += name == "SpawnFireSpear_Id456";
    }
    EXPECT_EQ(first, 100);
    EXPECT_EQ(second, 100);
    // The deck is used up exactly: the next draw refills it.
    EXPECT_TRUE(command_153_deck().deck.empty());
}

TEST_F(SpearDeck, NoMarkDrawsNoCard) {
    Run(153, R"({"to": [7]})");  // fills the deck and draws one card
    const size_t left = command_153_deck().deck.size();
    EXPECT_EQ(left, 199u);
    list_marker none({}, mark_t::at({0, 0, 0}));
    // The list has no marks, and with its fallback off too the run is left with nothing to aim at.
    none.disable_fallback();
    c_.units_2 = &none;
    clear_spawner_calls();
    Run(153, R"({"to": [7]})");
    EXPECT_TRUE(recorded_spawner_calls().empty());
    // Cards are drawn per mark and not per run, so the deck must still hold 199.
    EXPECT_EQ(command_153_deck().deck.size(), left);
}

// The program's own table binds a real spawner, not a recording stub, for
// every row of commands 101 to 170.
TEST_F(CommandTable101, TheBuiltTableReachesNoStub) {
    // The built table has to be installed before the reference below is taken and compared with
    // the stubs.
    install_command_spawners(nullptr);
    const command_spawners_t& built = command_spawners();
    const command_spawners_t& stubs = recording_command_spawners();
// The field name serves twice: it picks the same member from both tables and, through #, names the
// row in a failure message.
#define EXPECT_BUILT(field) EXPECT_NE(built.field, stubs.field) << #field
    EXPECT_BUILT(SpawnKnifeSkill_Id65);
    EXPECT_BUILT(SpawnKnifeSkill_Id66);
    EXPECT_BUILT(SpawnGodPower_Id67);
    EXPECT_BUILT(SpawnProjectile_Id68);
    EXPECT_BUILT(SpawnArrow_Id69);
    EXPECT_BUILT(SpawnArrow_Id70);
    EXPECT_BUILT(SpawnArrow_Id71);
    EXPECT_BUILT(SpawnDrain_Cmd108);
    EXPECT_BUILT(SpawnProjectile_Id73);
    EXPECT_BUILT(SpawnArrow_Id74);
    EXPECT_BUILT(SpawnArrow_Id75);
    EXPECT_BUILT(SpawnArrow_Id76);
    EXPECT_BUILT(SpawnExplosion_Id77);
    EXPECT_BUILT(SpawnFireball_Id78);
    EXPECT_BUILT(SpawnFireball_Id79);
    EXPECT_BUILT(SpawnBillboards_Id80);
    EXPECT_BUILT(SpawnDrain_Id81);
    EXPECT_BUILT(SpawnDrain_Id82);
    EXPECT_BUILT(SpawnBillboards_Id83);
    EXPECT_BUILT(SpawnDrain_Id72);
    EXPECT_BUILT(SpawnRotateHit_Id84);
    EXPECT_BUILT(SpawnUpper_Id85);
    EXPECT_BUILT(SpawnUpper_Id86);
    EXPECT_BUILT(SpawnConcentrate_Id87);
    EXPECT_BUILT(SpawnFireStorm_Id88);
    EXPECT_BUILT(SpawnCureBadStatus_Id89);
    EXPECT_BUILT(SpawnHitThrust3_Id90);
    EXPECT_BUILT(SpawnHealing_Id91);
    EXPECT_BUILT(SpawnBatPoison_Id92);
    EXPECT_BUILT(SpawnBillboards_Id93);
    EXPECT_BUILT(SpawnBatPoison_Id94);
    EXPECT_BUILT(SpawnMorningShot);
    EXPECT_BUILT(SpawnFireBreath_Id223);
    EXPECT_BUILT(SpawnFireBreath_Id224);
    EXPECT_BUILT(SpawnFireBreath_Id225);
    EXPECT_BUILT(SpawnFireBreath_Id226);
    EXPECT_BUILT(SpawnCureBadStatus_Id373);
    EXPECT_BUILT(SpawnCureBadStatus_Id374);
    // Listed once, although commands 139 and 141 both use it.
    EXPECT_BUILT(SpawnCureBadStatus_Id375);
    EXPECT_BUILT(SpawnCureBadStatus_Id376);
    EXPECT_BUILT(SpawnCureBadStatus_Id27);
    EXPECT_BUILT(SpawnBillboards_Id184);
    EXPECT_BUILT(SpawnCutIn);
    EXPECT_BUILT(SpawnBillboards_Cmd145);
    EXPECT_BUILT(SpawnEffectModel_Id441);
    EXPECT_BUILT(SpawnCurseRain);
    EXPECT_BUILT(SpawnKillHit);
    EXPECT_BUILT(SpawnFireSpear_Id446);
    EXPECT_BUILT(SpawnConcentrate_Id451);
    EXPECT_BUILT(SpawnMorielGourai);
    EXPECT_BUILT(SpawnMorielAttack);
    EXPECT_BUILT(SpawnFireSpear_Id455);
    // This spear has no row in kRows, where command 153 names only Id455, so it has to be listed
    // here by hand.
    EXPECT_BUILT(SpawnFireSpear_Id456);
    EXPECT_BUILT(launch_skeleton_flyer);
    EXPECT_BUILT(launch_corvo_flyer);
    EXPECT_BUILT(SpawnGalaxyBall);
    EXPECT_BUILT(SpawnThunderBall_Id419);
    EXPECT_BUILT(SpawnCrush_Id418);
    EXPECT_BUILT(SpawnThunderBall_Id420);
    EXPECT_BUILT(SpawnEffectModel_Id421);
    EXPECT_BUILT(SpawnBillboards_Id422);
    EXPECT_BUILT(SpawnRevival_Id423);
    EXPECT_BUILT(SpawnRevival_Id424);
    EXPECT_BUILT(SpawnRevival_Id425);
    EXPECT_BUILT(SpawnWorldEnd_Id426);
    EXPECT_BUILT(SpawnWorldEnd_Id427);
    EXPECT_BUILT(SpawnCureBadStatus_Id428);
    EXPECT_BUILT(SpawnUpper_Id430);
    EXPECT_BUILT(SpawnIceberg);
    EXPECT_BUILT(SpawnCatastrophe);
#undef EXPECT_BUILT
    // A command run through the built table records no stub call.
    Run(128, R"({"to": [7]})");
    EXPECT_TRUE(recorded_spawner_calls().empty());
    // The checks above are EXPECTs, which do not leave the test on failure, so this reset is
    // reached even when a row is wrong.
    reset_effect_table();
}

}  // namespace command_table_101_test
