// Singly effects, hit marks, attendants and the screen-blur holder, with the
// spawner tables recording: which spawner each number reaches with which
// arguments, the volume switches around them, the sound of a hit mark, the
// attendant's timer and the holder's countdown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/singly_effects.h"
#include "battle/presentation/mark_steps.h"
#include "battle/presentation/presentation_services.h"
#include "battle/presentation/screen_steps.h"
#include "battle/system/unit_peers.h"
#include "effect/effect_sound.h"
#include "effect/effect_table.h"
#include "effect/classes/projectiles.h"
#include "effect/classes/slashes.h"
#include "effect/classes/smoke_wind.h"
#include "effect/popups.h"
#include "effect/screen_effects.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace {

using battle::effect::recorded_spawner_calls;
using battle::effect::spawner_call_t;
using V = win::D3DXVECTOR3;

// Copies the names in call order, so a comparison with an expected list checks which spawners ran,
// how often and in what order. An empty list means that no recording spawner was reached.
std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const spawner_call_t& c : recorded_spawner_calls()) out.push_back(c.name);
    return out;
}
// The argument has to be asked for in the type it was recorded as: reals as double, whole numbers
// as int64_t, points as a vector. A wrong type or a missing index throws, which fails the test
// instead of comparing a wrong value.
double Real(const spawner_call_t& c, size_t i) { return std::get<double>(c.arguments.at(i)); }
int64_t Int(const spawner_call_t& c, size_t i) { return std::get<int64_t>(c.arguments.at(i)); }
V Point(const spawner_call_t& c, size_t i) { return std::get<V>(c.arguments.at(i)); }

// Fixture that swaps the process-wide spawner table for the recording one, so a played effect
// leaves a call in the log. Tests that need real effects in the effect table install null to get
// the built-in spawners back.
class SinglyTest : public UnitStepTest {
protected:
    void SetUp() override {
        UnitStepTest::SetUp();
        battletest::ForgetBattleData();
        battle::effect::install_command_spawners(&battle::effect::recording_command_spawners());
        battle::effect::clear_spawner_calls();
        battle::effect::set_spawner_recording(true);
        SetEffectSoundVolume(100);
    }
    // Puts the globals back, since the spawner table, the log and the sound volume outlive a
    // single test. Some tests install a table that is a local variable; installing null here takes
    // it out before another test can play an effect.
    void TearDown() override {
        battle::effect::set_spawner_recording(false);
        battle::effect::clear_spawner_calls();
        battle::effect::install_command_spawners(nullptr);
        SetEffectSoundVolume(100);
        DeleteAllEffects();
        battletest::ForgetBattleData();
        UnitStepTest::TearDown();
    }
    // Each record is {number, height, scale}. A test writes its records before it plays, because a
    // number without a record spawns nothing. A NaN height and a negative scale have meanings of
    // their own, tested below.
    static void Singlies(const std::vector<bt_singly_t>& records) {
        battletest::WriteData("btSingly", battletest::Table(records));
        battle::effect::reset_effect_table();
    }
};

// ---- singly effects

TEST_F(SinglyTest, NumbersShowTheMagnitudeAndTheSignAsStyle) {
    Singlies({{17, 0.0f, 1.0f}, {19, 0.0f, 1.0f}});
    battle::single_marker_t at(battle::mark_t::at({1, 2, 3}));
    battle::play_singly({17, -250}, at, false);
    battle::play_singly({17, 250}, at, false);
    battle::play_singly({19, 7}, at, false);  // 19 is the style-1 number
    ASSERT_EQ(Names(), (std::vector<std::string>{"SpawnPopupNumber0", "SpawnPopupNumber0", "SpawnPopupNumber1"}));
    const auto& calls = recorded_spawner_calls();
    EXPECT_EQ(Int(calls[0], 1), 250);
    EXPECT_EQ(Int(calls[0], 2), 1);
    EXPECT_EQ(Int(calls[1], 1), 250);
    EXPECT_EQ(Int(calls[1], 2), 0);
    EXPECT_NEAR(Point(calls[0], 0).y, 2.01f, 1e-6f);  // raised by 0.01
}

