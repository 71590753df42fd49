// Battle shape drawers over btImage ids: the picture's quad (centre, offset,
// scale about the centre, rounding, the half-pixel shift, colour packing),
// the gauge's cut, the stretch widths, panels and their colours, and setters
// that count a change only when the value differs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "tests/battle/presentation/battle_shape_fixture.h"

namespace {

using namespace ronsel::battle::shapes;
using battletest::ImageRecord;
using ronsel::shape::detail::colored_vertex_t;
using ronsel::shape::detail::textured_vertex_t;

// Gives each test a fresh btImage table with four pictures. Ids 7, 20 and 30 leave their origin
// NaN and so are centred, while id 8 carries its own origin. The expected coordinates below follow
// from these sizes, so changing a record here means working out the tables of the tests again.
class BattleShapes : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        // The base goes first: it drops the battle data held so far and installs the battle
        // services before the table is written.
        BattleShapeTest::SetUp();
        WriteImages({ImageRecord(7, 64, 32), ImageRecord(8, 64, 32, -4, 3), ImageRecord(20, 100, 20),
                     ImageRecord(30, 60, 20)});
    }
    // Reads the first draw call since DrawOnce last cleared them, and gives an empty list when
    // nothing was drawn. It reads textured vertices only; panels have another vertex layout and
    // are read in their own test.
    static std::vector<textured_vertex_t> Drawn() {
        auto calls = Calls("DrawPrimitiveUP");
        return calls.empty() ? std::vector<textured_vertex_t>{} : Vertices<textured_vertex_t>(calls.at(0));
    }
};

TEST_F(BattleShapes, PictureFromItsRecord) {
    image_drawer_t d(7, 100, 50);
    EXPECT_EQ(d.center_x, 100.0f);
    EXPECT_EQ(d.center_y, 50.0f);
    EXPECT_EQ(d.width, 64.0f);
    EXPECT_EQ(d.height, 32.0f);
    EXPECT_EQ(d.offset_x, -32.0f);  // NaN origin: centred
    EXPECT_EQ(d.offset_y, -16.0f);
    EXPECT_EQ(d.scale_x, 1.0f);
    EXPECT_EQ(d.round, 2);
    // The bounds are at FLT_MAX until a draw fills them in, so a picture never drawn contains no
    // point.
    EXPECT_EQ(d.inside_left, FLT_MAX);
    EXPECT_EQ(d.inside_bottom, FLT_MAX);
    image_drawer_t placed(8);
    EXPECT_EQ(placed.offset_x, -4.0f);
    EXPECT_EQ(placed.offset_y, 3.0f);
    EXPECT_EQ(placed.center_x, 0.0f);

    // An id the table does not hold: size and offset 0, no texture, nothing visible.
    image_drawer_t none(99, 5, 6);
    EXPECT_EQ(none.cell(), nullptr);
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.offset_x, 0.0f);
    EXPECT_FALSE(none.texture());
    DrawOnce(none);
    // Width and height 0 collapse the quad, so every vertex must coincide with the first. The loop
    // also passes when no call was made.
    for (const auto& v : Drawn()) {
        EXPECT_EQ(v.x, Drawn()[0].x);
        EXPECT_EQ(v.y, Drawn()[0].y);
    }
}

