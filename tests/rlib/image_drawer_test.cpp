// Image, gauge, stretch and panel drawers: corner points, the gauge's moving
// edge, stretch geometry, the quads handed to the device and the rectangles
// that hit tests use; cells built from image files.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "media/d3d/graphic_objects.h"
#include "platform/win32/fake/memory_files.h"
#include "rlib/image_drawer.h"
#include "rlib/panel_drawer.h"
#include "tests/rlib/shape_fixture.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace ronsel::shape;
using ronsel::shape::detail::colored_vertex_t;
using ronsel::shape::detail::rect_t;
using ronsel::shape::detail::textured_vertex_t;

// A cell whose source rectangle starts at 10, 20 instead of 0, 0, so a drawer that forgets the
// origin gives wrong texture coordinates. NaN offsets ask for centring. The file name has to be
// shorter than the field, as strncpy adds no terminator to one that fills it.
image_cell_t Cell(float w, float h, float x_offset = NAN, float y_offset = NAN, const char* file = "") {
    image_cell_t c;
    c.id = 1;
    c.x_offset = x_offset;
    c.y_offset = y_offset;
    c.left = 10;
    c.top = 20;
    c.right = 10 + w;
    c.bottom = 20 + h;
    c.advance = NAN;
    std::strncpy(c.file, file, sizeof c.file);
    return c;
}

// A failure inside a helper is reported at the helper's line, so the text passed in is what
// identifies the case.
void ExpectRect(const rect_t& r, float l, float t, float rr, float b, const std::string& what) {
    EXPECT_FLOAT_EQ(r.left, l) << what;
    EXPECT_FLOAT_EQ(r.top, t) << what;
    EXPECT_FLOAT_EQ(r.right, rr) << what;
    EXPECT_FLOAT_EQ(r.bottom, b) << what;
}

// With centre 100 and width 64 the left edge is 100 - 32 = 68; scaled by 2 it is 100 - 64 = 36, so
// growth is even on both sides. The cell's position in its image plays no part in this.
TEST(ImageCorners, NaNOffsetsCentreTheCellAndTheScaleKeepsTheCentre) {
    const image_cell_t cell = Cell(64, 32);
    struct Case { float sx, sy, l, t, r, b; } cases[] = {
        {1, 1, 68, 34, 132, 66},
        {2, 1, 36, 34, 164, 66},
        {0.5f, 2, 84, 18, 116, 82},
    };
    for (const Case& c : cases) {
        image_drawer_t d(&cell, 100, 50);
        d.set_scale(c.sx, c.sy);
        ExpectRect(d.corner_rect(), c.l, c.t, c.r, c.b, std::to_string(c.sx));
    }
    // Given offsets are used as they stand; no cell gives an empty rectangle.
    const image_cell_t placed = Cell(64, 32, -4, 3);
    // 100 - 4 = 96 and 50 + 3 = 53 give the corner, and the size of 64 by 32 is added from there.
    ExpectRect(image_drawer_t(&placed, 100, 50).corner_rect(), 96, 53, 160, 85, "placed");
    image_drawer_t none(nullptr, 7, 9);
    ExpectRect(none.corner_rect(), 7, 9, 7, 9, "no cell");
    EXPECT_FALSE(none.texture());
}

