// Battle popups: digit split, digit layout along the camera's right, the
// "bt_number" rectangles, the rise of a normal number, the slam of a big one
// and the two word signs.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "effect/popups.h"
#include "tests/effect/spawn_support.h"

namespace {

using effecttest::SpawnTest;

// Plays battle popups through their single update and checks the billboards they place, next to
// direct checks of the helpers for digit rectangles, layout axis and scale. A popup splits its
// value into digits when it is constructed; the update then turns digits or a word sign into
// billboards and the popup leaves the effect table. Layout and size depend on the shared camera
// state behind EffectView, so the fixture saves it, sets a known camera and puts the old values
// back. A test that needs another camera sets it before it spawns the popup.
class PopupTest : public SpawnTest {
protected:
    void SetUp() override {
        SpawnTest::SetUp();
        CD3DXInfo& view = EffectView();
        saved_direction_ = view.view_direction;
        saved_side_ = view.side;
        saved_distance_ = view.camera_distance;
        // Saved first, then overwritten. At distance 20 a normal number has scale 1, and the sizes
        // expected in the tests below rely on that.
        Camera({0, 0, 1}, 20);
    }
    // The view outlives the test, so without this a changed camera would leak into later tests.
    void TearDown() override {
        CD3DXInfo& view = EffectView();
        view.view_direction = saved_direction_;
        view.side = saved_side_;
        view.camera_distance = saved_distance_;
        SpawnTest::TearDown();
    }
    static void Camera(const D3DXVECTOR3& view, float distance, const D3DXVECTOR3& side = {1, 0, 0}) {
        EffectView().view_direction = view;
        EffectView().side = side;
        EffectView().camera_distance = distance;
    }
    // Runs the popup's one update as the table does; it leaves the table.
    static void Play(efEffect::CPopup* p) {
        // A fatal assertion only returns from Play and not from the calling test, which goes on to
        // its own check of the placed count.
        ASSERT_NE(p, nullptr);
        // The handle is taken before the update because the popup is gone afterwards; p must not
        // be used after that point.
        const EffectHandle h = p->handle();
        UpdateEffects(0);
        EXPECT_EQ(FindEffect(h), nullptr);
    }
    // Copies the whole array and not just digit_count entries, so the -1 in the unused places is
    // compared too.
    static std::vector<int32_t> Digits(const efEffect::CPopup& p) {
        return std::vector<int32_t>(p.digits, p.digits + kPopupMaxDigits);
    }

private:
    D3DXVECTOR3 saved_direction_, saved_side_;
    float saved_distance_ = 0;
};

TEST_F(PopupTest, DigitsAreTheMagnitudeLeastSignificantFirst) {
    struct Case {
        int32_t value;
        std::vector<int32_t> digits;
        uint32_t count;
    };
    // Zero still has one digit. INT_MIN has no positive counterpart in int32_t, so its magnitude
    // must be formed in an unsigned or wider type.
    const Case cases[] = {
        {0, {0, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 1},
        {-345, {5, 4, 3, -1, -1, -1, -1, -1, -1, -1}, 3},
        {2147483647, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}, 10},
        {INT_MIN, {8, 4, 6, 3, 8, 4, 7, 4, 1, 2}, 10},  // 2147483648, no negative digit
    };
    for (const Case& c : cases) {
        efEffect::CPopup p({0, 0, 0}, c.value, 2, false);
        EXPECT_EQ(Digits(p), c.digits) << c.value;
        EXPECT_EQ(p.digit_count, c.count) << c.value;
        EXPECT_EQ(p.texture_row, 2);
        EXPECT_EQ(p.next_digit, 0u);
        EXPECT_EQ(p.kind, 16);
    }
}

TEST_F(PopupTest, DigitRectanglesInTheSheet) {
    float r[4];
    // Columns are 32 pixels wide and rows 40 high, so digit 7 in row 2 starts at (224, 80). One
    // pixel is left out on each side, which gives 225 to 255 and 81 to 119.
    PopupDigitRect(7, 2, r);  // column 224..256, row 80..120
    EXPECT_FLOAT_EQ(r[0], 225.0f / 320);
    EXPECT_FLOAT_EQ(r[1], 81.0f / 192);
    EXPECT_FLOAT_EQ(r[2], 255.0f / 320);
    EXPECT_FLOAT_EQ(r[3], 119.0f / 192);
    PopupDigitRect(0, 4, r);  // row 4 is 32 pixels high
    EXPECT_FLOAT_EQ(r[0], 1.0f / 320);
    EXPECT_FLOAT_EQ(r[1], 161.0f / 192);
    // Row 4 starts at 160 and ends at the sheet's lower edge, 192. The bottom has no inset here,
    // unlike the other rows.
    EXPECT_FLOAT_EQ(r[3], 192.0f / 192);
}

TEST_F(PopupTest, ThreeDigitsStandAlongTheCameraRightUnitsOnTheRight) {
    Play(SpawnPopupNumber1({10, 5, 0}, 345, false));
    ASSERT_EQ(placed.size(), 3u);
    // The digits are 1.12 apart and centred on the popup, so an odd count has one at offset 0 and
    // two digits stand at 0.56 and -0.56.
    const float along[3] = {1.12f, 0, -1.12f};  // units, tens, hundreds
    const int32_t digit[3] = {5, 4, 3};
    for (size_t i = 0; i < 3; ++i) {
        const CBillboard* b = At(i);
        EXPECT_EQ(placed[i].texture, "bt_number");
        EXPECT_EQ(b->kind, 8);
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_NEAR(b->initial.position.x, 10 + along[i], 1e-5f) << i;
        EXPECT_EQ(b->initial.position.y, 5.0f);
        EXPECT_NEAR(b->initial.size.x, 0.7812f, 1e-6f);  // 0.84 x 0.93
        EXPECT_NEAR(b->initial.size.y, 0.9765f, 1e-6f);  // 1.05 x 0.93
        // The units digit 5 starts at column pixel 160 and, with the inset, reads from 161 / 320.
        // Style 1 selects row 1, which starts at 40.
        EXPECT_FLOAT_EQ(b->initial.rect[0], float(32 * digit[i] + 1) / 320);
        EXPECT_FLOAT_EQ(b->initial.rect[1], 41.0f / 192);
        EXPECT_EQ(b->initial.color, 0xFFFFFFFFu);
        EXPECT_EQ(b->duration, 0.7);
        // Rises 1.5 sqrt(t); full alpha until 75 % of its life; no size change.
        EXPECT_EQ(Fn(b, kTrackPosition), TrackRateVec3);
        EXPECT_EQ(Curve(b, kTrackPosition), t_sqrt);
        EXPECT_EQ(P1(b, kTrackPosition)[1], 1.5f);
        EXPECT_EQ(Fn(b, kTrackAlpha), TrackFadeEnvelope);
        EXPECT_EQ(P1(b, kTrackAlpha)[0], 0.0f);
        EXPECT_EQ(P2(b, kTrackAlpha)[0], 0.75f);
        EXPECT_EQ(Fn(b, kTrackSize), TrackConstant);
    }
}

TEST_F(PopupTest, LayoutAxisIsTheCameraRightWithAFallbackLookingStraightDown) {
    struct Case {
        D3DXVECTOR3 view, side, right;
    };
    // The view's height is dropped before its length is taken: (3, -4, 0) has L = 3 and gives (0,
    // 0, -1). In the last case the level part is only 1e-7 long, which counts as straight down, so
    // the camera's side is used.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
        {{3, -4, 0}, {0, 0, -1}, {0, 0, -1}},          // (dz, 0, -dx) / L
        {{0, -1, 0}, {0, 0, -1}, {0, 0, -1}},          // straight down: the camera's side
        {{0, -1, 0}, {0, 0, 0}, {1, 0, 0}},            // nothing to go by
        {{1e-7f, -1, 0}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}},
    };
    for (const Case& c : cases) {
        const D3DXVECTOR3 r = PopupLayoutAxis(c.view, c.side);
        EXPECT_NEAR(r.x, c.right.x, 1e-6f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_NEAR(r.z, c.right.z, 1e-6f);
    }
    // Neither the view nor the side gives a direction here, and normalizing a zero vector would
    // put NaN into the positions.
    Camera({0, -1, 0}, 20, {0, 0, 0});
    Play(SpawnPopupNumber0({0, 0, 0}, 12, false));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_NEAR(At(0)->initial.position.x, 0.56f, 1e-6f);  // finite, along x
}

