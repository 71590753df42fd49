// The player's clock: selecting animations, advancing with loop and end
// hooks (which may drop the last owner), and the lookups by name.
#include <cmath>

#include "foundation/system/state_reset.h"
#include "tests/sprite/articulated/articulated_fixture.h"

namespace {

using articulated::CArticulated;
using articulatedtest::AnimDef;
using articulatedtest::ArticulatedTest;

class PlayerTest : public ArticulatedTest {
protected:
    void SetUp() override {
        ArticulatedTest::SetUp();
        AnimDef a30{"a30", 30, 30, {{"root", {}}}}, shortest{"short", 30, 3}, zero{"zero", 30, 0}, nofps{"nofps", 0, 10},
            second{"Second", 30, 60};
        WriteProject({{"root", -1, "null"}}, {a30, shortest, zero, nofps, second});
    }
};

TEST_F(PlayerTest, CreateSelectsTheFirstAnimationAndStartsItOnTheFirstUpdate) {
    EXPECT_EQ(CArticulated::Create("", 1), nullptr);
    EXPECT_EQ(CArticulated::Create(nullptr, 1), nullptr);
    EXPECT_TRUE(Logged("articulated::CArticulated::Create: error: path is null.")) << Log();
    EXPECT_EQ(CArticulated::Create("t\\missing", 1), nullptr);

    auto p = Make();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->current_animation(), nullptr);
    EXPECT_EQ(p->current_animation()->name, "a30");
    EXPECT_FALSE(p->playing());
    EXPECT_TRUE(p->slots().empty());
    p->Update(0.5);  // starts at 0, then advances
    EXPECT_TRUE(p->playing());
    EXPECT_TRUE(p->looping());
    EXPECT_DOUBLE_EQ(p->elapsed(), 0.5);
    EXPECT_EQ(p->frame(), 15);
    EXPECT_EQ(p->slots().size(), 1u);
}

TEST_F(PlayerTest, StartTimesAndTheEnd) {
    auto p = Make();
    auto a30 = p->FindAnimation("a30");
    ASSERT_TRUE(p->SetAnimation(a30, true, 2.5));
    EXPECT_DOUBLE_EQ(p->GetDuration(), 1.0);
    EXPECT_EQ(p->last_frame(), 29);
    EXPECT_NEAR(p->elapsed(), 0.5, 1e-12);
    EXPECT_EQ(p->frame(), 15);

    ASSERT_TRUE(p->SetAnimation(a30, false, 2.5));
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(p->frame(), 29);
    p->Update(0.1);
    EXPECT_DOUBLE_EQ(p->elapsed(), 1.0);  // not advanced

    ASSERT_TRUE(p->SetAnimation(a30, false, 0.999));
    EXPECT_EQ(p->frame(), 29);
    p->Update(0.01);
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(p->frame(), 29);
    EXPECT_LT(p->elapsed(), 1.0);
    EXPECT_EQ(p->elapsed(), std::nextafter(1.0, 0.0));
    EXPECT_EQ(p->GetRemainingTime(), 1.0 - std::nextafter(1.0, 0.0));

    // A missing animation changes nothing.
    EXPECT_FALSE(p->SetAnimation({nullptr, nullptr}, true, 0));
    EXPECT_FALSE(p->SetAnimation(p->FindAnimation("pack:none"), true, 0));
    EXPECT_EQ(p->current_animation(), a30.second);

    ASSERT_TRUE(p->SetAnimation(a30, true, 0.25));
    EXPECT_DOUBLE_EQ(p->GetRemainingTime(), 0.75);
    ASSERT_TRUE(p->SetAnimation(a30, true, 0));
    EXPECT_EQ(p->GetRemainingTime(), std::nextafter(1.0, 0.0));
}

TEST_F(PlayerTest, LongFramesAdvanceInOneStepWithoutAnEndHookAndInFifteenthsWithOne) {
    auto p = Make();
    // Without onEnd: one advance of 0.25 s ends the 0.1 s animation.
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("short"), false, 0));
    p->Update(0.25);
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(p->frame(), 2);

    // With onEnd: steps of 1/15 s; the second ends the animation and the hook
    // starts a looping one, which the remaining steps (1/15 and 0.05) advance.
    std::vector<double> ends;
    p->onEnd = [&](const CArticulated::Ptr& self, double t) {
        ends.push_back(t);
        self->SetAnimation(self->FindAnimation("a30"), true, 0);
    };
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("short"), false, 0));
    p->Update(0.25);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(ends[0], 2.0 / 15.0 - 0.1, 1e-9);
    EXPECT_TRUE(p->playing());
    EXPECT_EQ(p->current_animation()->name, "a30");
    EXPECT_NEAR(p->elapsed(), 1.0 / 15.0 + 0.05, 1e-9);

    // A looping animation with onEnd set: four steps that add up to dt.
    p->Update(0.25);
    EXPECT_NEAR(p->elapsed(), 1.0 / 15.0 + 0.05 + 0.25, 1e-9);
    EXPECT_EQ(ends.size(), 1u);

    // The hook that does not restart: stepping stops at the end.
    p->onEnd = [&](const CArticulated::Ptr&, double t) { ends.push_back(t); };
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("short"), false, 0));
    p->Update(0.25);
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(p->frame(), 2);

    // dt <= 0 (or not a number) calls onUpdate and advances nothing.
    int updates = 0;
    p->onUpdate = [&](const CArticulated::Ptr&, double) { ++updates; };
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("a30"), true, 0.5));
    p->Update(0);
    p->Update(-1);
    p->Update(std::nan(""));
    EXPECT_EQ(updates, 3);
    EXPECT_DOUBLE_EQ(p->elapsed(), 0.5);
}

