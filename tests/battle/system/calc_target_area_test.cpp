// Target areas: the offsets of each shape, aimed cells with whole sides,
// exclusion and clipping, and the selectable regions with their narrowing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "battle/system/calc/target_area.h"

namespace {

using namespace ronsel;
using offset_t = effectable_t::offset_t;

// Both sides: 3 columns (x 0..2) and 5 rows (y 0..4).
const field_rects_t kField{field_rect_t{0, 0, 2, 4}, field_rect_t{0, 0, 2, 4}};

// info.record points into the same object, so a copy would still refer to the original's record;
// the tests keep each SkillOf as a named local while its area is in use.
struct SkillOf {
    explicit SkillOf(uint32_t flags, bool swap = false) {
        record.flags = flags;
        info.record = &record;
        info.swap_side = swap;
    }
    bt_skill_t record{};
    ronsel::skill_t info;
};

TEST(AreaOffsets, ShapesGiveTheirOffsetCounts) {
    // flags joins a shape bit with a range in the low bits; h is the second argument. The diamond
    // of range 2 has 13 cells, and h = 1 holds x and y to -1..1, which cuts its four tips and
    // leaves 9.
    struct row_t {
        uint32_t flags;
        int32_t h;
        size_t count;
    };
    const row_t rows[] = {
        {0x80000 | 1, 2, 9},      // square -1..1
        {0x100000 | 1, 2, 4},     // square 0..1
        {0x200000 | 1, 2, 11},    // square of 1 and two more along y
        {0x200000 | 2, 2, 11},
        {0x40000 | 1, 2, 5},      // cross
        {0x40000 | 2, 2, 9},
        {0x20000 | 2, 2, 3},      // line along x, forward only
        {0x20000 | 0x400000 | 2, 2, 5},
        {0x10000 | 0x400000 | 1, 2, 3},
        {0x10000 | 3, 2, 3},      // r cells along y
        {2, 2, 13},               // diamond
        {2, 1, 9},                // diamond limited to |d| <= 1
        {0x80000, 2, 1},          // range 0
        {3, 0, 1},                // the diamond limited to nothing keeps {0, 0}
    };
    for (const row_t& r : rows) EXPECT_EQ(area_offsets(r.flags, r.h).size(), r.count) << std::hex << r.flags;

    EXPECT_EQ(area_offsets(0x100000 | 1, 2), (std::vector<offset_t>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(area_offsets(0x80000, 2), (std::vector<offset_t>{{0, 0}}));
    EXPECT_EQ(area_offsets(0x10000 | 3, 2), (std::vector<offset_t>{{0, -1}, {0, 0}, {0, 1}}));
    // An even length has no middle cell, so the spare one goes to the positive side: 3 gives y
    // -1..1, 2 gives y 0..1.
    EXPECT_EQ(area_offsets(0x10000 | 2, 2), (std::vector<offset_t>{{0, 0}, {0, 1}}));
    // Range 2 still gives 11 cells, but the two extra ones stand at y -3 and 3, apart from the
    // square.
    const std::vector<offset_t> plus = area_offsets(0x200000 | 2, 2);
    EXPECT_NE(std::find(plus.begin(), plus.end(), offset_t{0, -3}), plus.end());
    EXPECT_NE(std::find(plus.begin(), plus.end(), offset_t{0, 3}), plus.end());
}

TEST(AreaCells, AnAreaAtTheEdgeKeepsOutsideCellsUnlessClipped) {
    SkillOf open(0x80000 | 1);
    effectable_t area(open.info, 1, {0, 0, 1}, kField);
    EXPECT_EQ(area.cells({0, 0, 2}).size(), 9u);  // four of them outside the field

    // On this square, 0x400000 clips to the field: about (0, 0) it spans -1..1 both ways, and only
    // x 0..1 with y 0..1 survives.
    SkillOf clipped(0x80000 | 0x400000 | 1);
    effectable_t clip(clipped.info, 1, {0, 0, 1}, kField);
    EXPECT_EQ(clip.cells({0, 0, 2}), (std::vector<grid_t>{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}}));
}

TEST(AreaCells, ForwardClippingKeepsCellsAtOrBeyondTheAim) {
    // With 0x800 the aim becomes the lower limit of x: the square spans x 1..3 and y 3..5, and
    // column 1 goes although it lies inside the field.
    SkillOf forward(0x80000 | 0x400000 | 0x800 | 1);
    effectable_t area(forward.info, 1, {0, 0, 1}, kField);
    EXPECT_TRUE(area.forward);
    // Aim (2, 4): columns 2 and 3 stay (3 lies beyond the field), row 5 goes.
    EXPECT_EQ(area.cells({2, 4, 2}), (std::vector<grid_t>{{2, 3, 2}, {3, 3, 2}, {2, 4, 2}, {3, 4, 2}}));

    SkillOf kept(0x80000 | 0x400000 | 0x800 | 0x400 | 1);  // 0x400 turns forward off
    EXPECT_FALSE(effectable_t(kept.info, 1, {0, 0, 1}, kField).forward);
}

TEST(AreaCells, AWholeSideListsEveryCellOnceAndTheOwnCellCanBeLeftOut) {
    // 0x2000 asks for whole sides, so no offsets are built; 0x100 picks the user's own side and
    // 0x2000000 leaves out the user's cell.
    SkillOf whole(0x2000 | 0x100 | 0x2000000);
    effectable_t area(whole.info, 1, {1, 2, 1}, kField);
    EXPECT_TRUE(area.offsets.empty());
    EXPECT_TRUE(area.whole_side1);
    EXPECT_FALSE(area.whole_side2);
    const std::vector<grid_t> cells = area.cells({1, 2, 1});
    EXPECT_EQ(cells.size(), 14u);  // 15 cells without the user's own
    EXPECT_EQ(std::find(cells.begin(), cells.end(), grid_t{1, 2, 1}), cells.end());
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));

