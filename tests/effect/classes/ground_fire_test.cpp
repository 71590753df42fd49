#include <gtest/gtest.h>

#include <memory>

#include "effect/billboard.h"
#include "effect/builders/impact_builders.h"
#include "effect/classes/ground_fire.h"
#include "effect/classes/uppers.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class GroundFireTest : public effecttest::EffectClassTest {
protected:
    const D3DXVECTOR3 p{2, 0, 5};
};

TEST_F(GroundFireTest, SpawnersPreWarmWithGradedAges) {
    struct Case {
        std::unique_ptr<efEffect::CGroundFire> (*spawn)(const D3DXVECTOR3&, float);
        int kind;
        float pre_age;      // P
        int puffs;          // grid boundaries of 0.06 s crossed in (0, P]
        D3DCOLOR colour;
        float rise;         // for size 2
        bool fire;
    };
    for (const Case& c : {Case{SpawnGroundFire_Id289, 5, 0.6f, 10, 0xA0C85032u, 8.0f, true},
                          Case{SpawnGroundFire_Id290, 2, 3.0f, 50, 0xA0A0A0A0u, 39.0f, false}}) {
        placed.clear();
        std::unique_ptr<efEffect::CGroundFire> f = c.spawn(p, 2.0f);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, 5);
        // The caller's, outside the effect table: it steps, draws, puts out and deletes it.
        EXPECT_FALSE(f->registered());
        for (int32_t i = 0; i < EffectTableSize(); ++i) EXPECT_NE(EffectAt(i), f.get());
        EXPECT_EQ(f->colour, c.colour);
        EXPECT_FLOAT_EQ(f->rise, c.rise);
        EXPECT_EQ(f->fire_variant, c.fire ? 1 : 0);
        EXPECT_EQ(f->pre_age, 0.0f);
        EXPECT_NEAR(f->time, c.pre_age, 1e-6);
        // Floating sums of 1/60 may land a hair either side of the last boundary.
        EXPECT_NEAR(double(placed.size()), c.puffs, 1);
        double previous = 1e9;
        for (const auto& b : placed) {
            EXPECT_EQ(b.billboard->kind, c.kind);
            EXPECT_EQ(b.billboard->initial.color, c.colour);
            // Each puff is as old as the warm-up left to run after its step.
            EXPECT_GT(b.billboard->time, 0.0);
            EXPECT_LE(b.billboard->time, c.pre_age);
            EXPECT_LT(b.billboard->time, previous);
            previous = b.billboard->time;
        }
        // The first boundary (0.06 s) is crossed on step i = 3: pre-age P - 3/60.
        ASSERT_FALSE(placed.empty());
        EXPECT_NEAR(placed[0].billboard->time, c.pre_age - 3.0f / 60, 1e-5);
        // It burns until its holder puts it out.
        EXPECT_TRUE(Step(f.get(), c.pre_age, c.pre_age + 0.1));
        f->SetAlpha(0);
        EXPECT_FALSE(Step(f.get(), c.pre_age + 0.1, c.pre_age + 0.2));
    }
}

TEST_F(GroundFireTest, StopsOnlyOnAlphaZero) {
    efEffect::CGroundFire f(&p, 1.0f, 4.0f, 0xA0C85032u, true);
    EXPECT_TRUE(Step(&f, 0, 0.1));
    f.SetColor(0xFF000000u);  // alpha not 0: ignored
    f.SetAlpha(5);
    EXPECT_TRUE(Step(&f, 0.1, 0.2));
    f.SetColor(0x00FFFFFFu);
    EXPECT_FALSE(Step(&f, 0.2, 0.3));

    efEffect::CGroundFire g(&p, 1.0f, 4.0f, 0xA0C85032u, false);
    g.SetAlpha(0);
    EXPECT_FALSE(Step(&g, 0, 0.1));
}

