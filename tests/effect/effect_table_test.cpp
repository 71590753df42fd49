// The global effect table: registration, start delays, pause groups, the
// group-2 rule, unregister-only effects, drawing by pass and mask, handles.
#include <gtest/gtest.h>

#include "effect/effect_services.h"
#include "tests/effect/effect_support.h"

namespace effecttest {
namespace {

TEST_F(EffectTableTest, StartDelayWaitsThenFirstUpdateGetsZeroAndTheNextTheFullStep) {
    auto* e = new ProbeEffect(&journal, "a", 5, -0.5);
    UpdateEffects(0.25);  // -0.25 left
    EXPECT_TRUE(e->dts.empty());
    EXPECT_DOUBLE_EQ(e->time, -0.25);
    UpdateEffects(0.375);  // overshoot 0.125, but the first update gets 0
    ASSERT_EQ(e->dts.size(), 1u);
    EXPECT_EQ(e->dts[0], 0.0);
    EXPECT_EQ(e->times[0], 0.0);
    UpdateEffects(0.25);
    ASSERT_EQ(e->dts.size(), 2u);
    EXPECT_EQ(e->dts[1], 0.25);
    EXPECT_EQ(e->times[1], 0.25);
}

TEST_F(EffectTableTest, PausedGroupIsStillCalledWithZeroStep) {
    auto* scene = new ProbeEffect(&journal, "scene", 5, 0, kRegisterByKind, int32_t(kPauseGroupScene));
    auto* battle = new ProbeEffect(&journal, "battle", 5);
    UpdateEffects(0.0);  // both start
    SetEffectPauseMask(kPauseGroupScene);
    UpdateEffects(0.5);
    UpdateEffects(0.5);
    EXPECT_EQ(battle->dts, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(battle->time, 0.0);
    EXPECT_EQ(scene->dts, (std::vector<double>{0.0, 0.5, 0.5}));
    EXPECT_EQ(scene->time, 1.0);
}

TEST_F(EffectTableTest, EffectsMadeDuringAGroupTwoUpdateJoinGroupTwo) {
    ProbeEffect* child = nullptr;
    ProbeEffect* manager = nullptr;
    auto* parent = new ProbeEffect(&journal, "parent", 5, 0, kRegisterByKind, 2);
    parent->on_update = [&] {
        if (!child) {
            child = new ProbeEffect(&journal, "child", 5);                    // asks for group 1
            manager = new ProbeEffect(&journal, "all", 5, 0, kRegisterByKind, -1);  // all groups stay all
        }
    };
    UpdateEffects(0.0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->pause_group, 2u);
    EXPECT_EQ(manager->pause_group, 0xFFFFFFFFu);
    // Outside the update the rule does not apply.
    ProbeEffect later(&journal, "later", 5, 0, kRegisterHeld);
    EXPECT_EQ(later.pause_group, 1u);
}

TEST_F(EffectTableTest, FinishedOnFirstUpdateIsDeletedAndNeverDrawn) {
    auto* e = new ProbeEffect(&journal, "brief", 5);
    e->updates_left = 1;
    UpdateEffects(0.1);
    DrawEffects(5, 0xFFFFFFFFu, false);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"update brief", "delete brief"}));
    EXPECT_EQ(EffectLiveCount(5), 0);
    EXPECT_EQ(EffectFreeCount(), 1);
}

TEST_F(EffectTableTest, UnregisterOnlyEffectSurvivesItsEndAndItsIndexIsFreed) {
    ProbeEffect owned(&journal, "owned", 4);
    owned.flags |= kEffectUnregisterOnly;
    owned.updates_left = 1;
    int32_t index = owned.index;
    UpdateEffects(0.1);
    EXPECT_FALSE(owned.registered());
    EXPECT_TRUE(owned.started());
    EXPECT_EQ(EffectAt(index), nullptr);
    EXPECT_EQ(EffectFreeCount(), 1);
    EXPECT_EQ(EffectLiveCount(4), 0);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"update owned"}));
}