TEST_F(PopupTest, ScaleAndSignSizeFollowTheCameraDistance) {
    // The scale is distance / 40 but at least 1, and a big number takes 1.5 times that: at 80 this
    // gives 2 and 3.
    EXPECT_EQ(PopupScale(40, false), 1.0f);
    EXPECT_EQ(PopupScale(20, true), 1.5f);
    EXPECT_EQ(PopupScale(80, false), 2.0f);
    EXPECT_EQ(PopupScale(80, true), 3.0f);
    EXPECT_EQ(PopupSignSize(40), 3.5f);
    EXPECT_EQ(PopupSignSize(80), 5.25f);
}

TEST_F(PopupTest, BigNumberSlamsInWithoutRising) {
    Camera({0, 0, 1}, 80);  // s = 1.5 x 2 = 3
    Play(SpawnPopupNumber4({0, 0, 0}, 7, true));
    ASSERT_EQ(placed.size(), 1u);
    const CBillboard* b = At(0);
    const float w = 3 * 0.84f * 0.93f, h = 3 * 1.05f * 0.93f;
    EXPECT_NEAR(b->initial.position.y, 2.25f, 1e-6f);  // 0.75 s
    // The billboard starts at three times its final size and the size track shrinks it to w by h,
    // which makes the slam.
    EXPECT_NEAR(b->initial.size.x, 3 * w, 1e-5f);
    EXPECT_NEAR(b->initial.size.y, 3 * h, 1e-5f);
    EXPECT_FLOAT_EQ(b->initial.rect[3], 192.0f / 192);  // style 4: row 4
    EXPECT_EQ(Fn(b, kTrackPosition), TrackConstant);
    EXPECT_EQ(Fn(b, kTrackSize), TrackBlendVec2);
    EXPECT_EQ(Curve(b, kTrackSize), EaseSquareIn20);
    EXPECT_NEAR(P1(b, kTrackSize)[0], w, 1e-5f);
    EXPECT_NEAR(P1(b, kTrackSize)[1], h, 1e-5f);
    // The alpha track has 0.2 here where a normal number has 0, so only the big one fades in.
    EXPECT_EQ(P1(b, kTrackAlpha)[0], 0.2f);
    EXPECT_EQ(P2(b, kTrackAlpha)[0], 0.75f);
}