// Image names from the table are read within their 64-byte field and
// resolved only as bare names under the system-image path key.
TEST_F(BattleShapes, ImageNamesAreBareNamesReadWithinTheirField) {
    const std::string full(64, 'a');  // fills the field, no terminating zero
    WriteImages({ImageRecord(1, 8, 8, NAN, NAN, NAN, full), ImageRecord(2, 8, 8, NAN, NAN, NAN, "..\\save\\x"),
                 ImageRecord(3, 8, 8, NAN, NAN, NAN, "C:\\x"), ImageRecord(4, 8, 8, NAN, NAN, NAN, "ui\\icons")});
    image_drawer_t filled(1);
    ASSERT_NE(filled.cell(), nullptr);
    EXPECT_EQ(filled.cell()->file_name(), full);
    EXPECT_TRUE(filled.texture());
    // A step to the parent folder and a drive prefix are refused, yet a backslash alone does not
    // rule a name out: the subfolder in id 4 still resolves.
    image_drawer_t up(2), drive(3), nested(4);
    EXPECT_FALSE(up.texture());
    EXPECT_FALSE(drive.texture());
    EXPECT_TRUE(nested.texture());
    EXPECT_EQ(up.width, 8.0f);  // the record still places the picture
    EXPECT_NE(Log().find("btImage"), std::string::npos);
}

TEST_F(BattleShapes, QuadCornersUnderTheRecordRoundedAndShifted) {
    ronsel::drawer::attributes_t record;
    record.x = 10;
    record.y = 20;
    // First row traced: left is 100.3 - 32 + 10 = 78.3, snapped to 78 and shifted to 77.5; the
    // right edge lies 64 further, at 141.5. Mode 0 keeps the fraction and gives 77.8. In the
    // scaled row the height halves about the centre, so the top is 50 - 16 + 8 + 20 - 0.5 = 61.5
    // and the bottom 16 below it, 77.5.
    struct Case {
        float cx, cy, sx, sy;
        int round;
        float l, t, r, b;
        const char* what;
    } cases[] = {
        // centre - size / 2, moved by the record, floor(v + 0.5), then -0.5.
        {100.3f, 50.3f, 1, 1, 2, 77.5f, 53.5f, 141.5f, 85.5f, "snapped"},
        {100.3f, 50.3f, 1, 1, 0, 77.8f, 53.8f, 141.8f, 85.8f, "not snapped"},
        // Whole offsets, scale (1, 1), window scale 1: mode 1 snaps.
        {100.3f, 50.3f, 1, 1, 1, 77.5f, 53.5f, 141.5f, 85.5f, "mode 1 pixel-exact"},
        // Scaled about the centre: left = 100 - 32 + (1 - 2) x 64 / 2.
        {100, 50, 2, 0.5f, 2, 45.5f, 61.5f, 173.5f, 77.5f, "scaled"},
    };
    for (const Case& c : cases) {
        image_drawer_t d(7, c.cx, c.cy);
        d.set_scale(c.sx, c.sy).set_round(c.round);
        DrawOnce(d, record);
        const auto v = Drawn();
        ASSERT_EQ(v.size(), 4u) << c.what;
        // Vertices 0 and 2 are opposite corners, left top and right bottom, so these two fix the
        // whole rectangle.
        EXPECT_NEAR(v[0].x, c.l, 1e-4) << c.what;
        EXPECT_NEAR(v[0].y, c.t, 1e-4) << c.what;
        EXPECT_NEAR(v[2].x, c.r, 1e-4) << c.what;
        EXPECT_NEAR(v[2].y, c.b, 1e-4) << c.what;
        // The bounds kept for inside() are those of the drawn quad, with the record's move, the
        // snapping and the half-pixel shift already in them.
        EXPECT_NEAR(d.inside_left, c.l, 1e-4) << c.what;
        EXPECT_NEAR(d.inside_bottom, c.b, 1e-4) << c.what;
    }
    // Mode 1 does not snap under a scaled record.
    ronsel::drawer::attributes_t scaled = record;
    scaled.scale_x = scaled.scale_y = 2;
    image_drawer_t d(7, 100.3f, 50.3f);
    d.set_round(1);
    DrawOnce(d, scaled);
    // The record's scale applies before its position: 68.3 x 2 + 10 - 0.5 = 146.1. Snapping would
    // have given 146.5, far outside the tolerance.
    EXPECT_NEAR(Drawn()[0].x, 2 * 68.3f + 10 - 0.5f, 1e-3);
}

