/*
 * Checks what a battle hands out when it ends: each party unit's share of the experience, the gems
 * that drop, and the defeat counts behind both. The fixture makes a battle, brings its foes down
 * so that their defeats are recorded on the way, and sets the result word by hand;
 * finalize_results then turns those counts into results that stay with the battle. Party data,
 * item totals and the drop generators live in the user_dat_t singleton, so a case that needs a
 * fresh start has to release it first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "battle/system/turn_phases.h"
#include "battle/system/unit_peers.h"
#include "battle/system/unit_steps.h"
#include "tests/battle/system/battle_rules_fixture.h"

namespace rulestest {

using battle::unit::round_half_even;

class BattleResults : public BattleRulesTest {
protected:
    // Party races 1 and 2 on field 5, and foes of level 10 at columns 0, 1, ...
    std::shared_ptr<battle::system_t> Won(const std::vector<int32_t>& foes) {
        Party(2);
        // For foes {50, 60} the text becomes [[2, 5], [3, 50, 0, 0, 0, 0, 2, 10], [3, 60, 0, 0, 1,
        // 0, 2, 10]]. The first row is always there, so an empty foe list still gives a
        // well-formed table.
        std::string lines = "[[2, 5]";
        for (size_t i = 0; i < foes.size(); ++i)
            lines += ", [3, " + std::to_string(foes[i]) + ", 0, 0, " + std::to_string(i) + ", 0, 2, 10]";
        auto b = Battle(lines + "]");
        // Taking the hit points to 0 is what fills the defeat counts; the result word alone would
        // leave nothing to share.
        for (const auto& u : b->units)
            if (u->side == 2) u->change_hp(0.0f);
        b->result_ = 1;
        return b;
    }
    // Keeps the order of the results, so comparing the list checks the order of the units as well.
    static std::vector<int32_t> Ids(const battle::unit::finalize_results_t& r) {
        std::vector<int32_t> ids;
        for (const auto& u : r.units) ids.push_back(u->unit_id);
        return ids;
    }
    static std::vector<int32_t> Experience(const battle::unit::finalize_results_t& r) {
        std::vector<int32_t> out;
        for (const auto& u : r.units) out.push_back(u->experience);
        return out;
    }
    // Every drop draw wins; the party's generator starts at {0, 0, 0, w}, so
    // that its first two values are both w (for w below 2^19).
    static void Drops(double chance, uint32_t w) {
        user_dat_t::instance()->drop_deck() = chance_deck_t(chance);
        // With the first three words 0, the step mixes nothing into the last one, and w ^ (w >>
        // 19) is w itself below 2^19.
        user_dat_t::instance()->second_drop_generator() = xorshift128_t(0, 0, 0, w);
    }
};

TEST(BattleRounding, HalvesGoToTheEvenNeighbour) {
    // Exact halves go to the even side, 2.5 down to 2 but 3.5 up to 4. 24.75 and -0.4 are no
    // halves and go to the nearest whole number.
    const std::pair<double, double> cases[] = {{2.5, 2},   {3.5, 4},     {-2.5, -2}, {49.5, 50},
                                               {24.75, 25}, {0.5, 0},    {1.5, 2},   {-0.4, 0}};
    for (auto [x, want] : cases) EXPECT_EQ(round_half_even(x), want) << x;
}

TEST_F(BattleResults, ExperienceShare) {
    struct case_t {
        // Foe level to the number of foes beaten at that level.
        std::map<int32_t, int32_t> by_level;
        size_t units;
        int32_t share;
    };
    // Each foe brings the btExp reward of its level, so three of level 10 make 3 x 33.0 = 99.0.
    // The sum is divided by the units and rounded; a reward above 0 gives at least 1, where 1.0 /
    // 3 would round to 0. Without units the share is 0.
    const case_t cases[] = {
        {{{10, 3}}, 2, 50},  // 99.0 / 2 = 49.5 -> 50
        {{{10, 3}}, 4, 25},  // 24.75
        {{{20, 1}}, 3, 1},   // 1.0 / 3, at least 1
        {{{1, 5}}, 2, 0},    // reward 0: no share
        {{}, 2, 0},
        {{{10, 3}}, 0, 0},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(battle::unit::experience_share(c.by_level, c.units), c.share) << c.units;
}

// Records the codes the units' bodies are told.
struct body_codes_t : battle::unit::unit_presentation_port {
    // Installed for its own lifetime. The destructor puts back null, not an earlier port, so two
    // of these must not overlap.
    body_codes_t() { battle::unit::install_unit_presentation(this); }
    ~body_codes_t() override { battle::unit::install_unit_presentation(nullptr); }
    void notify_body(core::core_t*, battle::unit::detail::outer_t*, int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

TEST_F(BattleResults, EachFallOfAFoeIsRecordedOnce) {
    Party(1);
    auto b = Battle("[[2, 5], [3, 50, 0, 0, 0, 0, 2, 10], [3, 60, 0, 0, 1, 0, 2, 20]]");
    auto foe = Of(*b, kFoe)[0];
    auto other = Of(*b, kOther)[0];
    body_codes_t bodies;
    foe->change_hp(0.0f);
    foe->change_hp(0.0f);  // already down
    // One code and one defeat for two calls: the step from standing to down counts, not the call.
    EXPECT_EQ(bodies.codes, std::vector<int32_t>{0x2800003});
    EXPECT_EQ(b->defeats.by_level, (std::map<int32_t, int32_t>{{10, 1}}));
    // Once above 0 again the foe can fall a second time, and a fall through change_vitals counts
    // like one through change_hp.
    foe->change_hp(5.0f);
    foe->change_vitals(0.0f, 3.0f);  // down again
    EXPECT_EQ(foe->current_mp(), 3.0f);
    EXPECT_EQ(b->defeats.by_level, (std::map<int32_t, int32_t>{{10, 2}}));

    // Index 1 is the hit points and 2 the value current_mp reads. Index 3 is neither, so setting
    // it to 0 leaves the unit alive.
    other->change_vital(2, 7.0f);
    other->change_vital(3, 0.0f);
    EXPECT_EQ(other->current_mp(), 7.0f);
    EXPECT_TRUE(other->is_alive());
    other->change_vital(1, 0.0f);

    // A summoned foe counts for drops only; a party unit or a foe won over
    // to side 1 counts for nothing.
    auto summoned = battle::install_unit(*b, {kOther, 0, 1.0f, 20, 2}, {2, 0, 2}, true);
    ASSERT_TRUE(summoned);
    summoned->change_hp(0.0f);
    Of(*b, 1)[0]->change_hp(0.0f);
    auto turned = battle::install_unit(*b, {kFoe, 0, 1.0f, 10, 2}, {3, 0, 2}, false);
    turned->side = 1;
    turned->change_hp(0.0f);

    // Level 20 stands at 1, for the foe brought down through change_vital; the summoned one of the
    // same level adds nothing here.
    EXPECT_EQ(b->defeats.by_level, (std::map<int32_t, int32_t>{{10, 2}, {20, 1}}));
    using races_t = std::map<int32_t, std::map<int32_t, int32_t>>;
    // Here kOther has 2, the summoned foe included, while kFoe has just its two falls and none for
    // the unit moved to side 1.
    EXPECT_EQ(b->defeats.by_race, (races_t{{kFoe, {{0, 2}}}, {kOther, {{0, 2}}}}));
}

TEST_F(BattleResults, WonBattleSharesExperienceInRaceOrderOnce) {
    auto b = Won({kFoe, kFoe, kFoe});
    b->encounter.drops_enabled = false;
    auto results = battle::finalize_results(*b);
    ASSERT_TRUE(results);
    EXPECT_EQ(Ids(*results), (std::vector<int32_t>{2, 1}));  // race 2 stands first in the race table
    EXPECT_EQ(Experience(*results), (std::vector<int32_t>{50, 50}));
    EXPECT_TRUE(results->gems.empty());
    // A second call gives the same results and pays nothing more: the stored experience is 50, not
    // 100.
    EXPECT_EQ(battle::finalize_results(*b), results);
    EXPECT_EQ(user_dat_t::instance()->find_unit(1)->exp(), 50);

    auto c = Won({kFoe, kFoe, kFoe});
    c->encounter.drops_enabled = false;
    c->encounter.experience_enabled = false;
    EXPECT_EQ(Experience(*battle::finalize_results(*c)), (std::vector<int32_t>{0, 0}));
}

TEST_F(BattleResults, LostBattleGivesNoShareNoDropAndAResultPerUnit) {
    // Every draw would win here, so the missing gem is due to the lost battle and not to luck.
    Drops(1.0, 2);
    auto b = Won({kFoe, kFoe, kFoe});
    // Has to be set before finalize_results, which works its results out once and then keeps them.
    b->result_ = -1;
    auto results = battle::finalize_results(*b);
    EXPECT_EQ(Experience(*results), (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(results->gems.empty());
    EXPECT_EQ(user_dat_t::instance()->find_item(kGemA).total, 0);
}

TEST_F(BattleResults, DropsDrawAGroupThenAGemOfKindFour) {
    struct case_t {
        std::vector<int32_t> foes;
        uint32_t w;
        double chance;
        int32_t gem;  // 0: none
    };
    // In the third case w % 1 = 0 picks the only group. Gem C, of kind 5, is left out of the
    // count: with it 3 % 3 = 0 would give A instead of B.
    const case_t cases[] = {
        // Groups {2: 2 foes, 3: 1 foe} are drawn alike: w % 2 picks the group,
        // then w % (kind-4 gems of the group) the gem.
        {{kFoe, kFoe, kOther}, 2, 1.0, kGemA},
        {{kFoe, kFoe, kOther}, 3, 1.0, kGemD},
        {{kFoe}, 3, 1.0, kGemB},      // group 2 only: gems A and B, 3 % 2 = 1
        {{kNoGems}, 0, 1.0, 0},       // group 4 has no gem
        {{kFoe, kOther}, 2, 0.0, 0},  // the drop deck never wins
    };
    for (const case_t& c : cases) {
        // Item totals left by the case before would spoil the counts below. This has to come
        // before Drops, which writes into the instance.
        user_dat_t::release_instance();
        Drops(c.chance, c.w);
        auto b = Won(c.foes);
        auto results = battle::finalize_results(*b);
        std::map<int32_t, int32_t> want;
        // No drop means an empty map; an entry under key 0 would not compare equal to it.
        if (c.gem) want[c.gem] = 1;
        EXPECT_EQ(results->gems, want) << c.w;
        battle::finalize_results(*b);
        for (int32_t gem : {kGemA, kGemB, kGemC, kGemD})
            EXPECT_EQ(user_dat_t::instance()->find_item(gem).total, gem == c.gem ? 1 : 0) << c.w;
        made.clear();
    }
}

TEST_F(BattleResults, SummonedFoeCanDropButGivesNoExperience) {
    // With w = 0 both draws take the first entry: group 3 is the only group here, and D its only
    // gem of kind 4.
    Drops(1.0, 0);
    auto b = Won({});
    auto summoned = battle::install_unit(*b, {kOther, 0, 1.0f, 10, 2}, {0, 0, 2}, true);
    ASSERT_TRUE(summoned);
    summoned->change_hp(0.0f);
    auto results = battle::finalize_results(*b);
    EXPECT_EQ(Experience(*results), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(results->gems, (std::map<int32_t, int32_t>{{kGemD, 1}}));
}

TEST_F(BattleResults, TheBattleWritesItsResultsWhenItGoes) {
    auto b = Won({kFoe, kFoe, kFoe});
    b->encounter.drops_enabled = false;
    b->unit_set->set_element_point(1, 3, 42);
    // finalize_results is not called in this test: the battle has to do it when it goes, and to
    // write the element points of side 1 back to the user data.
    b.reset();
    made.clear();
    EXPECT_EQ(user_dat_t::instance()->find_unit(2)->exp(), 50);
    EXPECT_EQ(user_dat_t::instance()->ep(3), 42);
}

TEST_F(BattleResults, ClosingPagesComeFromTheResults) {
    auto b = Won({kFoe, kFoe, kFoe});
    b->encounter.drops_enabled = false;
    battle::set_active_battle(b);
    battle::phase::page_queue_t pages = battle::phase::turn_phases().result_pages();
    // result_pages takes no battle and works on the active one. It is unset before the checks, so
    // a failed ASSERT cannot leave it behind.
    battle::set_active_battle(nullptr);
    ASSERT_EQ(pages.size(), 1u);  // the experience page: one line per unit
    EXPECT_EQ(pages.front().lines.size(), 2u);
    // Asking for the pages has worked out the results and stored them on the battle.
    ASSERT_TRUE(b->results);
    EXPECT_EQ(Experience(*b->results), (std::vector<int32_t>{50, 50}));
}

}  // namespace rulestest
