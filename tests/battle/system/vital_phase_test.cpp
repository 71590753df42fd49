// The per-turn vital step: amounts, shown values, the collector and the
// group-by-group frames with a fake battle and fake units.
#include <gtest/gtest.h>

#include "battle/system/field_state.h"
#include "battle/system/vital_phase.h"
#include "tests/rlib/phase_fixture.h"

namespace {

using namespace ronsel::battle::phase;

TEST(VitalMath, AmountsAndLimits) {
    // A change that comes to exactly 0 gives no value at all, so callers must test the result
    // before they read it.
    EXPECT_EQ(vital_change(100, 0, 0, 0, true), std::nullopt);
    // An amount smaller than one point is pushed out to a whole point with its sign kept: -0.3
    // becomes -1 and 0.2 becomes 1.
    EXPECT_DOUBLE_EQ(*vital_change(100, 0, -0.3, 0, true), -1.0);
    EXPECT_DOUBLE_EQ(*vital_change(100, 0, 0.2, 0, true), 1.0);
    // (100 x 0.1 + 5) x (1 + 0.5) = 22.5. The fraction stays in the result, since rounding belongs
    // to the shown value.
    EXPECT_DOUBLE_EQ(*vital_change(100, 0.1, 5, 0.5, true), 22.5);
    EXPECT_EQ(vital_change(100, 0, -5, 0, false), std::nullopt);  // a won battle: no damage
    EXPECT_DOUBLE_EQ(*vital_change(100, 0, 5, 0, false), 5.0);
}

TEST(VitalMath, ShownValueFallsBackToTheAmount) {
    EXPECT_EQ(vital_shown(80, 100, 100), 100);  // heal 100 missing 20
    EXPECT_EQ(vital_shown(50.7, 60.2, 9.5), 10);
    EXPECT_EQ(vital_shown(10, 9, -1), -1);
    EXPECT_EQ(vital_shown(0, 0, 2.5), 2);  // halves to even
}

TEST(VitalMath, GroupIndex) {
    turn_vital_t r;
    r.vital = 1;
    // The pair is chosen by faction: faction 2 reads pairs[1]. Either number of the pair can
    // decide between loss and gain, here the first and below the second.
    r.pairs[1] = {-3.f, 0.f};
    EXPECT_EQ(vital_group_index(r, 2), 0u);
    r.pairs[1] = {0.f, 0.1f};
    EXPECT_EQ(vital_group_index(r, 2), 1u);
    r.vital = 2;
    // The index is (vital - 1) x 2, plus 1 for a gain: vital 2 with a positive number gives 2 + 1
    // = 3.
    EXPECT_EQ(vital_group_index(r, 2), 3u);
    r.vital = 3;
    EXPECT_EQ(vital_group_index(r, 2), std::nullopt);
}

// Keeps its vitals as plain numbers and writes popups, effects, voices and fades into one log in
// call order, so that a test can compare the whole sequence at once.
struct FakeUnit : vital_unit_t {
    int32_t side_ = 1, faction_ = 1;
    double hp = 100, hp_max = 100, mp = 10, mp_max = 50;
    bool defended = false;
    int ticks = 0;
    std::vector<std::pair<std::shared_ptr<const turn_vital_t>, uint32_t>> passives;
    std::vector<std::string> log;

