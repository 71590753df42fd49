// Battle text and number drawers: font descriptions with the battle's
// defaults, texts taken only when they differ, fit codes, the border's nine
// and the shadow's four passes, digit rows from the btImage table (records,
// fit codes, missing records, row width) and signed value displays.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "battle/presentation/battle_texts.h"
#include "media/d3d/d3d_application.h"
#include "rlib/drawer_group.h"
#include "rlib/drawing_tree.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/media/text/device_fonts.h"

namespace {

using namespace ronsel::battle::shapes;
using battletest::ImageRecord;
using ronsel::basic_string_t;

// Each longer form replaces one more default. Size alone leaves face 2, icon parameter 24 and
// flags 0x10400; naming an icon image still keeps 24 and 0x10400, and the five-argument form
// overrides both.
TEST(BattleFonts, DefaultsOfEachForm) {
    font_t a(20);
    EXPECT_EQ(a.base_size, 20u);
    EXPECT_EQ(a.face, 2);
    EXPECT_TRUE(a.icon_image.empty());
    EXPECT_EQ(a.icon_parameter, 24);
    EXPECT_EQ(a.flags, 0x10400);
    EXPECT_EQ(a.minimum_size, 0);
    EXPECT_FALSE(a.current);
    font_t b(16, 1);
    EXPECT_EQ(b.face, 1);
    EXPECT_EQ(b.icon_parameter, 24);
    font_t c(16, 3, basic_string_t<char>("battle\\icons"));
    EXPECT_EQ(c.icon_image.view(), "battle\\icons");
    EXPECT_EQ(c.icon_parameter, 24);
    EXPECT_EQ(c.flags, 0x10400);
    font_t d(16, 0, basic_string_t<char>("battle\\icons"), 32, 0x400);
    EXPECT_EQ(d.icon_parameter, 32);
    EXPECT_EQ(d.flags, 0x400);
}

class BattleTextDrawers : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        // The fonts start on the device the base set-up leaves current, so the base runs first;
        // tear-down goes the other way round. If Start fails, the assertion keeps the test body
        // from running, but TearDown still does.
        ASSERT_TRUE(fonts_.Start(D3D_CurrentDevice()));
    }
    void TearDown() override {
        fonts_.Stop();
        BattleShapeTest::TearDown();
    }
    // Each call makes a new description of face 1, so drawers in one test share no font object.
    // The default size 20 is the number behind the line height expected in the fit test.
    static std::shared_ptr<font_t> Font(uint32_t size = 20) { return std::make_shared<font_t>(size, 1); }
    // The vertices of every user-pointer draw of one draw of the node.
    template <class D>
    static size_t DrawnVertices(D& d, const ronsel::drawer::attributes_t& record = {}) {
        // The sum must cover this draw alone: callers compare it with nine or four times an
        // earlier result, and expect 0 right after draws that did produce vertices.
        DrawOnce(d, record);
        size_t n = 0;
        for (const auto& c : Calls("DrawPrimitiveUP")) n += c.data.size();
        return n;
    }
    fonttest::DeviceFonts fonts_;
};

TEST_F(BattleTextDrawers, TextsAreTakenOnlyWhenTheyDiffer) {
    text_drawer_t t(Font(), 10, 20);
    EXPECT_EQ(t.center_x, 10.0f);
    EXPECT_EQ(t.fit_x, 0);
    EXPECT_EQ(t.fit_y, 3);
    // FLT_MAX stands for bounds that no draw has set yet.
    EXPECT_EQ(t.inside_left, FLT_MAX);
    EXPECT_TRUE(t.text.empty());
    // The counter is read rather than assumed to start at 0, so the checks below concern
    // differences alone.
    const int32_t start = t.change_counter;

    t.set_value(basic_string_t<char>());  // no string = the empty string
    EXPECT_EQ(t.change_counter, start);
    const basic_string_t<char> hp("HP");
    t.set_value(hp);
    EXPECT_EQ(t.change_counter, start + 1);
    EXPECT_EQ(t.text.buffer(), hp.buffer());  // shared, not copied
    // Two owners, hp and the drawer, confirm that taking a text adds a reference to its buffer.
    EXPECT_EQ(hp.use_count(), 2u);
    const basic_string_t<char> same("HP");  // the same characters in a new buffer
    // The comparison is by characters, not by buffer address: an equal text changes no counter and
    // the drawer keeps the buffer it already had.
    t.set_value(same);
    EXPECT_EQ(t.change_counter, start + 1);
    EXPECT_EQ(t.text.buffer(), hp.buffer());
    // Going back to the empty string is a real change, so it counts once and gives up the drawer's
    // reference, which leaves hp as sole owner.
    t.set_value(basic_string_t<char>());
    EXPECT_EQ(t.change_counter, start + 2);
    EXPECT_EQ(hp.use_count(), 1u);

    bordering_text_drawer_t b(Font());
    shadowing_text_drawer_t s(Font(), 1, 2);
    EXPECT_EQ(b.fit_y, 3);
    EXPECT_EQ(s.center_y, 2.0f);
    const float black[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.supplemental_color[i], black[i]);
        EXPECT_EQ(s.supplemental_color[i], black[i]);
    }
    b.set_value(hp);
    // Read after the first set_value, so that only a second, equal text could move it.
    const int32_t bn = b.change_counter;
    b.set_value(same);
    EXPECT_EQ(b.change_counter, bn);
    s.set_value(hp);
    const int32_t sn = s.change_counter;
    s.set_value(same);
    EXPECT_EQ(s.change_counter, sn);
}