TEST_F(PlayerTest, HooksMayDropTheLastOwner) {
    {
        auto p = Make();
        std::weak_ptr<CArticulated> watch = p;
        auto* owner = &p;
        p->onUpdate = [owner](const CArticulated::Ptr&, double) { owner->reset(); };
        CArticulated* raw = p.get();
        raw->Update(0.1);  // ends without touching the destroyed player
        EXPECT_TRUE(watch.expired());
    }
    {
        auto p = Make();
        std::weak_ptr<CArticulated> watch = p;
        auto* owner = &p;
        bool alive_in_hook = false;
        p->onEnd = [&, owner](const CArticulated::Ptr& self, double) {
            owner->reset();
            alive_in_hook = self != nullptr && !watch.expired();
        };
        ASSERT_TRUE(p->SetAnimation(p->FindAnimation("short"), false, 0));
        CArticulated* raw = p.get();
        raw->Update(0.25);
        EXPECT_TRUE(alive_in_hook);
        EXPECT_TRUE(watch.expired());  // released with the update's holder
    }
}

TEST_F(PlayerTest, FrameCountZeroAndFpsZero) {
    auto p = Make();
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("zero"), false, 0));
    EXPECT_EQ(p->last_frame(), 0);
    EXPECT_EQ(p->GetDuration(), articulated::kMinDuration);
    EXPECT_TRUE(p->playing());
    p->Update(0.01);
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(p->frame(), 0);

    // Looping over a duration of one smallest double: the time wraps without
    // an integer overflow, also through the stepped path.
    p->onEnd = [](const CArticulated::Ptr&, double) {};
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("zero"), true, 5.0));
    p->Update(0.25);
    EXPECT_TRUE(p->playing());
    EXPECT_GE(p->elapsed(), 0.0);
    EXPECT_LT(p->elapsed(), articulated::kMinDuration);
    EXPECT_EQ(p->frame(), 0);

    // An fps of 0 counts as one frame: no infinite duration.
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("nofps"), true, 0));
    EXPECT_EQ(p->GetDuration(), articulated::kMinDuration);
    EXPECT_EQ(p->last_frame(), 0);
    p->Update(1.0);
    EXPECT_EQ(p->frame(), 0);
    EXPECT_TRUE(std::isfinite(p->elapsed()));
}

TEST_F(PlayerTest, FindAnimationLooksInTheCurrentPackFirstAndFoldsCase) {
    foundation::reset_state("sprite.articulated_cache");
    // Two packs: "pack" (a30, Second) and "other" (Second, only).
    WriteProject({{"root", -1, "null"}}, {{"a30", 30, 30}, {"Second", 30, 60}});
    platform::fake::Files().WriteFile("\\game\\articulated\\t\\u.ssae",
                                      articulatedtest::PackXml("other", {{"root", -1, "null"}}, {{"Second", 10, 5}}));
    platform::fake::Files().WriteFile(
        "\\game\\articulated\\t\\t.sspj",
        "<SpriteStudioProject><cellmapNames><value>cells.ssce</value></cellmapNames><animepackNames>"
        "<value>t.ssae</value><value>u.ssae</value></animepackNames></SpriteStudioProject>");
    auto p = Make();
    ASSERT_NE(p, nullptr);
    const SsAnimePack* pack = p->project()->animePacks[0].get();
    const SsAnimePack* other = p->project()->animePacks[1].get();

    auto found = p->FindAnimation("second");
    EXPECT_EQ(found.first, pack);  // the current pack first
    found = p->FindAnimation("OTHER:SECOND");
    EXPECT_EQ(found.first, other);
    ASSERT_NE(found.second, nullptr);
    EXPECT_EQ(found.second->settings.fps, 10);
    found = p->FindAnimation("other");  // a pack name with exactly one animation
    EXPECT_EQ(found.first, other);
    EXPECT_EQ(found.second, other->animeList[0].get());
    found = p->FindAnimation(":second");
    EXPECT_EQ(found.first, nullptr);
    EXPECT_EQ(found.second, nullptr);
    found = p->FindAnimation("pack:none");
    EXPECT_EQ(found.first, pack);
    EXPECT_EQ(found.second, nullptr);
    // ':' is never a trail byte: after a lead byte it still splits the name.
    found = p->FindAnimation("\x81:second");
    EXPECT_EQ(found.first, nullptr);

    // From another pack, the current pack is skipped in the last walk.
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("other:second"), true, 0));
    found = p->FindAnimation("a30");
    EXPECT_EQ(found.first, pack);
}

}  // namespace