TEST_F(SinglyTest, TheMostNegativeNumberShowsItsWholeMagnitudeBig) {
    Singlies({{19, 0.0f, 1.0f}});
    battle::single_marker_t at(battle::mark_t::at({1, 2, 3}));
    // -2147483648 is the one int32_t value without a positive counterpart, since the largest is
    // 2147483647; negating it in 32 bits would overflow.
    battle::play_singly({19, std::numeric_limits<int32_t>::min()}, at, false);
    ASSERT_EQ(Names(), std::vector<std::string>{"SpawnPopupNumber1"});
    // Handed as it stands (its magnitude does not fit 32 bits); the sign is the big flag.
    EXPECT_EQ(Int(recorded_spawner_calls()[0], 1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Int(recorded_spawner_calls()[0], 2), 1);
    // Through the built spawner the popup shows 2147483648, big.
    battle::effect::install_command_spawners(nullptr);
    battle::play_singly({19, std::numeric_limits<int32_t>::min()}, at, false);
    efEffect::CPopup* popup = nullptr;
    for (int32_t i = 0; i < EffectTableSize(); ++i)
        if (auto* p = dynamic_cast<efEffect::CPopup*>(EffectAt(i))) popup = p;
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->style, 1);
    EXPECT_EQ(popup->big, 1);
    // ASSERT rather than EXPECT, because the loop below reads ten digits and must not run past the
    // filled ones. The digits are stored from the units upward, so 2147483648 starts with 8, 4, 6
    // and ends with 1, 2.
    ASSERT_EQ(popup->digit_count, 10u);
    const int32_t expected[10] = {8, 4, 6, 3, 8, 4, 7, 4, 1, 2};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(popup->digits[i], expected[i]) << i;
}

TEST_F(SinglyTest, TheBuiltTablesMakeArrowsWindsAndBallsThemselves) {
    // Has to come before the table is fetched, as SetUp left the recording one installed.
    // Recording itself stays on, so an entry that still led to a recording spawner would show up
    // in the log checked below.
    battle::effect::install_command_spawners(nullptr);
    const V p(0, 1, 0), q(10, 1, 0);
    const auto& singly = battle::effect::command_spawners();
    singly.SpawnElementBalls(p, 1.0f, 0.5f, 2);
    singly.SpawnBallBurst(p, 1.0f);
    singly.SpawnBallStreak(p, 1.0f);
    singly.SpawnElementSmoke(p, 1.0f, 0x80FFFFFFu, 0.6);
    const auto& commands = battle::effect::command_spawners();
    commands.SpawnProjectile_Id19(0.5, p, q, 2.0f, 1.0f);
    commands.SpawnWindSonic_Id57(p, 1.0f);
    commands.SpawnWindSonic_Id58(p, 1.0f);
    commands.SpawnReppa(0.5, p, q);
    EXPECT_TRUE(recorded_spawner_calls().empty());  // no stub was reached
    int projectiles = 0, sonics = 0, bursts = 0;
    for (int32_t i = 0; i < EffectTableSize(); ++i) {
        projectiles += dynamic_cast<efEffect::CProjectile*>(EffectAt(i)) != nullptr;
        sonics += dynamic_cast<efEffect::CWindSonic*>(EffectAt(i)) != nullptr;
        bursts += dynamic_cast<efEffect::CReppa*>(EffectAt(i)) != nullptr;
    }
    EXPECT_EQ(projectiles, 1);
    EXPECT_EQ(sonics, 2);
    EXPECT_EQ(bursts, 1);
}