TEST_F(BattleTextDrawers, FitCodesPlaceTheTextAroundItsPosition) {
    text_drawer_t t(Font(), 100, 50);
    t.set_value(basic_string_t<char>("ABC"));
    // The extent and the bounds come out of a draw, so one is needed before extent_width can be
    // read.
    DrawOnce(t);
    const float w = float(t.extent_width);
    const float l = t.line_height(), b = t.baseline();
    ASSERT_GT(w, 0);
    EXPECT_FLOAT_EQ(l, 0.85f * 20);
    // The defaults: centred, one line height above the position.
    EXPECT_FLOAT_EQ(t.inside_left, 100 - w / 2);
    // With size 20 the line height is 17, so the default vertical code 3 puts the top at 50 - 17 =
    // 33.
    EXPECT_FLOAT_EQ(t.inside_top, 50 - l);
    // Horizontally the codes -2, -1, 0, 1, 2 move the text left by 0, 1/4, 1/2, 3/4 and all of its
    // width. Vertically, with l = 17, code 0 raises the top by 10.2 to 39.8 and code -1 by 5.1 to
    // 44.9; code 1 lies halfway between the raises of codes 0 and 2, which is (0.6 * l + b) / 2.
    struct Case { int fx, fy; float left, top; } cases[] = {
        {2, 2, 100 - w, 50 - b},           // right edge at the position, baseline
        {-2, 0, 100, 50 - 0.6f * l},       // left edge at the position
        {1, 1, 100 - 0.75f * w, 50 - ((0.6f * l - b) * 0.5f + b)},
        {-1, -1, 100 - 0.25f * w, 50 - 0.3f * l},
        {7, 7, 100, 50},                    // other codes leave the position
    };
    for (const Case& c : cases) {
        t.set_fit(c.fx, c.fy);
        // set_fit is followed by a draw because the bounds checked below are those of the latest
        // draw.
        DrawOnce(t);
        EXPECT_FLOAT_EQ(t.inside_left, c.left) << c.fx;
        EXPECT_FLOAT_EQ(t.inside_top, c.top) << c.fy;
        EXPECT_FLOAT_EQ(t.inside_right - t.inside_left, w);
    }
}

TEST_F(BattleTextDrawers, BorderDrawsNinePassesAndShadowFour) {
    const basic_string_t<char> one("A");
    text_drawer_t plain(Font());
    plain.set_value(one);
    // One plain pass is measured instead of written as a number. The factors 9 and 4 hold because
    // all three drawers use the same text, face and size.
    const size_t pass = DrawnVertices(plain);
    ASSERT_GT(pass, 0u);
    bordering_text_drawer_t border(Font());
    border.set_value(one);
    EXPECT_EQ(DrawnVertices(border), 9 * pass);
    shadowing_text_drawer_t shadow(Font());
    shadow.set_value(one);
    EXPECT_EQ(DrawnVertices(shadow), 4 * pass);
    // Nothing at resolved alpha 0, and the bounds stay.
    const float left = shadow.inside_left;
    ronsel::drawer::attributes_t hidden;
    hidden.alpha = 0;
    // The centre moves before the hidden draw, so bounds recomputed at alpha 0 would show as a
    // different left edge.
    shadow.set_center(300, 300);
    EXPECT_EQ(DrawnVertices(shadow, hidden), 0u);
    EXPECT_EQ(shadow.inside_left, left);
}

