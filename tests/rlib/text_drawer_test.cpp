// Text drawers: font sizes per scale, the border and shadow offset tables,
// placing the measured text by its fit, and the decorated passes; rendered
// border and shadow text on the OpenGL device.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>

#include "media/d3d/d3d_application.h"
#include "media/text/d3d_font.h"
#include "rlib/text_drawer.h"
#include "tests/media/text/device_fonts.h"
#include "tests/rlib/shape_fixture.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace ronsel::shape;

// Builds the font holder that the device tests share. Face 1 can be made on the device; the tests
// pass 9 to get a face that cannot.
std::shared_ptr<font_t> Font(uint32_t base, int32_t face = 1) {
    return std::make_shared<font_t>(base, face, ronsel::basic_string_t<char>(), 24);
}

TEST(FontSizes, ScaledRoundedCappedAndAtLeastTheMinimum) {
    // Size is base times scale, rounded, then held between the minimum and 128: 100 x 2.0 = 200
    // gives 128, 20 x 1.024 = 20.48 gives 20, 5 x 1.5 = 7.5 gives 8, and 10 x 0.5 = 5 is lifted to
    // the minimum 12.
    struct Case { uint32_t base; int32_t minimum; double scale; int32_t want; } cases[] = {
        {20, 0, 1.5, 30}, {100, 0, 2.0, 128}, {10, 12, 0.5, 12}, {12, 11, 1.0, 12},
        {12, 11, 0.5, 11}, {20, 0, 1.024, 20}, {20, 0, 1.05, 21}, {5, 0, 1.5, 8}, {20, 1, 0.0, 1},
    };
    for (const Case& c : cases) {
        font_t f(c.base, 1, {}, 24);
        // A minimum of 0 in the table means the setter is not called, so those rows run with the
        // holder's own default.
        if (c.minimum) f.set_minimum_size(c.minimum);
        EXPECT_EQ(f.pixel_size(c.scale), c.want) << c.base << " x " << c.scale;
    }
    font_t f(20, 1, {}, 24);
    EXPECT_EQ(f.flags, 0x10400);
    // A negative minimum is raised to 1, so a size can never reach zero through it.
    f.set_minimum_size(-3);
    EXPECT_EQ(f.minimum_size, 1);
}

class TextDraw : public shapetest::ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        // Start takes the current device, so it has to follow the base set-up.
        ASSERT_TRUE(fonts_.Start(D3D_CurrentDevice()));
    }
    void TearDown() override {
        fonts_.Stop();
        ShapeTest::TearDown();
    }
    // The number of user-pointer draws of one draw of the node.
    template <class D>
    size_t Draws(D& d, const ronsel::drawer::attributes_t& record = {}) {
        // Earlier calls are dropped first, so the count, and a later Triangles(), cover this one
        // draw only.
        platform::fake::D3D9().ClearCalls();
        auto c = Context(record);
        d.draw(c);
        return Calls("DrawPrimitiveUP").size();
    }
    // The triangles of those draws (each call's arguments: type, count, stride).
    static size_t Triangles() {
        size_t n = 0;
        for (const auto& call : Calls("DrawPrimitiveUP")) {
            unsigned type = 0, count = 0, stride = 0;
            // A call counts only when all three numbers were read; the second one is the primitive
            // count.
            if (std::sscanf(call.args.c_str(), "%u, %u, %u", &type, &count, &stride) == 3) n += count;
        }
        return n;
    }
    fonttest::DeviceFonts fonts_;
};

TEST_F(TextDraw, OneFontPerPixelSizeWithTheHolderFlags) {
    auto f = Font(20);
    bool created = false;
    auto a = f->get(1.0, created);
    ASSERT_TRUE(a);
    EXPECT_TRUE(created);
    EXPECT_EQ(f->current_size, 20);
    EXPECT_EQ(a->draw_flags & 0x10400u, 0x10400u);
    EXPECT_EQ(a->draw_flags & 7u, 0u);
    // 20 x 1.02 = 20.4 rounds to the size already made, so the same font comes back, and get must
    // also reset the flag that the first call left true.
    EXPECT_EQ(f->get(1.02, created), a);  // still 20 pixels
    EXPECT_FALSE(created);
    auto b = f->get(1.5, created);
    EXPECT_TRUE(created);
    EXPECT_NE(a, b);
    EXPECT_EQ(f->current_size, 30);
    // A face that cannot be made keeps the previous font, or gives none.
    auto bad = Font(20, 9);
    // This holder has no earlier font to fall back on, so the result is empty. The flag was still
    // true from the call before and has to be written false.
    EXPECT_FALSE(bad->get(1.0, created));
    EXPECT_FALSE(created);
}