TEST_F(GroundFireTest, FlameRowLaysFlamesAlongStepWithAges) {
    // A negative step lays the row towards -x; a frame of 0.25 s lays two flames at once.
    auto* row = new efEffect::CGroundFlame(&p, -1.0f, 2.0f, 0xC8643296u, 3, 0, 0, true);
    EXPECT_FALSE(row->registered());  // held: its holder steps it
    EXPECT_TRUE(Step(row, 0, 0.25));
    EXPECT_EQ(row->flames_made, 2u);
    ASSERT_EQ(row->markers.size(), 2u);
    for (uint32_t d = 0; d < 2; ++d) {
        CBillboard* m = row->markers[d];
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m->initial.position.x, 2 - 2.0f * 1.5f * float(d));
        EXPECT_FLOAT_EQ(m->initial.position.y, 0.3f);
        EXPECT_FLOAT_EQ(m->initial.position.z, 5);
        EXPECT_NEAR(m->time, 0.25 - 0.1 * d, 1e-9);
        EXPECT_DOUBLE_EQ(m->duration, 0.8);
        EXPECT_EQ(m->initial.pivot.y, 1);
        EXPECT_EQ(Fn(m, kTrackSize), &TrackBlendVec2);
        EXPECT_EQ(Curve(m, kTrackSize), &EaseSqrtIn25);
        EXPECT_FLOAT_EQ(P1(m, kTrackSize)[1], 3.0f);  // 1.5 size, no upper
    }
    const auto flames = InTable<efEffect::CFlame>();
    ASSERT_EQ(flames.size(), 2u);
    EXPECT_DOUBLE_EQ(flames[0]->lifetime, 0.4);
    EXPECT_FLOAT_EQ(flames[1]->position.x, -1.0f);
    EXPECT_FLOAT_EQ(flames[0]->puff_size, 3.0f);
    EXPECT_FLOAT_EQ(flames[0]->puff_rise, 6.0f);
    EXPECT_GE(Played("ef064"), 1);  // the same sound twice in one frame plays once
    EXPECT_TRUE(InTable<efEffect::CUpper>().empty());

    // The last flame at 0.3 s; the row ends when its marker does, at 0.2 + 0.8.
    EXPECT_TRUE(Step(row, 0.25, 0.35));
    EXPECT_EQ(row->flames_made, 3u);
    EXPECT_EQ(Played("ef063"), 0);  // only with uppers
    EXPECT_TRUE(Step(row, 0.35, 0.99));
    EXPECT_FALSE(Step(row, 0.99, 1.0));
    delete row;
}

TEST_F(GroundFireTest, UppersAndTheClosingSound) {
    auto* row = new efEffect::CGroundFlame(&p, 1.0f, 1.0f, 0xC8C85032u, 2, 1, 0, true);
    EXPECT_TRUE(Step(row, 0, 0.2));
    EXPECT_EQ(row->flames_made, 2u);
    EXPECT_FLOAT_EQ(P1(row->markers[0], kTrackSize)[0], 1.2f);
    EXPECT_FLOAT_EQ(P1(row->markers[0], kTrackSize)[1], 1.8f);
    const auto uppers = InTable<efEffect::CUpper>();
    ASSERT_EQ(uppers.size(), 2u);
    EXPECT_EQ(uppers[0]->colour, 0xC8C85032u);
    EXPECT_FLOAT_EQ(uppers[0]->size, 1.2f);
    EXPECT_FLOAT_EQ(uppers[0]->height_factor, 1.0f);
    EXPECT_EQ(uppers[0]->kind_of_parts, 5);
    EXPECT_FALSE(uppers[0]->rainbow());
    EXPECT_EQ(Played("ef109"), 0);  // built silent
    EXPECT_EQ(Played("ef063"), 1);
    delete row;
}

TEST_F(GroundFireTest, CountZeroEndsAtOnce) {
    auto* row = new efEffect::CGroundFlame(&p, 1.0f, 1.0f, 0xC8C85032u, 0, 0, 0, true);
    EXPECT_FALSE(Step(row, 0, 1.0 / 60));
    EXPECT_TRUE(row->markers.empty());
    EXPECT_TRUE(InTable<efEffect::CFlame>().empty());
    delete row;
}

TEST_F(GroundFireTest, FlameShedsPuffsForItsLifetime) {
    auto* f = new efEffect::CFlame(0.4, 0.4, 0.03, p, 1.5f, 3.0f, 0xC8C85032u);
    EXPECT_TRUE(f->registered());
    placed.clear();
    EXPECT_TRUE(Step(f, 0, 0.1));
    EXPECT_EQ(placed.size(), 3u);  // 0.03, 0.06, 0.09
    EXPECT_FALSE(Step(f, 0.1, 0.4));
    delete f;
}

TEST_F(GroundFireTest, CarpetRowIsRegisteredAndFreedByTheTable) {
    SpawnRequest r;
    r.position = p;
    r.direction = 1.0f;
    r.scale = 1.0f;
    r.value_a = 0;  // count 0: ends on its first update
    efEffect::CGroundFlame* row = MakeFlameCarpet(r, 0xC8C85032u, 0);
    ASSERT_NE(row, nullptr);
    const EffectHandle h = row->handle();
    UpdateEffects(1.0 / 60);
    EXPECT_EQ(FindEffect(h), nullptr);
}

}  // namespace