TEST_F(BattleTextDrawers, AFontThatCannotBeMadeDrawsNothing) {
    text_drawer_t t(std::make_shared<font_t>(20, 9));  // no such face
    t.set_value(basic_string_t<char>("A"));
    EXPECT_EQ(DrawnVertices(t), 0u);
    // The failed font stops the draw before any bounds are set, so the initial mark remains.
    EXPECT_EQ(t.inside_left, FLT_MAX);
}

// ---- numbers ----------------------------------------------------------------------

class BattleNumbers : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        // The ids matter: digit d of a base is record base + d, giving 180 to 189 and 200 to 209.
        // Base 400, used below, has no records at all.
        std::vector<ronsel::bt_image_t> rows;
        // Positive digits 16 x 24 at the top-left origin, advance 14; the
        // negative ones 12 x 16 centred.
        for (int d = 0; d < 10; ++d) rows.push_back(ImageRecord(180 + d, 16, 24, 0, 0, 14));
        for (int d = 0; d < 10; ++d) rows.push_back(ImageRecord(200 + d, 12, 16));
        rows.push_back(ImageRecord(190, 10, 24, 0, 0));  // + suffix
        rows.push_back(ImageRecord(191, 20, 24, 0, 0));  // + prefix
        rows.push_back(ImageRecord(210, 8, 16));         // - suffix; no - prefix 212
        WriteImages(rows);
    }
    static std::vector<int32_t> Ids(const image_number_drawer_t& n) {
        std::vector<int32_t> ids;
        // A glyph whose drawer has no cell is listed as -1, so it would show up in a comparison
        // instead of being skipped.
        for (const auto& g : n.glyphs()) ids.push_back(g.drawer->cell() ? g.drawer->cell()->id : -1);
        return ids;
    }
};

TEST_F(BattleNumbers, DigitsAreRecordsOfTheBase) {
    image_number_drawer_t n(180, 100, 50);
    EXPECT_EQ(n.first_base, 180);
    // With one base given, it serves for the first digit and the following ones alike.
    EXPECT_EQ(n.next_base, 180);
    EXPECT_EQ(n.fit_x, 0);
    EXPECT_EQ(n.fit_y, 3);
    EXPECT_EQ(n.round, 2);
    EXPECT_EQ(n.inside_left, FLT_MAX);
    // 1205 splits into 1, 2, 0, 5, which gives 181, 182, 180, 185; the inner zero keeps its place.
    n.set_value(1205);
    DrawOnce(n);
    EXPECT_EQ(Ids(n), (std::vector<int32_t>{181, 182, 180, 185}));
    // Zero still yields one digit, record 180, not an empty row.
    n.set_value(0);
    DrawOnce(n);
    EXPECT_EQ(Ids(n), (std::vector<int32_t>{180}));
    // Prefix and suffix around the digits; one without a record is left out.
    n.set_value(7).set_prefix(191).set_suffix(190);
    DrawOnce(n);
    EXPECT_EQ(Ids(n), (std::vector<int32_t>{191, 187, 190}));
    image_number_drawer_t missing(200);
    missing.set_value(12).set_prefix(212).set_suffix(210);
    DrawOnce(missing);
    EXPECT_EQ(Ids(missing), (std::vector<int32_t>{201, 202, 210}));
    // Without any digit record the row stays empty: its width is 0 and the bounds are left unset.
    image_number_drawer_t no_digits(400);
    no_digits.set_value(12);
    DrawOnce(no_digits);
    EXPECT_TRUE(no_digits.glyphs().empty());
    EXPECT_EQ(no_digits.row_width(), 0.0f);
    EXPECT_EQ(no_digits.inside_left, FLT_MAX);
}