TEST_F(SinglyTest, VolumeInTheUpperHalfHoldsOnlyForTheSpawn) {
    Singlies({{1, 0.0f, 1.0f}});
    // Static, so that the lambda can write to it without a capture. The start value -1 is no
    // volume the test sets, so a spawner that never ran cannot pass for one that saw a volume.
    static int32_t volume_seen = -1;
    // A copy, so replacing one entry leaves the shared recording table as it is for other tests.
    battle::effect::command_spawners_t table = battle::effect::recording_command_spawners();
    table.SpawnCombo_Id5 = [](const D3DXVECTOR3& p, float s, int32_t v) {
        volume_seen = GetEffectSoundVolume();
        battle::effect::Called("SpawnCombo_Id5", {p, double(s), int64_t(v)});
    };
    battle::effect::install_command_spawners(&table);
    SetEffectSoundVolume(70);
    battle::single_marker_t at(battle::mark_t::at({0, 0, 0}));
    // The upper 16 bits carry the volume and the lower 16 the value: 50 * 65536 + 10 = 3276810
    // splits into volume 50 and value 10. The spawner sees 50, and the earlier 70 is back once the
    // play returns.
    battle::play_singly({1, 50 * 65536 + 10}, at, false);
    EXPECT_EQ(volume_seen, 50);
    EXPECT_EQ(GetEffectSoundVolume(), 70);
    ASSERT_EQ(Names(), std::vector<std::string>{"SpawnCombo_Id5"});
    EXPECT_EQ(Int(recorded_spawner_calls()[0], 2), 10);
}

TEST_F(SinglyTest, NegativeScaleFollowsTheBoxOfTheMark) {
    // A box diagonal 8 long: d = 4 becomes 2 + sqrt(2); (1 x d + d) x 0.5 x 1.
    Singlies({{10, 0.0f, -1.0f}, {11, 0.0f, 2.5f}});
    battle::mark_t m = battle::mark_t::at({0, 0, 0});
    m.box_high = {0, 8, 0};
    battle::single_marker_t marker(m);
    battle::play_singly({10, 0}, marker, false);
    battle::play_singly({11, 0}, marker, false);
    ASSERT_EQ(Names(), (std::vector<std::string>{"SpawnMagicSquare", "SpawnCombo_Id10"}));
    EXPECT_NEAR(Real(recorded_spawner_calls()[0], 1), 2.0 + std::sqrt(2.0), 1e-5);
    // The positive scale 2.5 is passed on unchanged, although the mark has the same box; the box
    // matters for the negative one.
    EXPECT_NEAR(Real(recorded_spawner_calls()[1], 1), 2.5, 1e-6);
}

TEST_F(SinglyTest, NothingWithoutARecordABindingOrAUnitOnABody) {
    Singlies({{15, 0.0f, 1.0f}, {27, 0.0f, 1.0f}});
    battle::single_marker_t at(battle::mark_t::at({0, 0, 0}));
    battle::play_singly({16, 0}, at, false);   // no record
    battle::play_singly({27, 0}, at, false);   // no binding
    battle::play_singly({0, 0}, at, false);
    battle::play_singly({15, 0}, at, true);    // on a body, but the mark has no unit
    EXPECT_TRUE(Names().empty());
    // The same number and mark as the silent call before, with only the body flag cleared. That it
    // spawns now shows that the flag kept it silent, and not a lacking record or spawner.
    battle::play_singly({15, 0}, at, false);
    EXPECT_EQ(Names(), std::vector<std::string>{"SpawnPopupMiss"});
}

TEST_F(SinglyTest, OnAUnitWithANaNHeightTheEffectSitsOnTheGround) {
    Singlies({{15, std::numeric_limits<float>::quiet_NaN(), 1.0f}});
    auto u = add_unit();
    u->body->body().position = {4, 3, 5};
    auto step = battle::make_play_singly(*u, 15);
    // Pushing onto an idle driver starts the step at once, and the whole effect happens at the
    // start; no frame has to pass before it is finished.
    u->body->inner()->drivers.push(step);
    EXPECT_TRUE(step->is_finished());
    ASSERT_EQ(Names(), std::vector<std::string>{"SpawnPopupMiss"});
    const V p = Point(recorded_spawner_calls()[0], 0);
    EXPECT_EQ(p.x, 4.0f);
    // The NaN height counts as 0 and only the 0.01 lift is left. The body's own height 3 is not
    // added: the expected y is 0.01, not 3.01, while x and z come from the body.
    EXPECT_NEAR(p.y, 0.01f, 1e-6f);
    EXPECT_EQ(p.z, 5.0f);
}

