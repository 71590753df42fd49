// Fade retargeting, text drawer re-measuring and number digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/d3d/cosine_fade.h"
#include "media/d3d/drawer_measure.h"
#include "media/text/d3d_font.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"
#include "tests/media/text/memory_font_test.h"
#include "tests/support/fake_platform.h"

namespace {

// Checks a cosine fade that is turned round while it runs, a text drawer that keeps its measured
// extent until a counter moves, and a number drawer that splits a value into digits for a virtual
// layout call. The fade tests compare light levels through Output, where even phases give 1 and
// odd phases give 0, so a retarget may change the phase but not the level. The text drawer needs a
// font and so runs in the memory font fixture, while the other tests build their objects directly.
double Output(double v) { return (std::cos(3.14159265358979323846 * v) + 1) / 2; }

TEST(CosineFade, RetargetKeepsTheOutput) {
    // The cosine is even and repeats every 2, so 1.5, 0.5 and -0.5 share the level 0.5.
    // Retargeting picks the equal phase from which the value can rise to its end: 0.5 rises to 1
    // (level 0), -0.5 rises to 0 (level 1).
    struct Case {
        double value;
        bool cycling, toward_one;
        double e_value, e_target;
        bool e_running;
    } cases[] = {
        {0.25, false, false, 0.25, 1, true},
        {0.25, false, true, -0.25, 0, true},
        {1.5, false, false, 0.5, 1, true},
        {1.5, false, true, -0.5, 0, true},
        {-0.75, false, false, 0.75, 1, true},
        {2.99995, false, false, 1, 1, false},  // folds to 0.99995: within 0.0001 of the end
        {4.00005, false, true, 0, 0, false},
        {0.3, true, false, 0.3, INFINITY, true},
    };
    for (const Case& c : cases) {
        ronsel::cosine_fade_t f;
        f.value = c.value;
        f.cycling = c.cycling;
        f.toward_one = c.toward_one;
        // Taken before retarget(), which rewrites the value.
        double before = Output(c.value);
        f.retarget();
        EXPECT_NEAR(f.value, c.e_value, 1e-9) << c.value;
        EXPECT_EQ(f.target, c.e_target) << c.value;
        EXPECT_EQ(f.running, c.e_running) << c.value;
        if (c.e_running) {
            // A step of 0 advances nothing, so it returns the level at the new phase.
            EXPECT_NEAR(f.step(0), before, 1e-12) << c.value;
        } else {
            EXPECT_EQ(f.value, f.target);
            EXPECT_EQ(f.step(0.1), c.toward_one ? 1.0 : 0.0);
        }
    }
}

// A retargeted fade settles at once only when its folded value lies closer than
// 0.0001 to the new end; a little further out it still runs.
TEST(CosineFade, SettlesOnlyWithinTheTolerance) {
    EXPECT_EQ(ronsel::cosine_fade_t::settle_tolerance, 0.0001);
    // Distances are taken after folding: 1.00009 becomes 0.99991, which is 0.00009 from 1 and
    // settles, while 1.99989 becomes -0.00011, which is too far from 0.
    struct Case {
        double value;
        bool toward_one;
        bool settles;
    } cases[] = {
        {0.99991, false, true},  {0.99989, false, false}, {1.00009, false, true}, {1.00011, false, false},
        {0.00009, true, true},   {0.00011, true, false},  {-0.00009, true, true}, {-0.00011, true, false},
        {2.00009, true, true},   {1.99989, true, false},
    };
    for (const Case& c : cases) {
        ronsel::cosine_fade_t f;
        f.value = c.value;
        f.toward_one = c.toward_one;
        f.retarget();
        EXPECT_EQ(f.running, !c.settles) << c.value;
        if (c.settles) {
            EXPECT_EQ(f.value, f.target) << c.value;
        }
    }
}

TEST(CosineFade, LeavingACycleGoesStraightToTheEnd) {
    ronsel::cosine_fade_t f;
    f.cycling = true;
    f.retarget();
    for (int i = 0; i < 13; ++i) f.step(0.1);  // value 1.3, output rising again
    double level = f.step(0);
    f.cycling = false;
    f.toward_one = false;
    // Phase 1.3 folds to 0.7, which has the same level but falls from there without passing the
    // peak again.
    f.retarget();
    EXPECT_NEAR(f.step(0), level, 1e-12);
    double last = level;
    // The remaining 0.3 takes about six steps of 0.05; the further ones show that the fade stays
    // at its end.
    for (int i = 0; i < 20; ++i) {
        double out = f.step(0.05);
        EXPECT_LE(out, last + 1e-12);
        last = out;
    }
    EXPECT_EQ(last, 0.0);
    EXPECT_FALSE(f.running);
    EXPECT_EQ(f.value, 1.0);
    f.toward_one = true;
    f.retarget();
    // Phases 1 and -1 both give level 0, so the way back starts at -1 and needs about 20 steps of
    // 0.05 to reach 0.
    EXPECT_EQ(f.value, -1.0);
    EXPECT_NEAR(f.step(0), 0.0, 1e-12);
    for (int i = 0; i < 25; ++i) last = f.step(0.05);
    EXPECT_EQ(last, 1.0);
}

class TextDrawerTest : public fonttest::MemoryFontTest {
protected:
};

TEST_F(TextDrawerTest, MeasuresOnlyWhenTheCounterMoved) {
    D3DFontDesc d;
    std::strcpy(d.logfont.lfFaceName, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
    d.logfont.lfHeight = 24;
    d.logfont.lfCharSet = SHIFTJIS_CHARSET;
    D3DFont* font = nullptr;
    ASSERT_GE(D3D_CreateFont(&font, &d, 0), 0);

    ronsel::shape::detail::text_drawer_t drawer;
    drawer.text = ronsel::basic_string_t<char>("AB\nC");
    drawer.change_counter = 1;
    // No font: marked measured, the extent stays.
    drawer.extent_width = 7;
    drawer.refresh_extent();
    EXPECT_EQ(drawer.measured_counter, 1);
    EXPECT_EQ(drawer.extent_width, 7);
    drawer.font = font;
    // Setting the font does not move the counter, so the placeholder 7 stays.
    drawer.refresh_extent();
    EXPECT_EQ(drawer.extent_width, 7);
    drawer.change_counter = 2;
    drawer.refresh_extent();
    // The wider line has two 12 pixel cells, 24 in all, and two lines of 24 make 48.
    EXPECT_EQ(drawer.extent_width, 24);
    EXPECT_EQ(drawer.extent_height, 48);
    // Unchanged counter: the text's change alone is not seen.
    drawer.text = ronsel::basic_string_t<char>();
    drawer.refresh_extent();
    EXPECT_EQ(drawer.extent_width, 24);
    drawer.change_counter = 3;
    drawer.refresh_extent();
    EXPECT_EQ(drawer.extent_width, 0);
    EXPECT_EQ(drawer.extent_height, 0);
}

// Keeps what relayout() passes to layout(). The spans do not own their elements, so they are
// copied into vectors that can be checked after the call.
class RecordingNumberDrawer : public ronsel::shape::image_number_drawer_t {
public:
    std::vector<const ronsel::shape::image_record_t*> leading, trailing;
    std::vector<uint32_t> digits;
    int calls = 0;

protected:
    void layout(std::span<const ronsel::shape::image_record_t* const> l, std::span<const uint32_t> d,
                std::span<const ronsel::shape::image_record_t* const> t) override {
        leading.assign(l.begin(), l.end());
        digits.assign(d.begin(), d.end());
        trailing.assign(t.begin(), t.end());
        ++calls;
    }
};

TEST(ImageNumberDrawer, DigitsMostSignificantFirst) {
    // Zero still gives one digit, zeros at the end of 1200 are kept, and the largest 32-bit value
    // needs ten digits.
    struct Case { uint32_t value; std::vector<uint32_t> digits; } cases[] = {
        {0, {0}}, {7, {7}}, {1200, {1, 2, 0, 0}}, {4294967295u, {4, 2, 9, 4, 9, 6, 7, 2, 9, 5}},
    };
    for (const Case& c : cases) {
        RecordingNumberDrawer d;
        d.value = c.value;
        d.relayout();
        EXPECT_EQ(d.digits, c.digits) << c.value;
        EXPECT_TRUE(d.leading.empty());
        EXPECT_TRUE(d.trailing.empty());
    }
    RecordingNumberDrawer d;
    // Only the address is compared, so another object's address serves as the image.
    auto* plus = reinterpret_cast<const ronsel::shape::image_record_t*>(&d);
    d.value = 12;
    d.leading_image = plus;
    d.relayout();
    ASSERT_EQ(d.leading.size(), 1u);
    EXPECT_EQ(d.leading[0], plus);
    EXPECT_TRUE(d.trailing.empty());
    d.trailing_image = plus;
    d.leading_image = nullptr;
    d.relayout();
    EXPECT_TRUE(d.leading.empty());
    EXPECT_EQ(d.trailing.size(), 1u);
    EXPECT_EQ(d.calls, 2);
}

}  // namespace