TEST_F(TextDraw, BorderTableAndShadowTableFollowingTheWindowScale) {
    bordering_text_drawer_t border(Font(20));
    auto [bt, bn] = border.offsets();
    ASSERT_EQ(bn, 8);
    // Pairs of x and y: the four diagonal neighbours one pixel away, then four points two pixels
    // out along the axes.
    const float want_border[16] = {-1, -1, 1, -1, -1, 1, 1, 1, -2, 0, 2, 0, 0, -2, 0, 2};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bt[i], want_border[i]) << i;

    shadowing_text_drawer_t shadow(Font(20));
    // The two distances are 0.75 and 1.5 times the scale, with halves rounded to the even number:
    // 1.5 gives 2 but 4.5 gives 4. One drawer serves all rows, so a table kept from the previous
    // scale would fail here.
    struct Case { double scale; float t[6]; } cases[] = {
        {1.0, {2, 1, 1, 2, 2, 2}},
        {2.0, {3, 2, 2, 3, 3, 3}},  // 1.5 -> 2, 3 -> 3
        {1.0, {2, 1, 1, 2, 2, 2}},  // made again for the new scale
        {1.5, {2, 1, 1, 2, 2, 2}},  // 1.125 -> 1, 2.25 -> 2
        {3.0, {4, 2, 2, 4, 4, 4}},  // 2.25 -> 2, 4.5 -> 4
    };
    for (const Case& c : cases) {
        shell::shell_state().view_scale = c.scale;
        auto [t, n] = shadow.offsets();
        ASSERT_EQ(n, 3);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], c.t[i]) << c.scale << " " << i;
    }
}

TEST_F(TextDraw, FitPlacesTheMeasuredTextAtTheAnchor) {
    text_drawer_t t(Font(20), ronsel::basic_string_t<char>("ABC"), 100, 50);
    // The offset adds to the centre: 100 + 10 puts the anchor at x = 110, the base of the expected
    // left edges.
    t.set_offset(10, 0);
    // From -2 to 2 the text slides left by a quarter of its width per step, from its left edge on
    // the anchor to its right edge on it. A value outside that range, such as 5, acts like -2.
    struct Case { int fx; float left_from_anchor_in_widths; } cases[] = {
        {-2, 0}, {-1, -0.25f}, {0, -0.5f}, {1, -0.75f}, {2, -1}, {5, 0},
    };
    for (const Case& c : cases) {
        t.set_fit(c.fx, -2);
        // Drawing is what measures and places the text, so the extent and the rectangle are read
        // only after it.
        ASSERT_GT(Draws(t), 0u);
        const float w = float(t.extent_width);
        ASSERT_GT(w, 0);
        EXPECT_FLOAT_EQ(t.inside_left, 110 + c.left_from_anchor_in_widths * w) << c.fx;
        EXPECT_FLOAT_EQ(t.inside_right - t.inside_left, w);
        EXPECT_FLOAT_EQ(t.inside_top, 50) << c.fx;
    }
    // Vertical fits from the line height (20 x 0.85) and the baseline offset.
    const float l = t.line_height(), b = t.baseline();
    EXPECT_FLOAT_EQ(l, 17.0f);
    // Shifts are upward from y = 50. With l = 17, fit 0 lifts the text by 10.2, fit -1 by 5.1 and
    // fit 3 by the whole line, to a top of 33. Fit 1 lies midway between fits 0 and 2, and the
    // unlisted value 4 shifts nothing.
    struct VCase { int fy; float shift; } vcases[] = {
        {0, l * 0.6f}, {1, (l * 0.6f - b) * 0.5f + b}, {2, b}, {3, l}, {-1, l * 0.3f}, {-2, 0}, {4, 0},
    };
    for (const VCase& c : vcases) {
        t.set_fit(-2, c.fy);
        Draws(t);
        EXPECT_FLOAT_EQ(t.inside_top, 50 - c.shift) << c.fy;
    }
    // The font follows the record's vertical scale.
    ronsel::drawer::attributes_t big;
    big.scale_x = big.scale_y = 1.5;
    Draws(t, big);
    EXPECT_EQ(t.font_holder()->current_size, 30);
    // The anchor scales too: 50 x 1.5 = 75. This relies on the loop above ending with vertical fit
    // 4, which adds no shift.
    EXPECT_FLOAT_EQ(t.inside_top, 75);
}

