// Image numbers over an "FLD1" btImage table written with the battle data's
// table writer: digit cells by base, skipped digits, prefix and suffix, the
// row's extent, fit and scale, colour changes without a new layout, smaller
// following digits, and a table freed and read again under a live drawer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "battle/presentation/battle_contract.h"
#include "platform/win32/fake/memory_files.h"
#include "rlib/image_cells.h"
#include "rlib/number_drawer.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/rlib/shape_fixture.h"

namespace {

using namespace ronsel::shape;
using ronsel::bt_image_t;
using ronsel::shape::detail::textured_vertex_t;

bt_image_t Record(int32_t id, float w, float h, float x_offset = 0, float y_offset = 0, float advance = NAN,
                  const std::string& file = "") {
    bt_image_t r{};
    r.id = id;
    r.origin_x = x_offset;
    r.origin_y = y_offset;
    r.rect[0] = 0;
    r.rect[1] = 0;
    r.rect[2] = w;
    r.rect[3] = h;
    std::memcpy(&r.reserved[0], &advance, 4);
    r.reserved[1] = 0;
    std::memcpy(r.texture, file.data(), std::min(file.size(), sizeof r.texture));
    return r;
}

// Digits 0..9 under a base, all w x h.
void AddDigits(std::vector<bt_image_t>& rows, int32_t base, float w, float h) {
    for (int d = 0; d < 10; ++d) rows.push_back(Record(base + d, w, h));
}

class NumberDraw : public shapetest::ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        battletest::ForgetBattleData();
        contracts::install_battle(&ronsel::battle::services());
    }
    void TearDown() override {
        contracts::install_battle(nullptr);
        battletest::ForgetBattleData();
        ShapeTest::TearDown();
    }
    static void WriteTable(const std::vector<bt_image_t>& rows) {
        battletest::WriteData("btImage", battletest::Table(rows));
    }
    static void Draw(image_number_node_t& n, const ronsel::drawer::attributes_t& record = {}) {
        platform::fake::D3D9().ClearCalls();
        auto c = Context(record);
        n.draw(c);
    }
    static std::vector<int32_t> CellIds(const image_number_node_t& n) {
        std::vector<int32_t> ids;
        for (const auto& g : n.glyphs()) ids.push_back(g.drawer->cell() ? g.drawer->cell()->id : -1);
        return ids;
    }
    static std::vector<float> CentresX(const image_number_node_t& n) {
        std::vector<float> xs;
        for (const auto& g : n.glyphs()) xs.push_back(g.drawer->center_x);
        return xs;
    }
};

TEST_F(NumberDraw, DigitsTakeTheirCellsByBaseAndMissingOnesAreSkipped) {
    std::vector<bt_image_t> rows;
    AddDigits(rows, 100, 16, 24);
    AddDigits(rows, 200, 12, 16);
    rows.push_back(Record(500, 8, 24));  // prefix
    rows.push_back(Record(501, 8, 24));  // suffix
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const bt_image_t& r) { return r.id == 109; }),
               rows.end());
    WriteTable(rows);
    struct Case { uint32_t value; int32_t prefix, suffix; std::vector<int32_t> ids; } cases[] = {
        {0, 0, 0, {100}},
        {1203, 0, 0, {101, 202, 200, 203}},
        {91, 0, 0, {101}},              // no cell 109: skipped, the first base stays
        {9, 0, 0, {}},
        {42, 500, 501, {500, 104, 202, 501}},
        {7, 777, 0, {107}},             // an id the table does not hold is none
    };
    for (const Case& c : cases) {
        image_number_node_t n(100, 200);
        n.set_value(c.value).set_prefix(c.prefix).set_suffix(c.suffix);
        Draw(n);
        EXPECT_EQ(CellIds(n), c.ids) << c.value;
        if (c.ids.empty()) {
            EXPECT_EQ(n.extent().total, 0.0f);
            EXPECT_EQ(n.extent().bottom, 0.0f);
            EXPECT_EQ(n.inside_left, FLT_MAX);
        }
    }
}

TEST_F(NumberDraw, RowWidthFromAdvancesAndTheFitAlignsIt) {
    std::vector<bt_image_t> rows;
    AddDigits(rows, 100, 16, 24);
    WriteTable(rows);
    image_number_node_t n(100, 100, 100, 50);
    n.set_value(42);
    struct Case { int fx, fy; std::vector<float> xs; float y; } cases[] = {
        {-2, -2, {100, 116}, 50},
        {2, 2, {68, 84}, 26},
        {0, 0, {84, 100}, 38},
        {1, 1, {76, 92}, 32},
        {-1, -1, {92, 108}, 44},
        {9, 9, {84, 100}, 50},  // other horizontal fits centre; other vertical ones shift by the top (0)
    };
    for (const Case& c : cases) {
        n.set_fit(c.fx, c.fy);
        Draw(n);
        EXPECT_FLOAT_EQ(n.extent().total, 32.0f);
        EXPECT_EQ(CentresX(n), c.xs) << c.fx;
        EXPECT_FLOAT_EQ(n.glyphs()[0].drawer->center_y, c.y) << c.fy;
    }
    // The hit rectangle is the union of the glyphs (snapped, half a pixel up and left).
    n.set_fit(-2, -2);
    Draw(n);
    EXPECT_FLOAT_EQ(n.inside_left, 99.5f);
    EXPECT_FLOAT_EQ(n.inside_right, 131.5f);
    EXPECT_FLOAT_EQ(n.inside_bottom, 73.5f);
    EXPECT_TRUE(n.inside(120, 60));
}