// On a wide span the values inside the range move between one unit from each end, so the exact
// ends are left to empty and full: 50 of 100 gives 1 + 98 * 0.5 = 50. A narrow span has no room
// for the inset and is interpolated directly, so 50 of 100 on a span of 6 gives 3.
TEST(GaugeEdge, ValuesOnWideAndNarrowSpans) {
    struct Case { double a, b, v, lo, hi, want; const char* what; } cases[] = {
        {0, 100, 0, 0, 100, 0, "empty"},
        {0, 100, 100, 0, 100, 100, "full"},
        {0, 100, 50, 0, 100, 1 + 98 * 0.5, "half, inset by one unit"},
        {100, 0, 50, 0, 100, 99 - 98 * 0.5, "half, moving toward smaller x"},
        {0, 100, -5, 0, 100, 0, "below the range"},
        {0, 100, 250, 0, 100, 100, "above the range"},
        {0, 6, 50, 0, 100, 3, "span of 6: plain interpolation"},
        {0, 6, 200, 0, 100, 6, "span of 6: limited to the span"},
        {6, 0, 25, 0, 100, 4.5, "span of 6 backwards"},
        {5, 5, 50, 0, 100, 5, "no span"},
        // hi <= lo (division by zero before): empty up to lo, full above it.
        {0, 100, 10, 10, 10, 0, "hi = lo, value at it"},
        {0, 100, 11, 10, 10, 100, "hi = lo, value above"},
        {0, 4, 11, 10, 10, 4, "hi = lo on a narrow span"},
        {0, 100, 5, 10, 0, 0, "hi < lo"},
        {0, 100, NAN, 0, 100, 0, "no number"},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(image_gauge_drawer_t::edge(c.a, c.b, c.v, c.lo, c.hi), c.want) << c.what;
    // A value just inside the range already shows more than the inset.
    EXPECT_GT(image_gauge_drawer_t::edge(0, 100, 0.001, 0, 100), 1.0);
    // Just under full: 1 + 98 * 0.99999 = 98.99902, short of the 99 where the inset begins.
    EXPECT_LT(image_gauge_drawer_t::edge(0, 100, 99.999, 0, 100), 99.0);
}

// The edge opposite the named side moves, with the same inset as in edge: from the left 1 + 98 *
// 0.5 = 50, from the top 1 + 48 * 0.5 = 25. An unknown direction leaves the rectangle whole.
TEST(GaugeClip, EachDirectionMovesOneEdge) {
    const rect_t r{0, 0, 100, 50};
    struct Case { dir_t d; rect_t want; } cases[] = {
        {dir_t::from_bottom, {0, 25, 100, 50}},  // top edge: 49 + (1 - 49) * 0.5
        {dir_t::from_left, {0, 0, 50, 50}},
        {dir_t::from_top, {0, 0, 100, 25}},
        {dir_t::from_right, {50, 0, 100, 50}},
        {dir_t(7), {0, 0, 100, 50}},
    };
    for (const Case& c : cases)
        ExpectRect(image_gauge_drawer_t::clip(r, c.d, 50, 0, 100), c.want.left, c.want.top, c.want.right,
                   c.want.bottom, std::to_string(int(c.d)));
}

class ImageDraw : public shapetest::ShapeTest {};

// The corners 68, 34 to 132, 66 are moved by half a pixel, because Direct3D 9 puts pixel centres
// on whole coordinates and the image would otherwise be blurred across neighbours. The hit
// rectangle takes the moved corners too.
TEST_F(ImageDraw, QuadIsSnappedShiftedAndItsStatesPutBack) {
    const image_cell_t cell = Cell(64, 32);
    image_drawer_t d(&cell, 100, 50);
    platform::fake::D3D9().ClearCalls();
    auto c = Context();
    d.draw(c);
    auto draws = Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    // The stride of 28 is four position floats (16), a colour (4) and two texture floats (8).
    EXPECT_EQ(draws[0].args, "6, 2, 28");  // a fan of two triangles
    auto v = Vertices<textured_vertex_t>(draws[0]);
    ASSERT_EQ(v.size(), 4u);
    const float want[4][2] = {{67.5f, 33.5f}, {131.5f, 33.5f}, {131.5f, 65.5f}, {67.5f, 65.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
    }
    EXPECT_FLOAT_EQ(d.inside_left, 67.5f);
    EXPECT_FLOAT_EQ(d.inside_bottom, 65.5f);
    EXPECT_TRUE(d.inside(100, 50));
    // Cull mode none, then back; the vertex format with one texture pair.
    EXPECT_TRUE(StateSet(22, 1));
    auto fvf = Calls("SetFVF");
    // Two calls: one sets the drawer's vertex format, the other puts the former one back.
    ASSERT_EQ(fvf.size(), 2u);
    EXPECT_EQ(fvf[0].args, "0x144");

    // Off the pixel grid with round 0: no snapping, only the half pixel.
    d.set_round(0).set_center(100.25f, 50);
    platform::fake::D3D9().ClearCalls();
    auto c2 = Context();
    d.draw(c2);
    v = Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(0));
    // 100.25 - 32 - 0.5 = 67.75; with snapping the quarter pixel would be lost.
    EXPECT_FLOAT_EQ(v[0].x, 67.75f);

    // Alpha 0: nothing drawn and no hit.
    ronsel::drawer::attributes_t hidden;
    hidden.alpha = 0;
    platform::fake::D3D9().ClearCalls();
    auto c3 = Context(hidden);
    d.draw(c3);
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
    // The hit rectangle is overwritten even though nothing is drawn. Otherwise the image would
    // still answer at the place of its last visible frame.
    EXPECT_EQ(d.inside_left, FLT_MAX);
    EXPECT_EQ(d.inside_bottom, FLT_MAX);
    EXPECT_FALSE(d.inside(100, 50));
}

// The vertex colour combines the record's alpha with the drawer's own colour; 0.5 * 255 is rounded
// up to 0x80.
TEST_F(ImageDraw, ColoursFollowTheRecordAndEveryColourChange) {
    const image_cell_t cell = Cell(8, 8);
    image_drawer_t d(&cell);
    ronsel::drawer::attributes_t half;
    half.alpha = 0.5;
    auto draw = [&](const ronsel::drawer::attributes_t& r) {
        platform::fake::D3D9().ClearCalls();
        auto c = Context(r);
        d.draw(c);
        return Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(0))[0].color;
    };
    EXPECT_EQ(draw(half), 0x80FFFFFFu);
    // Only the drawer's colour changes between these two draws. A colour kept for as long as the
    // record stays the same would still be white here.
    d.set_color(1, 0, 0, 1);
    EXPECT_EQ(draw(half), 0x80FF0000u);  // same record, new colour
    EXPECT_EQ(draw({}), 0xFFFF0000u);
}