TEST_F(TextDraw, HiddenRecordKeepsTheLastRectangleAndNoFontDrawsNothing) {
    text_drawer_t t(Font(20), ronsel::basic_string_t<char>("A"), 10, 10);
    t.set_fit(-2, -2);
    Draws(t);
    EXPECT_FLOAT_EQ(t.inside_left, 10);
    // Moving the centre makes a layout visible: had the hidden draw run one, the left edge would
    // become 300.
    t.set_center(300, 300);
    ronsel::drawer::attributes_t hidden;
    hidden.alpha = 0;
    EXPECT_EQ(Draws(t, hidden), 0u);
    EXPECT_FLOAT_EQ(t.inside_left, 10);  // the layout did not run
    text_drawer_t none(Font(20, 9), ronsel::basic_string_t<char>("A"));
    EXPECT_EQ(Draws(none), 0u);
    // Without a font no layout happens, so the rectangle keeps its FLT_MAX start value and no hit
    // test can succeed.
    EXPECT_EQ(none.inside_left, FLT_MAX);
    EXPECT_FALSE(none.inside(0, 0));
}

TEST_F(TextDraw, DecoratedTextDrawsTheSupplementalPassOnlyWithAlpha) {
    const ronsel::basic_string_t<char> text("Hi");
    text_drawer_t plain(Font(20), text);
    const size_t main_pass = Draws(plain);
    ASSERT_GT(main_pass, 0u);
    EXPECT_TRUE(StateSet(24, 0));  // alpha reference 0
    EXPECT_TRUE(StateSet(25, 5));  // alpha function greater
    // Must be taken before the next Draws, which clears the recorded calls.
    const size_t main_triangles = Triangles();
    ASSERT_GT(main_triangles, 0u);
    // The border's eight copies of each glyph, then the text: one draw of nine
    // times the text's triangles, the copies first.
    bordering_text_drawer_t border(Font(20), text);
    border.set_supplemental_color(0, 0, 0, 1);
    EXPECT_EQ(Draws(border), main_pass);
    EXPECT_EQ(Triangles(), 9 * main_triangles);
    // The fourth component is the alpha; at 0 the copies are left out altogether rather than drawn
    // invisibly.
    border.set_supplemental_color(0, 0, 0, 0);
    EXPECT_EQ(Draws(border), main_pass);
    EXPECT_EQ(Triangles(), main_triangles);
    ronsel::drawer::attributes_t faded;
    faded.alpha = 0.5;
    border.set_supplemental_color(1, 0, 0, 1);
    // Fading the record to half leaves the supplemental alpha above zero, so the copies stay.
    EXPECT_EQ(Draws(border, faded), main_pass);
    EXPECT_EQ(Triangles(), 9 * main_triangles);
}

TEST_F(TextDraw, DecoratedTextGoesAsOneDrawCopiesFirst) {
    // The recorded vertex bytes are read through this layout, 16 + 4 + 8 = 28 bytes, so field
    // order and sizes must match what the drawer submits.
    struct vertex_t {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    shadowing_text_drawer_t shadow(Font(20), ronsel::basic_string_t<char>("Hi"));
    shadow.set_supplemental_color(1, 0, 0, 1);  // red copies, white text
    ASSERT_EQ(Draws(shadow), 1u);
    const auto draws = Calls("DrawPrimitiveUP");
    const auto v = Vertices<vertex_t>(draws[0]);
    ASSERT_EQ(v.size() % 24, 0u);  // three copies and the text, six vertices a glyph each
    // The copies fill the first three quarters: two glyphs give 2 x 6 x 4 = 48 vertices, with the
    // text starting at 36.
    const size_t text_from = v.size() / 4 * 3;
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].colour, i < text_from ? 0xFFFF0000u : 0xFFFFFFFFu) << i;
    // Nothing is left queued for the next draw of another node.
    platform::fake::D3D9().ClearCalls();
    EXPECT_EQ(::font_device().flush(), D3D_OK);
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
}