    // The limit of 1 agrees with vital_value, which reads anything below 1 as 0: a unit with 0.5
    // HP has fallen and shows 0.
    bool is_alive() const override { return hp >= 1; }
    int32_t side() const override { return side_; }
    int32_t faction() const override { return faction_; }
    double vital_value(int32_t v) const override {
        double x = v == 1 ? hp : mp;
        return x < 1 ? 0 : x;
    }
    double vital_maximum(int32_t v) const override { return v == 1 ? hp_max : mp_max; }
    void set_vital(int32_t v, double value) override {
        double& x = v == 1 ? hp : mp;
        // The clamp makes a loss of 10 on 2 HP end at 0 and not at -8.
        x = std::clamp(value, 0.0, vital_maximum(v));
    }
    void popup(int32_t v, bool damage, int32_t shown) override {
        log.push_back("popup " + std::to_string(v) + (damage ? " -" : " +") + std::to_string(shown));
    }
    void play_special_effect() override { log.push_back("effect"); }
    void collect_voice(int32_t kind, std::vector<ronsel::battle::voice_entry_t>& voices) override {
        log.push_back("voice " + std::to_string(kind));
        // The entry also goes into the caller's list, whose length later reaches the battle
        // through play_voice_list.
        voices.push_back({0, 0, kind});
    }
    void fade_out() override { log.push_back("fade"); }
    void tick_conditions() override { ++ticks; }
    bool defended_this_turn() const override { return defended; }
    std::vector<std::pair<std::shared_ptr<const turn_vital_t>, uint32_t>> turn_vitals() const override {
        return passives;
    }
};

TEST(VitalCollect, OwnMpRecordAndPassives) {
    auto ally = std::make_shared<FakeUnit>();
    ally->defended = true;
    auto enemy = std::make_shared<FakeUnit>();
    enemy->side_ = 2;
    enemy->faction_ = 2;
    auto poison = std::make_shared<turn_vital_t>();
    poison->vital = 1;
    poison->pairs[1] = {-4.f, 0.f};
    enemy->passives = {{poison, 2}};
    auto dead = std::make_shared<FakeUnit>();
    dead->hp = 0;
    // The ally defended, so its own MP record carries 0.1 raised by half, 0.15. It is the one
    // record in kept; the enemy's poison appears in its group only.
    vital_collection_t c = collect_vitals({ally, enemy, dead}, 0.1f, 0.5f, true);
    // A fallen unit still has its conditions ticked, although it adds nothing to the groups.
    EXPECT_EQ(dead->ticks, 1);
    ASSERT_EQ(c.kept.size(), 1u);
    EXPECT_FLOAT_EQ(c.kept[0]->pairs[0].second, 0.15f);
    EXPECT_EQ(c.groups[3].size(), 1u);
    ASSERT_EQ(c.groups[0].size(), 1u);
    EXPECT_EQ(c.groups[0].begin()->second.begin()->second, 2u);
}

// Serves as both ports of the turn end: the turn phases ask it to build the vital phase, which
// then asks it for the camera, the recovery factor and the voices.
class FakeVitalBattle : public turn_phases_port, public vital_port {
public:
    int32_t now = kOutcomeUndecided;
    int32_t stored = kOutcomeUndecided;
    int cameras = 0;
    std::vector<size_t> voice_lists;
    int32_t outcome() override { return now; }
    int32_t stored_result() override { return stored; }
    void finish(int32_t o) override { stored = o; }
    void prune_cursor_requests() override {}
    std::vector<due_event_t> collect_due_events() override { return {}; }
    int32_t element_point_gain() override { return 0; }
    top_ref make_input_top_level(ronsel::core::core_t&, device) override { return nullptr; }
    void begin_turn() override {}
    std::shared_ptr<ronsel::common::phase::phase_t> build_vital_phase(const top_ref& top, device by) override {
        // The roster is read when the phase is built, so a test has to fill it before the turn end
        // starts.
        vital_collection_t c = collect_vitals(roster, 0.0f, 0.0f, true);
        return ronsel::pre_shared_make<vital_phase_t>(top, by, std::move(c.kept), std::move(c.groups));
    }
    void frame_camera() override { ++cameras; }
    double recovery_factor(int32_t, int32_t) override { return 0.0; }
    void play_voice_list(const std::vector<ronsel::battle::voice_entry_t>& v) override { voice_lists.push_back(v.size()); }
    std::vector<vital_unit_ref> roster;
};

class VitalPhaseTest : public phase_test::PhaseTest {
protected:
    void SetUp() override {
        PhaseTest::SetUp();
        install_turn_phases(&battle);
        install_vital_services(&battle);
    }
    void TearDown() override {
        // The installed services point at this fixture's battle. They are cleared in reverse order
        // before it is destroyed, or a later user would reach a dead object.
        install_vital_services(nullptr);
        install_turn_phases(nullptr);
        PhaseTest::TearDown();
    }
    FakeVitalBattle battle;
};

TEST_F(VitalPhaseTest, CameraWaitThenOneGroupPerFrame) {
    auto ally = std::make_shared<FakeUnit>();
    ally->hp = 90;
    auto regen = std::make_shared<turn_vital_t>();
    regen->vital = 1;
    regen->pairs[0] = {5.f, 0.f};
    ally->passives = {{regen, 1}};
    auto enemy = std::make_shared<FakeUnit>();
    enemy->side_ = 2;
    enemy->faction_ = 2;
    enemy->hp = 2;
    auto poison = std::make_shared<turn_vital_t>();
    poison->vital = 1;
    poison->pairs[1] = {-10.f, 0.f};
    enemy->passives = {{poison, 1}};
    battle.roster = {ally, enemy};
    auto top = make_turnend_top_level(*mode, device::mouse);
    top->resume(device::mouse);
    advance(0.0);
    EXPECT_EQ(battle.cameras, 1);
    // The camera wait holds back the first group: nothing happens after 0.1 s, and the losses come
    // by 0.3 s in all.
    advance(0.1);
    EXPECT_TRUE(enemy->log.empty());
    advance(0.2);  // HP losses: the enemy falls and fades; the popup shows the amount
    EXPECT_EQ(enemy->log, (std::vector<std::string>{"popup 1 -10", "voice 15", "fade"}));
    EXPECT_TRUE(ally->log.empty());
    advance(0.6);  // still within the 1.0 s after a fall
    EXPECT_TRUE(ally->log.empty());
    // 0.6 + 0.5 = 1.1 s, which passes the 1.0 s pause.
    advance(0.5);  // HP gains; the ally's MP record is 0 and is dropped
    EXPECT_EQ(ally->log, (std::vector<std::string>{"popup 1 +5"}));
    EXPECT_EQ(ally->hp, 95);
    // Each group that ran played one list, even an empty one: the fallen enemy's single voice,
    // then none for the gains.
    EXPECT_EQ(battle.voice_lists, (std::vector<size_t>{1, 0}));
}

}  // namespace