// Coordinates are the cell's edges divided by the file's size: the left is 10 / 128 and the right
// (10 + 64) / 128. The file is written before the drawer is built, since the texture is asserted
// before any draw.
TEST_F(ImageDraw, TextureCoordinatesFromTheLoadedFile) {
    platform::fake::Files().WriteFile("\\game\\bmp\\cells.png", imagetest::Str(imagetest::Png(128, 64)));
    const image_cell_t cell = Cell(64, 32, NAN, NAN, "cells");
    image_drawer_t d(&cell, 100, 50);
    ASSERT_TRUE(d.texture());
    platform::fake::D3D9().ClearCalls();
    auto c = Context();
    d.draw(c);
    auto v = Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(0));
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 128);
    EXPECT_FLOAT_EQ(v[0].v, 20.0f / 64);
    EXPECT_FLOAT_EQ(v[2].u, 74.0f / 128);
    EXPECT_FLOAT_EQ(v[2].v, 52.0f / 64);
    EXPECT_EQ(d.texture()->state(), 1);
}

// At half value the quad ends at 50 and the texture at (10 + 50) / 200 = 0.3. Squeezing would keep
// the cell's full right edge, 110 / 200 = 0.55, on the shorter quad.
TEST_F(ImageDraw, GaugeRevealsItsCellInsteadOfSqueezingIt) {
    platform::fake::Files().WriteFile("\\game\\bmp\\gauge.png", imagetest::Str(imagetest::Png(200, 100)));
    image_cell_t cell = Cell(100, 10, 0, 0, "gauge");
    image_gauge_drawer_t g(&cell, dir_t::from_left, 0, 100);
    g.set_value(50);
    platform::fake::D3D9().ClearCalls();
    auto c = Context();
    g.draw(c);
    auto v = Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(0));
    EXPECT_FLOAT_EQ(v[1].x, 50 - 0.5f);              // right edge at 1 + 98 * 0.5
    EXPECT_FLOAT_EQ(v[1].u, (10.0f + 50.0f) / 200);  // the texture clipped the same way
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 200);
    g.set_value(0);
    platform::fake::D3D9().ClearCalls();
    auto c2 = Context();
    g.draw(c2);
    v = Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(0));
    EXPECT_FLOAT_EQ(v[1].x, v[0].x);  // empty
    // Equal limits no longer give NaN corners.
    g.set_limits(5, 5).set_value(6);
    platform::fake::D3D9().ClearCalls();
    auto c3 = Context();
    g.draw(c3);
    v = Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(0));
    // A value above two equal limits counts as full, so the edge is at 100, less the half pixel.
    EXPECT_FLOAT_EQ(v[1].x, 99.5f);
    EXPECT_FALSE(std::isnan(v[1].u));
}

// The cuts at 0.25 and 0.75 of a 40 wide cell leave caps of 10 on each side. The stretch replaces
// the width of the middle part, giving 10 + 100 + 10 = 120, while the texture columns stay at the
// cell's own 10, 20, 40 and 50.
TEST_F(ImageDraw, StretchCapsKeepTheirWidthAndTheMiddleGrows) {
    platform::fake::Files().WriteFile("\\game\\bmp\\bar.png", imagetest::Str(imagetest::Png(80, 40)));
    image_cell_t cell = Cell(40, 20, 0, 0, "bar");
    stretch_image_drawer_t s(&cell, 0.25f, 0.75f);
    s.set_stretch(100).set_round(0);
    EXPECT_FLOAT_EQ(s.aspect(), 2.0f);
    platform::fake::D3D9().ClearCalls();
    auto c = Context();
    s.draw(c);
    auto draws = Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args, "4, 6, 28");  // a list of six triangles
    auto v = Vertices<textured_vertex_t>(draws[0]);
    ASSERT_EQ(v.size(), 18u);
    // Columns x0 = 0, L = 10, M = 110, R = 120 (before the half pixel).
    const float xs[4] = {0, 10, 110, 120};
    const float us[4] = {10.0f / 80, 20.0f / 80, 40.0f / 80, 50.0f / 80};
    // Each of the three quads takes six vertices, of which the first three are top left, top right
    // and bottom right. Neighbours share a column in both x and u, so no seam opens between them.
    for (int q = 0; q < 3; ++q) {
        EXPECT_FLOAT_EQ(v[q * 6].x, xs[q] - 0.5f) << q;
        EXPECT_FLOAT_EQ(v[q * 6 + 1].x, xs[q + 1] - 0.5f) << q;
        EXPECT_FLOAT_EQ(v[q * 6].u, us[q]) << q;
        EXPECT_FLOAT_EQ(v[q * 6 + 1].u, us[q + 1]) << q;
        EXPECT_FLOAT_EQ(v[q * 6 + 2].v, 40.0f / 40) << q;
    }
    EXPECT_FLOAT_EQ(s.inside_right - s.inside_left, 120.0f);
    EXPECT_FLOAT_EQ(s.inside_bottom - s.inside_top, 20.0f);
    // The stretch is scaled with the cell; the cull mode is left alone.
    EXPECT_FALSE(StateSet(22, 1));
    s.set_scale(2, 1);
    platform::fake::D3D9().ClearCalls();
    auto c2 = Context();
    s.draw(c2);
    // Both parts double: caps of 20 + 20 and a middle of 200, in all 240.
    EXPECT_FLOAT_EQ(s.inside_right - s.inside_left, 80 * 0.5f + 200);
}