TEST_F(BattleShapes, VertexColourPacksColourTimesBrightnessAndAlpha) {
    image_drawer_t d(7);
    d.set_color(1, 0.5f, 0.25f, 1);
    ronsel::drawer::attributes_t record;
    // The record's brightness scales only red, green and blue, while its alpha scales only the
    // alpha channel.
    record.alpha = 0.5;
    record.brightness = 0.5;
    DrawOnce(d, record);
    // r 0.5 -> 128, g 0.25 -> 64, b 0.125 -> 32, a 0.5 -> 128.
    EXPECT_EQ(Drawn().at(0).color, 0x80804020u);
    // Each channel has to be clamped before packing, since a value beyond 255 would spill into the
    // neighbouring byte. Red 2 becomes FF and green -1 becomes 00.
    d.set_color(2, -1, 1, 1);  // clamped at 255 and 0
    DrawOnce(d);
    EXPECT_EQ(Drawn().at(0).color, 0xFFFF00FFu);
}

TEST_F(BattleShapes, ResolvedAlphaZeroDrawsNothingAndClearsTheBounds) {
    image_drawer_t d(7, 100, 50);
    // This visible draw fills the bounds first. A new drawer's bounds are FLT_MAX anyway, so
    // without it the checks after the hidden draw could not tell a reset from bounds never set.
    DrawOnce(d);
    EXPECT_TRUE(d.inside(100, 50));
    ronsel::drawer::attributes_t hidden;
    hidden.alpha = 0;
    DrawOnce(d, hidden);
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
    EXPECT_EQ(d.inside_left, FLT_MAX);
    EXPECT_EQ(d.inside_top, FLT_MAX);
    EXPECT_EQ(d.inside_right, FLT_MAX);
    EXPECT_EQ(d.inside_bottom, FLT_MAX);
    EXPECT_FALSE(d.inside(100, 50));
}

TEST_F(BattleShapes, SettersCountOnlyChanges) {
    image_drawer_t d(7);
    const uint32_t shape0 = d.locate_version, colour0 = d.color_version;
    // These are the values picture 7 already has after construction, its offset being minus half
    // its size, so neither version may move.
    d.set_center(0, 0).set_offset(-32, -16).set_size(64, 32).set_scale(1, 1).set_round(2).set_color(1, 1, 1, 1);
    EXPECT_EQ(d.locate_version, shape0);
    EXPECT_EQ(d.color_version, colour0);
    d.set_center(1, 0);
    EXPECT_EQ(d.locate_version, shape0 + 1);
    d.set_color(1, 1, 1, 0.5f);
    EXPECT_EQ(d.color_version, colour0 + 1);
    // The two versions are independent: a colour change leaves the one for place and shape as it
    // was.
    EXPECT_EQ(d.locate_version, shape0 + 1);
}