TEST_F(NumberDraw, OffsetsAndAdvancesOfTheCells) {
    std::vector<bt_image_t> rows;
    rows.push_back(Record(100, 10, 20, NAN, NAN, NAN));  // o = -5, a = 10, y = -10
    rows.push_back(Record(101, 10, 20, -2, 4, 7));        // o = -2, a = 7
    WriteTable(rows);
    image_number_node_t n(100, 100, 0, 0);
    n.set_value(10).set_fit(-2, -2);
    Draw(n);
    ASSERT_EQ(n.glyphs().size(), 2u);
    // x0 = o of the first glyph (the 1): -2; total = x0 + (7 - -2) + (10 - -5) = 22.
    EXPECT_FLOAT_EQ(n.extent().x0, -2);
    EXPECT_FLOAT_EQ(n.extent().total, 22);
    // The width: total - x0 + o of the first glyph.
    EXPECT_FLOAT_EQ(n.row_width(), 22);
    EXPECT_FLOAT_EQ(n.extent().top, -10);
    EXPECT_FLOAT_EQ(n.extent().bottom, 24);
    // The glyphs' drawers keep no offset: a picture's left edge is its
    // centre. Fit -2 shifts nothing: the first stands at anchor + x0 = -2,
    // the next a - o = 9 further on.
    EXPECT_EQ(CentresX(n), (std::vector<float>{-2, 7}));
}

// Digit and slash pictures 8 wide with x origin 0 that advance 8 (as the
// sample's number cells), as a status panel shows "300/" right-aligned at -27
// and "300" right-aligned at 2: the pictures side by side, each row's right
// edge at its anchor, the slash clear of the next number.
TEST_F(NumberDraw, NumberCellsWithOriginZeroLieSideBySide) {
    std::vector<bt_image_t> rows;
    for (int d = 0; d < 10; ++d) rows.push_back(Record(80 + d, 8, 12, 0, NAN, 8));
    rows.push_back(Record(90, 8, 12, 0, NAN, 8));  // the slash
    WriteTable(rows);
    image_number_node_t current(80, 80, -27, 20), maximum(80, 80, 2, 20);
    current.set_value(300).set_suffix(90).set_fit(2, 3);
    maximum.set_value(300).set_fit(2, 3);
    Draw(current);
    Draw(maximum);
    EXPECT_FLOAT_EQ(current.row_width(), 32);
    EXPECT_FLOAT_EQ(maximum.row_width(), 24);
    // Picture boxes from their left edges (the centres), 8 wide, side by side.
    EXPECT_EQ(CentresX(current), (std::vector<float>{-59, -51, -43, -35}));
    EXPECT_EQ(CentresX(maximum), (std::vector<float>{-22, -14, -6}));
    EXPECT_LE(current.inside_right, maximum.inside_left) << "the slash stays out of the next number";
    EXPECT_FLOAT_EQ(current.inside_right, -27.5f);
    EXPECT_FLOAT_EQ(maximum.inside_right, 1.5f);
}

TEST_F(NumberDraw, ScaleDoublesPositionsFromTheNodeOrigin) {
    std::vector<bt_image_t> rows;
    AddDigits(rows, 100, 16, 24);
    WriteTable(rows);
    image_number_node_t n(100, 100, 100, 50);
    n.set_value(5).set_fit(-2, -2);
    Draw(n);
    EXPECT_FALSE(n.group());
    n.set_scale(2, 2);
    Draw(n);
    ASSERT_TRUE(n.group());
    EXPECT_EQ(n.group()->scale_x, 2.0);
    auto v = Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(0));
    EXPECT_FLOAT_EQ(v[0].x, 199.5f);
    EXPECT_FLOAT_EQ(v[0].y, 99.5f);
    EXPECT_FLOAT_EQ(v[2].x, 231.5f);
    n.set_scale(1, 1);
    Draw(n);
    EXPECT_FALSE(n.group());
}