TEST_F(EffectTableTest, RegisterModesPickEntries) {
    // Free two entries (1 then 2), then register with each mode.
    for (const char* n : {"0", "1", "2", "3"}) new ProbeEffect(&journal, n, 0);
    DeleteEffect(EffectAt(1)->handle());
    DeleteEffect(EffectAt(2)->handle());
    ASSERT_EQ(EffectFreeCount(), 2);

    struct Case {
        int32_t mode, kind, expected_index;
    } cases[] = {
        {kRegisterByKind, 1, 4},  // kinds 1 and 2 always append under mode 5
        {kRegisterByKind, 0, 2},  // other kinds take the most recently freed entry
        {kRegisterAppend, 0, 5},  // mode 3 appends although entry 1 is free
        {kRegisterReuse, 0, 1},   // mode 1 takes the last free entry
        {kRegisterReuse, 0, 6},   // none free: a new entry at the end
    };
    for (const Case& c : cases) {
        auto* e = new ProbeEffect(&journal, "m", c.kind, 0, c.mode);
        EXPECT_EQ(e->index, c.expected_index) << "mode " << c.mode << " kind " << c.kind;
    }
    EXPECT_EQ(EffectFreeCount(), 0);
    EXPECT_EQ(EffectLiveCount(0), 6);
    EXPECT_EQ(EffectLiveCount(1), 1);
}

TEST_F(EffectTableTest, RegisteringTwiceLeavesOneEntryAndModeZeroStaysOut) {
    auto* e = new ProbeEffect(&journal, "e", 0);
    RegisterEffect(e, kRegisterAppend);
    EXPECT_EQ(EffectTableSize(), 1);
    EXPECT_EQ(EffectLiveCount(0), 1);
    ProbeEffect held(&journal, "held", 0, 0, kRegisterHeld);
    EXPECT_EQ(held.index, -1);
    EXPECT_EQ(EffectTableSize(), 1);
    UpdateEffects(0.1);
    EXPECT_TRUE(held.dts.empty());  // the holder updates it, not the table
}

TEST_F(EffectTableTest, RegistrationsDuringTheLoop) {
    // A new entry at the end waits for the next frame; a freed entry above
    // the current position is reused and updated in the same frame; one below
    // waits. Every first update gets dt 0.
    auto* a = new ProbeEffect(&journal, "a", 0);
    auto* b = new ProbeEffect(&journal, "b", 0);
    auto* c = new ProbeEffect(&journal, "c", 0);
    auto* d = new ProbeEffect(&journal, "d", 0);
    UpdateEffects(0.0);
    ProbeEffect *above = nullptr, *below = nullptr, *appended = nullptr;
    DeleteEffect(d->handle());  // frees 3
    b->on_update = [&] {
        if (above) return;
        above = new ProbeEffect(&journal, "above", 0, 0, kRegisterReuse);      // takes 3
        appended = new ProbeEffect(&journal, "end", 0, 0, kRegisterAppend);    // index 4
        DeleteEffect(a->handle());                                             // frees 0
        below = new ProbeEffect(&journal, "below", 0, 0, kRegisterReuse);      // takes 0
    };
    UpdateEffects(0.5);
    EXPECT_EQ(above->index, 3);
    EXPECT_EQ(below->index, 0);
    EXPECT_EQ(appended->index, 4);
    EXPECT_EQ(above->dts, (std::vector<double>{0.0}));
    EXPECT_TRUE(below->dts.empty());
    EXPECT_TRUE(appended->dts.empty());
    EXPECT_EQ(c->dts.back(), 0.5);
    UpdateEffects(0.5);
    EXPECT_EQ(below->dts, (std::vector<double>{0.0}));
    EXPECT_EQ(appended->dts, (std::vector<double>{0.0}));
    EXPECT_EQ(above->dts, (std::vector<double>{0.0, 0.5}));
}