// The gauge's moving edge, 100 x 20 picture centred at (0, 0), limits 0..100.
TEST_F(BattleShapes, GaugeCutTable) {
    // Between the limits the moving edge runs over the picture less one unit at each end, from -49
    // to 49 across and -9 to 9 down; at or beyond a limit it goes to the picture's outer edge.
    // Halves snap upwards: for up at 25 the top is 9 - 4.5 = 4.5, hence 5, and for down the bottom
    // is -4.5, hence -4.
    struct Case {
        dir_t d;
        double v;
        float l, t, r, b;
        const char* what;
    } cases[] = {
        {dir::right, 0, -50, -10, -50, 10, "empty"},
        {dir::right, 100, -50, -10, 50, 10, "full"},
        {dir::right, 150, -50, -10, 50, 10, "above the maximum"},
        {dir::right, 50, -50, -10, 0, 10, "half: -49 + 0.5 x 98"},
        {dir::right, 0.001, -50, -10, -49, 10, "a little: one unit filled"},
        {dir::right, 99.999, -50, -10, 49, 10, "almost full: one unit empty"},
        {dir::up, 25, -50, 5, 50, 10, "up: top at 9 - 0.25 x 18, snapped"},
        {dir::down, 25, -50, -10, 50, -4, "down: bottom at -9 + 0.25 x 18, snapped"},
        {dir::left, 25, 25, -10, 50, 10, "left: left at 49 - 0.25 x 98, snapped"},
    };
    for (const Case& c : cases) {
        image_gauge_drawer_t g(20);
        g.set_direction(c.d).set_maximum(100).set_value(c.v);
        DrawOnce(g);
        const auto v = Drawn();
        ASSERT_EQ(v.size(), 4u) << c.what;
        // The table holds the edges before the half-pixel shift, which is taken off here.
        EXPECT_FLOAT_EQ(v[0].x, c.l - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(v[0].y, c.t - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(v[2].x, c.r - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(v[2].y, c.b - 0.5f) << c.what;
    }
}

TEST_F(BattleShapes, GaugeDefaultsAndChangeCounting) {
    image_gauge_drawer_t g(20, 3, 4);
    EXPECT_EQ(g.value, 0.0);
    EXPECT_EQ(g.minimum, 0.0);
    EXPECT_EQ(g.maximum, 0.0);
    EXPECT_EQ(g.direction, dir::up);
    EXPECT_EQ(g.value_version, 1u);
    EXPECT_EQ(g.center_x, 3.0f);
    // Maximum = minimum = 0: nothing for 0 or less, the whole picture above.
    DrawOnce(g);
    auto v = Drawn();
    // The default direction is up, so an empty gauge collapses in height: its top meets its
    // bottom.
    EXPECT_EQ(v.at(0).y, v.at(2).y);
    g.set_value(5);
    DrawOnce(g);
    v = Drawn();
    EXPECT_FLOAT_EQ(v.at(0).y, 4 - 10 - 0.5f);
    EXPECT_FLOAT_EQ(v.at(2).y, 4 + 10 - 0.5f);

    const uint32_t value0 = g.value_version, shape0 = g.locate_version;
    g.set_value(5).set_minimum(0).set_maximum(0).set_limitted_value(5, 0, 0).set_direction(dir::up);
    EXPECT_EQ(g.value_version, value0);
    EXPECT_EQ(g.locate_version, shape0);
    g.set_value(6);
    EXPECT_EQ(g.value_version, value0 + 1);
    // Value and maximum both change here, but one call counts as one change.
    g.set_limitted_value(1, 0, 10);
    EXPECT_EQ(g.value_version, value0 + 2);
    EXPECT_EQ(g.value, 1.0);
    EXPECT_EQ(g.maximum, 10.0);
    // The direction counts as a change of shape, not of value.
    g.set_direction(dir::left);
    EXPECT_EQ(g.locate_version, shape0 + 1);
    EXPECT_EQ(g.value_version, value0 + 2);
}

// 60 x 20 picture, caps of a quarter each: x0 = L, x1 = L + W / 4,
// x3 = L + W x (1 - 0.75 + 0.25) + value x scale, x2 = x3 - W / 4.
TEST_F(BattleShapes, StretchWidths) {
    // In the first row x1 = -30 + 15 = -15, x3 = -30 + 30 + 40 = 40 and x2 = 40 - 15 = 25. Value 0
    // leaves the two caps touching, with a middle of no width. The scale multiplies the value as
    // well as the caps, so the last row ends at -60 + 60 + 80 = 80.
    struct Case {
        float value, sx;
        float xs[4];
    } cases[] = {
        {40, 1, {-30, -15, 25, 40}},
        {0, 1, {-30, -15, -15, 0}},
        {40, 2, {-60, -30, 50, 80}},  // caps 30 wide, middle 80
    };
    for (const Case& c : cases) {
        stretch_image_drawer_t s(30, 0.25f, 0.75f);
        EXPECT_FLOAT_EQ(s.aspect(), 3.0f);
        EXPECT_EQ(s.value_version, 1u);
        s.set_value(c.value).set_scale(c.sx, 1);
        DrawOnce(s);
        const auto v = Drawn();
        // Three quads of six vertices each: left cap, middle, right cap.
        ASSERT_EQ(v.size(), 18u);
        // Quad q spans vertices 6q (its left top) and 6q + 1 (its right top).
        for (int q = 0; q < 3; ++q) {
            EXPECT_FLOAT_EQ(v[size_t(6 * q)].x, c.xs[q] - 0.5f) << c.value << " quad " << q;
            // Each quad must end at the x where the next begins, so the caps and the middle join
            // without a gap or an overlap.
            EXPECT_FLOAT_EQ(v[size_t(6 * q + 1)].x, c.xs[q + 1] - 0.5f) << c.value << " quad " << q;
        }
        EXPECT_FLOAT_EQ(s.inside_left, c.xs[0] - 0.5f);
        EXPECT_FLOAT_EQ(s.inside_right, c.xs[3] - 0.5f);
    }
    stretch_image_drawer_t s(30, 0.25f, 0.75f, 7, 8);
    s.set_value(3);
    const uint32_t n = s.value_version;
    s.set_value(3);
    EXPECT_EQ(s.value_version, n);
    EXPECT_EQ(s.center_y, 8.0f);
}

TEST_F(BattleShapes, PanelsAreCentredAndTakeTheirColour) {
    // The number of arguments picks the constructor: two are a size, three a size and a packed
    // ARGB colour, four a centre and a size, six a size and four colour channels.
    panel_drawer_t dim(1024, 576, 0x78000000u);
    EXPECT_EQ(dim.center_x, 0.0f);
    EXPECT_EQ(dim.center_y, 0.0f);
    EXPECT_EQ(dim.offset_x, -512.0f);
    EXPECT_EQ(dim.offset_y, -288.0f);
    EXPECT_EQ(dim.color[0], 0.0f);
    EXPECT_EQ(dim.color[1], 0.0f);
    EXPECT_EQ(dim.color[2], 0.0f);
    EXPECT_FLOAT_EQ(dim.color[3], 120.0f / 255);

    const rgba_t c = unpack_argb(0x80FF4020u);
    EXPECT_EQ(c.r, 1.0f);
    // The expected value multiplies by 1.0f / 255 instead of dividing by 255, because the
    // comparison is exact and the two can differ in the last bit.
    EXPECT_EQ(c.g, float(0x40) * (1.0f / 255));
    EXPECT_EQ(c.b, float(0x20) * (1.0f / 255));
    EXPECT_EQ(c.a, float(0x80) * (1.0f / 255));

    panel_drawer_t white(40, 20);
    EXPECT_EQ(white.color[3], 1.0f);
    EXPECT_EQ(white.round, 2);
    panel_drawer_t tinted(40, 20, 0.5f, 0.25f, 0.0f, 1.0f);
    EXPECT_EQ(tinted.color[1], 0.25f);
    panel_drawer_t placed(100, 50, 40, 20);
    EXPECT_EQ(placed.center_x, 100.0f);
    EXPECT_EQ(placed.offset_x, -20.0f);

    // Drawn without the half-pixel shift: (80, 40)-(120, 60).
    DrawOnce(placed);
    // A panel has no texture, so its vertices are read as coloured ones here and not through
    // Drawn().
    const auto v = Vertices<colored_vertex_t>(Calls("DrawPrimitiveUP").at(0));
    EXPECT_EQ(v[0].x, 80.0f);
    EXPECT_EQ(v[0].y, 40.0f);
    EXPECT_EQ(v[2].x, 120.0f);
    EXPECT_EQ(v[2].y, 60.0f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(placed.inside_left, 80.0f);
    EXPECT_EQ(placed.inside_bottom, 60.0f);
}

}  // namespace