TEST_F(BattleNumbers, RowWidthAndFitCodes) {
    image_number_drawer_t n(180, 100, 50);
    n.set_value(1205);
    // Four digits of advance 14 from origin 0: W = 56 (rebuilt before the first draw).
    EXPECT_FLOAT_EQ(n.row_width(), 56.0f);
    // Asking for the width has already built the glyphs, although nothing has been drawn.
    EXPECT_TRUE(n.glyphs().size() == 4u);
    // First digit's centre x = 100 + shift; y = 50 + vertical shift (H = 24).
    struct Case { int fx, fy; float x, y; } cases[] = {
        {0, 3, 100 - 28, 50},   // defaults: centred, pictures at their own origins (top 0)
        {2, 2, 100 - 56, 50 - 24},
        {-2, -2, 100, 50},
        {1, 1, 100 - 42, 50 - 18},
        {-1, -1, 100 - 14, 50 - 6},
        {0, 0, 100 - 28, 50 - 12},
        {9, 9, 100 - 28, 50},
    };
    for (const Case& c : cases) {
        n.set_fit(c.fx, c.fy);
        DrawOnce(n);
        ASSERT_EQ(n.glyphs().size(), 4u);
        EXPECT_FLOAT_EQ(n.glyphs()[0].drawer->center_x, c.x) << c.fx;
        // The fourth digit lies three advances after the first, 3 * 14 = 42.
        EXPECT_FLOAT_EQ(n.glyphs()[3].drawer->center_x, c.x + 42) << c.fx;
        EXPECT_FLOAT_EQ(n.glyphs()[0].drawer->center_y, c.y) << c.fy;
    }
    // The bounds cover the drawn pictures (snapped, half a pixel up and left).
    n.set_fit(-2, -2);
    DrawOnce(n);
    EXPECT_FLOAT_EQ(n.inside_left, 99.5f);
    // The right edge uses the last picture's width 16, not its advance 14: 100 + 42 + 16 - 0.5 =
    // 157.5.
    EXPECT_FLOAT_EQ(n.inside_right, 100 + 42 + 16 - 0.5f);
    EXPECT_FLOAT_EQ(n.inside_top, 49.5f);
    EXPECT_FLOAT_EQ(n.inside_bottom, 73.5f);
}

TEST_F(BattleNumbers, ValueChangesCountOnlyWhenTheyDiffer) {
    image_number_drawer_t n(180);
    n.set_value(35);
    const uint32_t c = n.change_count();
    // Prefix and suffix are already 0, so setting them to 0 again counts as no change, just like
    // the repeated 35.
    n.set_value(35).set_prefix(0).set_suffix(0);
    EXPECT_EQ(n.change_count(), c);
    n.set_value(36);
    EXPECT_EQ(n.change_count(), c + 1);
    n.set_prefix(191);
    EXPECT_EQ(n.change_count(), c + 2);
}

TEST_F(BattleNumbers, SignedValueDisplays) {
    ronsel::drawer::container_t container;
    auto count = [&] {
        int k = 0;
        container.main_tree.for_each([&](ronsel::drawer::node_t&) { ++k; });
        return k;
    };
    // The sign picks the set of pictures, and the drawer holds the magnitude alone. INT_MIN is why
    // that is unsigned: 2147483648 does not fit in int32_t.
    struct Case { int32_t value; int32_t base, prefix, suffix; uint32_t shown; } cases[] = {
        {-35, 200, 212, 210, 35},
        {35, 180, 191, 190, 35},
        {INT_MIN, 200, 212, 210, 2147483648u},
        {INT_MAX, 180, 191, 190, 2147483647u},
    };
    // These references keep the displays alive; without them each node would be gone at the end of
    // its loop pass and the count below would not reach 4.
    std::vector<std::shared_ptr<ronsel::drawer::node_t>> held;
    for (const Case& c : cases) {
        auto node = make_signed_number(container, c.value);
        auto* n = dynamic_cast<image_number_drawer_t*>(node.get());
        ASSERT_NE(n, nullptr) << c.value;
        EXPECT_EQ(n->first_base, c.base);
        EXPECT_EQ(n->next_base, c.base);
        EXPECT_EQ(n->prefix_id, c.prefix);
        EXPECT_EQ(n->suffix_id, c.suffix);
        EXPECT_EQ(n->value, c.shown);
        held.push_back(node);
    }
    EXPECT_EQ(count(), 4);
    // Zero gives a valid node, but a group in place of a number drawer, so callers need no null
    // check for it.
    auto zero = make_signed_number(container, 0);
    ASSERT_TRUE(zero);
    EXPECT_NE(dynamic_cast<ronsel::drawer::group_t*>(zero.get()), nullptr);
    EXPECT_EQ(count(), 4);  // not added
    // The container holds its entries weakly.
    held.clear();
    EXPECT_EQ(count(), 0);
}

}  // namespace
