/*
 * Checks that a visual status snapshot takes the next number from the caller's counter and copies
 * the unit's displayed vitals together with the conditions passed in.
 */
#include <gtest/gtest.h>

#include "battle/system/unit_body.h"
#include "tests/battle/data/party_fixture.h"

namespace {

using namespace partytest;

class VisualStatus : public PartyTest {};

TEST_F(VisualStatus, SnapshotsAreNumberedAndCopyTheShownVitals) {
    auto hero = Member(kHero);
    const float max_hp = hero->total_status().max_hp;
    const float max_mp = hero->total_status().max_mp;
    ASSERT_GT(max_hp, 10.0f);
    hero->set_hp(max_hp + 50.0f);  // shown clamped to the maximum
    hero->set_mp(0.5f);            // below 1: shown as 0
    uint64_t counter = 6;
    // The counter is raised first and then copied into the snapshot, so starting from 6 both read
    // 7. The caller's counter is changed in place, which is why the second snapshot below gets 8.
    auto s = battle::unit::make_visual_status(counter, *hero, {0x2000011, 0x2000012});
    EXPECT_EQ(counter, 7u);
    EXPECT_EQ(s->sequence, 7u);
    EXPECT_EQ(s->unit_id, kHero);
    EXPECT_EQ(s->attack_element, hero->attack_element());
    EXPECT_EQ(s->level, hero->level());
    EXPECT_EQ(s->hp, max_hp);
    EXPECT_EQ(s->mp, 0.0f);
    EXPECT_EQ(s->max_hp, max_hp);
    EXPECT_EQ(s->max_mp, max_mp);
    EXPECT_EQ(s->conditions, (std::vector<int32_t>{0x2000011, 0x2000012}));
    auto next = battle::unit::make_visual_status(counter, *hero, {});
    EXPECT_EQ(next->sequence, 8u);
}

}  // namespace