TEST_F(PopupTest, MissAndLevelUpSignsWithTheirEcho) {
    const struct {
        efEffect::CPopup* (*spawn)(const D3DXVECTOR3&);
        const char* texture;
    } signs[] = {{SpawnPopupMiss, "bt_miss"}, {SpawnPopupLevelUp, "B_lvup"}};
    for (const auto& sign : signs) {
        // At and the placed list count from the last clear, so the second sign needs an empty list
        // to be at index 0 again.
        placed.clear();
        Play(sign.spawn({0, 1, 0}));
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(Textures(), (std::vector<std::string>{sign.texture, sign.texture}));
        // g = 3.5, a = 3.
        const CBillboard* main = At(0);
        // The sign grows from half of g to the full 3.5 set in its size track, and its height is
        // half its width.
        EXPECT_EQ(main->initial.size.x, 1.75f);
        EXPECT_EQ(main->initial.size.y, 0.875f);
        EXPECT_EQ(main->duration, 1.2);
        EXPECT_EQ(main->initial.rect[2], 1.0f);
        EXPECT_EQ(Curve(main, kTrackPosition), EaseDropBounce);
        EXPECT_EQ(P1(main, kTrackPosition)[1], 3.0f);
        EXPECT_EQ(Curve(main, kTrackSize), EaseLinearIn30);
        EXPECT_EQ(P1(main, kTrackSize)[0], 3.5f);
        EXPECT_EQ(P2(main, kTrackAlpha)[0], 0.8f);
        const CBillboard* echo = At(1);
        EXPECT_EQ(echo->initial.position.y, 2.5f);
        EXPECT_EQ(echo->initial.color, 0x28FFFFFFu);
        EXPECT_EQ(echo->duration, 0.5);
        // The echo waits 0.36 s, which is 30 % of the main sign's 1.2 s, and then grows to twice
        // g.
        EXPECT_EQ(echo->time, -0.36);
        EXPECT_EQ(Curve(echo, kTrackSize), t_sqrt);
        EXPECT_EQ(P1(echo, kTrackSize)[0], 7.0f);
        EXPECT_EQ(P2(echo, kTrackAlpha)[0], 0.5f);
    }
    placed.clear();
    // An unknown style must still end after its one update, but place nothing.
    Play(new efEffect::CPopup({0, 0, 0}, 7));  // no such style
    EXPECT_TRUE(placed.empty());
}

}  // namespace