// ---- hit marks

TEST_F(SinglyTest, HitMarkSoundStarTakesTheUnitsOwnWithTheVolumesMultiplied) {
    // The fields are kind, scale, sound name and volume. With "*" the name comes from this record
    // and the two volumes multiply: 0.8 x 0.5 = 0.4.
    const battle::hit_record_t own{3, 1.0f, "se010", 0.5f};
    auto sound = battle::hit_sound_of({2, 1.0f, "*", 0.8f}, &own);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->name, "se010");
    EXPECT_NEAR(sound->volume, 0.4, 1e-6);
    EXPECT_FALSE(battle::hit_sound_of({2, 1.0f, "*", 0.8f}, nullptr));  // no own record: silent
    const battle::hit_record_t mute{3, 1.0f, "", 0.5f};
    EXPECT_FALSE(battle::hit_sound_of({2, 1.0f, "*", 0.8f}, &mute));
    EXPECT_FALSE(battle::hit_sound_of({2, 1.0f, "se001", 0.0f}, nullptr));
    // A name other than "*" leaves the unit's own record out: the volume stays 0.7 and is not
    // multiplied down to 0.35.
    auto plain = battle::hit_sound_of({2, 1.0f, "se001", 0.7f}, &own);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "se001");
    EXPECT_NEAR(plain->volume, 0.7, 1e-6);
}

TEST_F(SinglyTest, HitMarkPairsAndTheElementBurst) {
    auto actor = add_unit();
    auto a = add_unit();
    std::weak_ptr<unit_t> gone = unit_t::make(battle, nullptr);
    // Kind 10 places 11 and 12 (twice the scale) and asks for the burst:
    // element 4 bursts in colour 2. The gone unit gets nothing.
    battle::play_hit_mark_on_units({10, 1.5f, "", 0.0f}, *actor, 4, false, {a, gone});
    ASSERT_EQ(Names(), (std::vector<std::string>{"SpawnBillboards_Id11", "SpawnBillboards_Id12",
                                                 "SpawnConcentrate_Id6"}));
    const auto& calls = recorded_spawner_calls();
    EXPECT_EQ(Real(calls[0], 1), 1.5);
    EXPECT_EQ(Real(calls[1], 1), 3.0);
    EXPECT_EQ(Int(calls[2], 1), 2);
    // The point lies 2 from the body's axis.
    const V p = Point(calls[0], 0), base = a->anchor_position();
    EXPECT_NEAR(std::hypot(p.x - base.x, p.z - base.z), 2.0, 1e-4);
    // Kind 9 asks for none: only a forced burst adds it.
    battle::effect::clear_spawner_calls();
    battle::play_hit_mark_on_units({9, 1.0f, "", 0.0f}, *actor, 4, false, {a});
    EXPECT_EQ(Names().size(), 2u);
    battle::effect::clear_spawner_calls();
    battle::play_hit_mark_on_units({9, 1.0f, "", 0.0f}, *actor, 4, true, {a});
    EXPECT_EQ(Names().back(), "SpawnConcentrate_Id6");
    // Angled pairs share one angle.
    battle::effect::clear_spawner_calls();
    battle::play_hit_mark_on_units({38, 1.0f, "", 0.0f}, *actor, 1, false, {a});
    ASSERT_EQ(Names(), (std::vector<std::string>{"SpawnBillboards_Id173", "SpawnBillboards_Id174"}));
    EXPECT_EQ(Real(recorded_spawner_calls()[0], 2), Real(recorded_spawner_calls()[1], 2));
    const double angle = Real(recorded_spawner_calls()[0], 2);
    // The angle may lie near pi/6 (0.5236) or near pi/3 (1.0472), within 0.0875 rad, about 5
    // degrees, so the test does not depend on which of the two was taken.
    EXPECT_TRUE(std::fabs(angle - 0.5236) < 0.0875 || std::fabs(angle - 1.0472) < 0.0875) << angle;
}