// The left edge is 10 - 15 = -5 and the right -5 + 30 = 25, with no half pixel taken off. Without
// texture coordinates the stride drops to 20 bytes and the format to 0x44, position and colour.
TEST_F(ImageDraw, PanelHasNoTextureNoScaleAndNoHalfPixel) {
    panel_drawer_t p(10, 20, 30, 40);
    p.set_offset(-15, -20).set_color(0, 0, 1, 0.5f);
    platform::fake::D3D9().ClearCalls();
    auto c = Context();
    p.draw(c);
    auto draws = Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args, "6, 2, 20");
    auto v = Vertices<colored_vertex_t>(draws[0]);
    EXPECT_FLOAT_EQ(v[0].x, -5);
    EXPECT_FLOAT_EQ(v[0].y, 0);
    EXPECT_FLOAT_EQ(v[2].x, 25);
    EXPECT_FLOAT_EQ(v[2].y, 40);
    EXPECT_EQ(v[0].color, 0x800000FFu);
    EXPECT_EQ(Calls("SetFVF").at(0).args, "0x44");
    // The texture stage is cleared first, as a texture left bound by an earlier drawer could tint
    // the panel.
    EXPECT_EQ(Calls("SetTexture").at(0).args, "0, (nil)");
    EXPECT_FALSE(StateSet(22, 1));
    EXPECT_TRUE(p.inside(0, 1));
    EXPECT_FALSE(p.inside(26, 1));
}

// A readable file gives the cell its size and offsets of minus half, cut to whole pixels: 31 wide
// gives -15. A missing or unreadable file gives an empty cell that keeps its name, while a refused
// name is dropped as well.
TEST_F(ImageDraw, NamedCellsAreSizedFromTheirFile) {
    platform::fake::Files().WriteFile("\\game\\bmp\\icon.png", imagetest::Str(imagetest::Png(31, 20)));
    platform::fake::Files().WriteFile("\\game\\bmp\\junk.png", "not an image");
    struct Case { const char* name; float w, h, x, y; const char* file; } cases[] = {
        {"icon", 31, 20, -15, -10, "icon"},
        {"missing", 0, 0, 0, 0, "missing"},
        {"junk", 0, 0, 0, 0, "junk"},
        {"..\\icon", 0, 0, 0, 0, ""},  // refused: not a bare name
    };
    for (const Case& c : cases) {
        const image_cell_t cell = named_image_drawer_t::cell_from_file(c.name);
        EXPECT_EQ(cell.right, c.w) << c.name;
        EXPECT_EQ(cell.bottom, c.h) << c.name;
        EXPECT_EQ(cell.x_offset, c.x) << c.name;
        EXPECT_EQ(cell.y_offset, c.y) << c.name;
        EXPECT_EQ(cell.marker, -1);
        EXPECT_TRUE(std::isnan(cell.advance));
        EXPECT_STREQ(cell.file, c.file);
    }
    EXPECT_TRUE(Logged("named_image_drawer_t: refused name: \"..\" component \"..\\icon\""));
    named_image_drawer_t d("icon", 50, 50);
    // The whole-pixel offsets place the corner at 50 - 15 = 35 and 50 - 10 = 40; the odd width
    // then puts the right edge at 66, one unit further from the centre than the left.
    ExpectRect(d.corner_rect(), 35, 40, 66, 60, "drawer");
    // A name of 63 characters and more is kept to 63.
    const image_cell_t longer = named_image_drawer_t::cell_from_file(std::string(70, 'a'));
    // strlen also depends on the shortened name being terminated; without that it would read on
    // past the field.
    EXPECT_EQ(std::strlen(longer.file), 63u);
}

}  // namespace