    SkillOf both(0x2000 | 0x100 | 0x200, true);  // swapped: the skill's side is 2
    effectable_t swapped(both.info, 1, {0, 0, 1}, kField);
    EXPECT_TRUE(swapped.whole_side1 && swapped.whole_side2);
    EXPECT_EQ(swapped.cells({0, 0, 2}).size(), 30u);

    // 0x200 means the side opposite the user, not side 2: a user on side 2 gets side 1.
    SkillOf other(0x2000 | 0x200);
    effectable_t enemy(other.info, 2, {0, 0, 2}, kField);
    EXPECT_TRUE(enemy.whole_side1);
    EXPECT_FALSE(enemy.whole_side2);
}

TEST(AreaCells, AFixedListIsTheAreaWhereverItIsAimed) {
    // The list comes back sorted and without the repeated {1, 1, 2}; an aim on the other side
    // changes nothing.
    effectable_t fixed(std::vector<grid_t>{{1, 1, 2}, {0, 1, 2}, {1, 1, 2}});
    EXPECT_EQ(fixed.cells({0, 0, 1}), (std::vector<grid_t>{{0, 1, 2}, {1, 1, 2}}));
}

TEST(GridCells, OrderAndValidity) {
    // Side is compared first, then y, then x; the sorted cell lists in these tests follow this
    // order.
    EXPECT_LT((grid_t{5, 5, 1}), (grid_t{0, 0, 2}));
    EXPECT_LT((grid_t{5, 0, 1}), (grid_t{0, 1, 1}));
    EXPECT_FALSE((grid_t{3, 4, 0}).valid());
}

TEST(Selectable, RegionsByFlagsAndSides) {
    const std::array<int32_t, 2> fronts{1, 2};
    SkillOf self(0x400);  // the user's cell alone
    selectable_t one(self.info, {1, 3, 1}, fronts, kField);
    EXPECT_TRUE(one.full);
    EXPECT_EQ(one.side_code, 1);
    EXPECT_EQ(one.expand(), (std::vector<grid_t>{{1, 3, 1}}));

    // fronts and rects are indexed by side - 1, so side 2 has front column 2 and its region
    // shrinks to x 2..2 over all five rows.
    SkillOf column(0x800);  // the enemy side narrowed to its front column
    selectable_t narrow(column.info, {0, 0, 1}, fronts, kField);
    EXPECT_FALSE(narrow.full);
    EXPECT_FALSE(narrow.rects[0]);
    ASSERT_TRUE(narrow.rects[1]);
    EXPECT_EQ(*narrow.rects[1], (field_rect_t{2, 0, 2, 4}));

    SkillOf wide(0x800 | 0x2000);
    EXPECT_TRUE(selectable_t(wide.info, {0, 0, 1}, fronts, kField).full);

    SkillOf both(0x100 | 0x200 | 0x2000000);
    selectable_t all(both.info, {0, 0, 1}, fronts, kField);
    // side_code is a bit set, 1 for side 1 and 2 for side 2, so both give 3.
    EXPECT_EQ(all.side_code, 3);
    // The user's cell is left out only when expand is given it: 30 - 1 = 29, and the list then
    // starts at {1, 0, 1}.
    const std::vector<grid_t> cells = all.expand(grid_t{0, 0, 1});
    EXPECT_EQ(cells.size(), 29u);
    EXPECT_EQ(cells.front(), (grid_t{1, 0, 1}));
    EXPECT_EQ(cells.back(), (grid_t{2, 4, 2}));
    EXPECT_EQ(all.expand().size(), 30u);

    selectable_t fixed(2, kField);
    EXPECT_TRUE(fixed.full);
    EXPECT_FALSE(fixed.rects[0]);
    EXPECT_EQ(fixed.expand().size(), 15u);
}

}  // namespace