// Over a marker, only the marks that belong to a unit are struck: a mark
// that is only a place gets nothing.
TEST_F(SinglyTest, HitMarksOverAMarkerStrikeOnlyTheUnitsMarks) {
    auto actor = add_unit();
    auto a = add_unit();
    battle::mark_t on_unit;
    on_unit.unit = a.get();
    // The mark is flagged stale and is given no position here, yet the unit is struck: the point
    // is measured from the unit's anchor, 2 away from it in the ground plane.
    on_unit.stale = true;
    battle::multiple_marker_t marker({battle::mark_t::at({40, 0, 40}), on_unit});
    battle::play_hit_mark({1, 2.0f, "", 0.0f}, *actor, 0, false, marker);
    ASSERT_EQ(Names(), (std::vector<std::string>{"SpawnBillboards_Id179"}));
    const V p = Point(recorded_spawner_calls()[0], 0), base = a->anchor_position();
    EXPECT_NEAR(std::hypot(p.x - base.x, p.z - base.z), 2.0, 1e-4);
    EXPECT_EQ(Real(recorded_spawner_calls()[0], 1), 2.0);
}

TEST_F(SinglyTest, EveryKindHasItsRoutineAndNothingOutside) {
    for (int32_t kind = 1; kind <= 55; ++kind) EXPECT_NE(battle::hitmark_routine(kind), nullptr) << kind;
    EXPECT_EQ(battle::hitmark_routine(0), nullptr);
    EXPECT_EQ(battle::hitmark_routine(56), nullptr);
    EXPECT_EQ(battle::hitmark_routine(-1), nullptr);
    // The index is the element. Elements 0 and 6 share colour 0, and element 4 gives 2, the colour
    // the burst of kind 10 used above.
    const int32_t colours[] = {0, 1, 6, 4, 2, 3, 0};
    for (int32_t e = 0; e <= 6; ++e) EXPECT_EQ(battle::burst_colour(e), colours[e]) << e;
}

TEST_F(SinglyTest, HitMarkStepOfKindMinusOneWithoutAMotionMarksNothing) {
    auto actor = add_unit();
    auto a = add_unit();
    auto step = battle::presentation::unit_steps().play_hitmark(actor, -1, 1.0f, "*", 1.0f, 1, true, {a});
    actor->body->inner()->drivers.push(step);
    EXPECT_TRUE(step->is_finished());
    EXPECT_TRUE(Names().empty());
}

// ---- attendants

TEST_F(SinglyTest, Attendant204FiresItsDefaultOnceAndNeverAgain) {
    auto u = add_unit();
    auto node = battle::attendant::attach_singly(battle.get(), 204, u->body.get(), 1.0f);
    ASSERT_TRUE(node);
    advance(0.0);  // no time passed: not yet
    // min() for a double is the smallest positive normal number, not the most negative one. The
    // timer is thus due after a frame of any real length, but not after one of 0.0 s.
    EXPECT_EQ(node->timer, std::numeric_limits<double>::min());
    advance(0.016);
    EXPECT_EQ(node->timer, std::numeric_limits<double>::max());
    // max() parks the timer: taking 1.0e6 from about 1.8e308 is lost in rounding, so even these
    // ten million seconds do not bring it any closer to zero.
    for (int i = 0; i < 10; ++i) advance(1.0e6);
    EXPECT_TRUE(Names().empty());
    EXPECT_GT(node->timer, 0.0);
}