TEST_F(NumberDraw, ColourChangeRewritesColoursWithoutANewLayout) {
    std::vector<bt_image_t> rows;
    AddDigits(rows, 100, 16, 24);
    WriteTable(rows);
    image_number_node_t n(100, 100, 10, 10);
    n.set_value(12);
    Draw(n);
    const uint32_t layouts = n.layout_version();
    const auto first = n.glyphs()[0].drawer;
    const float x = first->center_x;
    Draw(n);
    EXPECT_EQ(n.layout_version(), layouts);  // the change counter did not move
    n.set_color(1, 0, 0, 1);
    Draw(n);
    EXPECT_EQ(n.layout_version(), layouts);
    EXPECT_EQ(n.glyphs()[0].drawer, first);
    EXPECT_EQ(first->center_x, x);
    auto draws = Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    for (auto& d : draws) EXPECT_EQ(Vertices<textured_vertex_t>(d)[0].color, 0xFFFF0000u);
    // A new value lays out anew, and its glyphs take the drawer's colour.
    n.set_value(345);
    Draw(n);
    EXPECT_NE(n.layout_version(), layouts);
    EXPECT_EQ(Vertices<textured_vertex_t>(Calls("DrawPrimitiveUP").at(2))[0].color, 0xFFFF0000u);
}

TEST_F(NumberDraw, SmallerFollowingDigitsSitOnTheFirstGlyphsLowerEdge) {
    std::vector<bt_image_t> rows;
    AddDigits(rows, 100, 16, 24);
    AddDigits(rows, 200, 12, 12);
    WriteTable(rows);
    image_number_node_t n(100, 200, 0, 0);
    n.set_value(123).set_fit(-2, -2);
    Draw(n);
    ASSERT_EQ(n.glyphs().size(), 3u);
    EXPECT_EQ(n.glyphs()[0].drawer->center_y, 0);
    EXPECT_EQ(n.glyphs()[1].drawer->center_y, 24 - 12 - 1);
    EXPECT_EQ(n.glyphs()[2].drawer->center_y, 24 - 12 - 1);
}

TEST_F(NumberDraw, AFreedTableIsLookedUpAgain) {
    std::vector<bt_image_t> rows;
    AddDigits(rows, 100, 16, 24);
    rows.push_back(Record(500, 8, 24));
    WriteTable(rows);
    image_number_node_t n(100, 100);
    n.set_value(7).set_prefix(500);
    Draw(n);
    ASSERT_EQ(CellIds(n), (std::vector<int32_t>{500, 107}));
    const uint32_t layouts = n.layout_version();

    // The battle tables go (their buffer is freed) and a new table comes.
    ronsel::unload_battle_tables();
    rows.clear();
    AddDigits(rows, 100, 40, 24);
    rows.push_back(Record(500, 30, 24));
    WriteTable(rows);
    Draw(n);
    EXPECT_NE(n.layout_version(), layouts);
    ASSERT_EQ(n.glyphs().size(), 2u);
    EXPECT_EQ(n.glyphs()[0].drawer->cell()->cell_width(), 30);
    EXPECT_EQ(n.glyphs()[1].drawer->cell()->cell_width(), 40);
    EXPECT_FLOAT_EQ(n.extent().total, 70);
}

TEST_F(NumberDraw, FileNamesAreReadWithinTheFieldAndMustBeBare) {
    std::vector<bt_image_t> rows;
    rows.push_back(Record(100, 16, 16, 0, 0, NAN, std::string(64, 'b')));  // no terminator
    rows.push_back(Record(101, 16, 16, 0, 0, NAN, "..\\secret"));
    rows.push_back(Record(102, 16, 16, 0, 0, NAN, "digits\\small"));
    WriteTable(rows);
    const image_cell_t* whole = find_image_cell(100);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->file_name(), std::string(64, 'b'));
    const image_cell_t* bad = find_image_cell(101);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->file_name(), "");
    EXPECT_TRUE(Logged("btImage: refused name: \"..\" component \"..\\secret\""));
    EXPECT_EQ(find_image_cell(102)->file_name(), "digits\\small");
    platform::fake::Files().WriteFile("\\game\\bmp\\digits\\small.png", "x");
    EXPECT_EQ(system_image_name("digits\\small"), "bmp\\digits\\small.png");
    // Glyphs of all three draw; the refused one without a texture.
    image_number_node_t n(100, 100);
    n.set_value(210);
    Draw(n);
    ASSERT_EQ(n.glyphs().size(), 3u);
    EXPECT_EQ(CellIds(n), (std::vector<int32_t>{102, 101, 100}));
    EXPECT_TRUE(n.glyphs()[0].drawer->texture());
    EXPECT_FALSE(n.glyphs()[1].drawer->texture());
    EXPECT_TRUE(n.glyphs()[2].drawer->texture());
}

TEST(ImageCellStandIn, NoSourceMeansNoCells) {
    contracts::install_battle(nullptr);
    EXPECT_EQ(find_image_cell(1), nullptr);
    EXPECT_EQ(image_cell_generation(), 0u);
}

}  // namespace