TEST_F(TextDraw, MainColourScaledByTheRecord) {
    ronsel::drawer::attributes_t r;
    r.alpha = 0.5;
    r.brightness = 0.5;
    const float c[4] = {1, 0.5f, 0, 1};
    // Brightness scales the colour but not the alpha: red 1 x 0.5 gives 0x80, green 0.5 x 0.5
    // gives 0x40, blue stays 0, and alpha 1 x 0.5 gives 0x80 in the top byte.
    EXPECT_EQ(ronsel::shape::detail::text_drawer_core_t::packed_color(c, r), 0x80804000u);
}

// ---- rendered ------------------------------------------------------------------

class RenderedDecoratedText : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 96, kH = 48;
    RenderedDecoratedText() : OffscreenApplicationTest(kW, kH) {}
    void SetUp() override {
        // A fatal failure in the base set-up only returns from that function; this wrapper stops
        // here too, before dev_ is used.
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        ASSERT_TRUE(fonts_.Start(dev_));
        // Shadow offsets follow this shared scale, so it is fixed at 1 to get the distances the
        // tests below expect.
        shell::shell_state().view_scale = 1.0;
    }
    void TearDown() override {
        fonts_.Stop();
        OffscreenApplicationTest::TearDown();
    }

    struct box_t {
        // The sides start inverted so that the first pixel sets all four. They are inclusive, and
        // mean nothing while count is 0.
        int l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
        int count = 0;
        void add(int x, int y) {
            l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            ++count;
        }
    };
    // White pixels (the main text) and red ones (the supplemental copies).
    void Boxes(box_t& white, box_t& red) {
        auto px = Read();
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x) {
                const uint32_t p = px[y * kW + x];
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // The gap between the two thresholds leaves out blended edge pixels, which belong
                // clearly to neither colour.
                if (r > 200 && g > 200 && b > 200) white.add(int(x), int(y));
                if (r > 150 && g < 60 && b < 60) red.add(int(x), int(y));
            }
    }
    template <class D>
    void DrawOnBlack(D& d) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ronsel::drawer::draw_context_t c;
        c.frame = std::make_unique<ronsel::drawer::attribute_frame_t>();
        // The effective record points into the frame that the context owns, so it stays valid for
        // the whole draw.
        c.frame->effective = &c.frame->own_copy;
        d.draw(c);
    }
    fonttest::DeviceFonts fonts_;
};

TEST_F(RenderedDecoratedText, ShadowLiesRightAndBelowTheText) {
    shadowing_text_drawer_t t(Font(24), ronsel::basic_string_t<char>("HI"), 20, 24);
    // The left edge sits on x = 20 and the top near 24 - 0.6 x 20.4 = 11.8, which leaves room for
    // the decoration inside the 48 rows.
    t.set_fit(-2, 0);
    t.set_supplemental_color(1, 0, 0, 1);
    DrawOnBlack(t);
    box_t white, red;
    Boxes(white, red);
    // Both colours must be present before the sides are compared, since an empty box still holds
    // its start values.
    ASSERT_GT(white.count, 20);
    ASSERT_GT(red.count, 10);
    // The copies at (2, 1), (1, 2), (2, 2) reach two pixels past the text on
    // the right and at the bottom, and nowhere past its left or top.
    EXPECT_NEAR(red.r - white.r, 2, 1);
    EXPECT_NEAR(red.b - white.b, 2, 1);
    EXPECT_GE(red.l, white.l);
    EXPECT_GE(red.t, white.t);
}

TEST_F(RenderedDecoratedText, BorderSurroundsTheText) {
    bordering_text_drawer_t t(Font(24), ronsel::basic_string_t<char>("HI"), 20, 24);
    t.set_fit(-2, 0);
    t.set_supplemental_color(1, 0, 0, 1);
    DrawOnBlack(t);
    box_t white, red;
    Boxes(white, red);
    ASSERT_GT(white.count, 20);
    ASSERT_GT(red.count, 10);
    // The outermost copies lie two pixels out on each axis, so unlike the shadow the red passes
    // the text on all four sides.
    EXPECT_NEAR(white.l - red.l, 2, 1);
    EXPECT_NEAR(red.r - white.r, 2, 1);
    EXPECT_NEAR(white.t - red.t, 2, 1);
    EXPECT_NEAR(red.b - white.b, 2, 1);
}

}  // namespace