TEST_F(SinglyTest, ElementBallsAttendantRepeatsSilentlyEveryTenthOfASecond) {
    Singlies({{212, 0.5f, 2.0f}});
    static int32_t volume_seen = -1;
    battle::effect::command_spawners_t table = battle::effect::recording_command_spawners();
    table.SpawnElementBalls = [](const D3DXVECTOR3& p, float a, float b, uint32_t kind) {
        volume_seen = GetEffectSoundVolume();
        battle::effect::Called("SpawnElementBalls", {p, double(a), double(b), int64_t(kind)});
    };
    battle::effect::install_command_spawners(&table);
    auto u = add_unit();
    auto node = battle::attendant::attach_singly(battle.get(), 212, u->body.get(), 1.5f);
    advance(0.016);
    ASSERT_EQ(Names().size(), 1u);
    EXPECT_EQ(volume_seen, 0);
    EXPECT_EQ(GetEffectSoundVolume(), 100);
    const spawner_call_t& first = recorded_spawner_calls()[0];
    EXPECT_NEAR(Real(first, 1), 3.0 / 0.6, 1e-5);  // value 1.5 x scale factor 2
    EXPECT_NEAR(Real(first, 2), 3.0, 1e-6);
    EXPECT_EQ(Int(first, 3), 1);
    advance(0.05);
    EXPECT_EQ(Names().size(), 1u);
    advance(0.06);
    EXPECT_EQ(Names().size(), 2u);
    advance(1.0, false);  // a paused battle does not count
    EXPECT_EQ(Names().size(), 2u);
    // The body gone: the attendant stops for good.
    units.clear();
    // Both the fixture's list and this variable hold the unit, so both have to let go before the
    // body dies. The next second would be long enough for another spawn, so its absence comes from
    // the missing body.
    u.reset();
    advance(1.0);
    EXPECT_EQ(node->timer, std::numeric_limits<double>::max());
    EXPECT_EQ(Names().size(), 2u);
}

TEST_F(SinglyTest, TheBattleUnitsReachTheAttendantsThroughTheInstalledAnswers) {
    // The test programs wire the battle's rooms as the program does.
    auto u = add_unit();
    auto held = battle::unit::unit_presentation().make_attendant(battle.get(), 204, u->body.get(), 1.0f);
    auto* node = static_cast<battle::attendant::attendant_t*>(held.get());
    ASSERT_NE(node, nullptr);
    advance(0.016);
    EXPECT_EQ(node->timer, std::numeric_limits<double>::max());
}

// ---- the blur holder

std::vector<efEffect::CScreenBlear*> Blurs() {
    std::vector<efEffect::CScreenBlear*> out;
    for (int32_t i = 0; i < EffectTableSize(); ++i)
        if (auto* b = dynamic_cast<efEffect::CScreenBlear*>(EffectAt(i))) out.push_back(b);
    return out;
}

TEST_F(SinglyTest, BlurHolderEndsItselfAfterItsDuration) {
    // The last argument is the holder's time, 0.5 s. Of the frames below, 0.3 + 0.3 = 0.6 s count
    // and pass it; the paused 5.0 s would have ended it at once if it counted.
    ASSERT_TRUE(battle::add_screen_blur(*battle, {5.0, 0.25, 0.5, 0.02f, 4}, 0.5));
    ASSERT_EQ(Blurs().size(), 1u);
    ASSERT_EQ(battle->owned.size(), 1u);
    advance(0.3);
    advance(5.0, false);  // paused time does not count
    EXPECT_EQ(battle->owned.size(), 1u);
    EXPECT_EQ(Blurs().size(), 1u);
    advance(0.3);
    // The battle owns the holder, and the blur leaves the effect table together with it, so both
    // have to be gone after the same frame.
    EXPECT_TRUE(battle->owned.empty());
    EXPECT_TRUE(Blurs().empty());
}

}  // namespace
}  // namespace unitsteptest