TEST_F(EffectTableTest, StaleHandleDoesNotDeleteANewEffectInTheSameEntry) {
    auto* first = new ProbeEffect(&journal, "first", 0);
    EffectHandle stale = first->handle();
    DeleteEffect(stale);
    auto* second = new ProbeEffect(&journal, "second", 0);  // reuses entry 0, maybe the same address
    ASSERT_EQ(second->index, stale.index);
    DeleteEffect(stale);
    EXPECT_EQ(FindEffect(stale), nullptr);
    EXPECT_EQ(EffectAt(0), second);
    EXPECT_EQ(FindEffect(second->handle()), second);
    DeleteEffect(EffectHandle{});  // an empty handle is ignored
    EXPECT_EQ(EffectLiveCount(0), 1);
}

TEST_F(EffectTableTest, DrawsOnlyStartedEffectsOfThePassAndMask) {
    auto* drawn = new ProbeEffect(&journal, "drawn", 6, 0, kRegisterByKind, 1, 1);
    new ProbeEffect(&journal, "other-mask", 6, 0, kRegisterByKind, 1, 4);
    new ProbeEffect(&journal, "other-pass", 8);
    new ProbeEffect(&journal, "waiting", 6, -1.0);
    DrawEffects(6, 0xFFFFFFFFu, false);  // nothing has started yet
    EXPECT_TRUE(journal.events.empty());
    UpdateEffects(0.1);
    journal.events.clear();
    DrawEffects(6, 3, false);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"draw drawn"}));
    EXPECT_EQ(CurrentDrawPass(), 6);
    (void)drawn;
}

TEST_F(EffectTableTest, PassSweeps) {
    // Kind-3 effects draw in passes 2, 3 and 5; passes 1 and 4 sweep twice.
    new ProbeEffect(&journal, "k1", 1);
    new ProbeEffect(&journal, "k3", 3);
    new ProbeEffect(&journal, "k4", 4);
    UpdateEffects(0.0);
    struct Case {
        int32_t pass;
        std::vector<std::string> draws;
    } cases[] = {
        {1, {"draw k1", "draw k1"}},
        {2, {"draw k3"}},
        {3, {"draw k3"}},
        {4, {"draw k4", "draw k4"}},
        {5, {"draw k3"}},
        {6, {}},
    };
    for (const Case& c : cases) {
        journal.events.clear();
        DrawEffects(c.pass, 0xFFFFFFFFu, false);
        EXPECT_EQ(journal.events, c.draws) << "pass " << c.pass;
        if (!c.draws.empty()) {
            EXPECT_EQ(CurrentDrawPass(), c.pass);
        }
    }
}

TEST_F(EffectTableTest, SoundVolumeCapturedAtConstructionIsInForceDuringUpdate) {
    SetEffectSoundVolume(40);
    auto* quiet = new ProbeEffect(&journal, "quiet", 5);
    SetEffectSoundVolume(100);
    int32_t seen = 0;
    quiet->on_update = [&] { seen = GetEffectSoundVolume(); };
    UpdateEffects(0.1);
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(GetEffectSoundVolume(), 100);
}

TEST_F(EffectTableTest, DeleteAllEffectsEmptiesTheTableAndResetsTheVolume) {
    ProbeEffect* spawned = nullptr;
    struct Spawner : ProbeEffect {
        using ProbeEffect::ProbeEffect;
        Journal* j = nullptr;
        ProbeEffect** out = nullptr;
        ~Spawner() override { *out = new ProbeEffect(j, "from-destructor", 0); }
    };
    auto* s = new Spawner(&journal, "spawner", 0);
    s->j = &journal;
    s->out = &spawned;
    new ProbeEffect(&journal, "plain", 2);
    SetEffectSoundVolume(70);
    DeleteAllEffects();
    EXPECT_EQ(EffectTableSize(), 0);
    EXPECT_EQ(EffectFreeCount(), 0);
    for (int k = 0; k < kEffectKindCount; ++k) EXPECT_EQ(EffectLiveCount(k), 0);
    EXPECT_EQ(GetEffectSoundVolume(), 100);
    // The effect a destructor made during the sweep went with it.
    EXPECT_EQ(journal.events.back(), "delete from-destructor");
}

}  // namespace
}  // namespace effecttest
