/*
 * Turns a skill's first flag word and the two field rectangles into lists of grid cells. The
 * constructors read the flags once and keep the outcome as offsets, marks and rectangles, so later
 * queries need neither the skill nor the battle. effectable_t::cells then places the kept area
 * around an aim and filters it, while selectable_t::expand lists the cells of the region. Both
 * classes copy the rectangles they are given, so an object made earlier keeps its old field when a
 * new battle stores other areas.
 */
#include "battle/system/calc/target_area.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/system/battle_system.h"

namespace ronsel {

namespace {

constexpr uint32_t kKeepSide = 0x400;
constexpr uint32_t kColumn = 0x800;
constexpr uint32_t kWholeSide = 0x2000;
constexpr uint32_t kOwnSide = 0x100;
constexpr uint32_t kOtherSide = 0x200;
constexpr uint32_t kLineY = 0x10000;
constexpr uint32_t kLineX = 0x20000;
constexpr uint32_t kCross = 0x40000;
constexpr uint32_t kSquare = 0x80000;
constexpr uint32_t kSquareHalf = 0x100000;
constexpr uint32_t kSquarePlus = 0x200000;
// Has two uses: it turns on the filter in effectable_t::cells, and in area_offsets it makes both
// line shapes reach r cells to each side of the aim.
constexpr uint32_t kClip = 0x400000;
constexpr uint32_t kOwnCell = 0x2000000;

uint32_t first_flags(const skill_t& skill) { return skill.record ? skill.record->flags : 0; }

// The side a skill's area belongs to: the user's, swapped with swap_side.
int32_t skill_side(const skill_t& skill, int32_t user_side) {
    // 3 - side exchanges 1 and 2; any other side value passes through unchanged.
    if (skill.swap_side && (user_side == 1 || user_side == 2)) return 3 - user_side;
    return user_side;
}

// The most columns (and rows) a side's field has.
constexpr float kMostCells = 256.0f;

const field_rect_t* rect_of(const field_rects_t& field, int32_t side) {
    return side == 1 || side == 2 ? &field[size_t(side - 1)] : nullptr;
}

int32_t grid_count(float value) {
    // NaN and infinity must be caught before the cast, because converting them to an integer is
    // undefined. A count of 12.7 gives 12, 0.5 gives 1 and 300 gives 256.
    if (!std::isfinite(value) || value < 1.0f) return 1;
    return value > kMostCells ? int32_t(kMostCells) : int32_t(value);  // grids are small; a bad file stays bounded
}

// A side's area as its field rectangle: at most kMostCells columns and rows
// from its first ones, however far a group file spreads its units (an area
// that holds no unit yet stays empty).
field_rect_t bounded_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The sum is done in 64 bits so that a first column near the int32 limit can't overflow. With
    // x0 = 10 and x1 = 400 the last column becomes 10 + 255 = 265.
    constexpr int64_t kMost = int64_t(kMostCells) - 1;
    return {x0, y0, int32_t(std::min<int64_t>(x1, int64_t(x0) + kMost)),
            int32_t(std::min<int64_t>(y1, int64_t(y0) + kMost))};
}

}  // namespace

field_rects_t battle_field_rects() {
    field_rects_t rects{};
    if (battle::battle_area_bounds_stored()) {
        const battle::battle_area_bounds_t& b = battle::battle_area_bounds();
        for (int32_t side = 1; side <= 2; ++side) {
            // The bounds are stored flat, four values per side in the order x0, y0, x1, y1, so
            // side 2 starts at index 4.
            const size_t at = size_t(side - 1) * 4;
            rects[size_t(side - 1)] = bounded_rect(b[at], b[at + 1], b[at + 2], b[at + 3]);
        }
        return rects;
    }
    // No battle stored its areas: the whole grid of each side.
    for (int32_t side = 1; side <= 2; ++side) {
        const battle::grid_layout_t g = battle::grid_layout(side);
        // Rectangles are inclusive, hence the - 1: eight columns become 0 to 7.
        rects[size_t(side - 1)] = {0, 0, grid_count(g.columns) - 1, grid_count(g.rows) - 1};
    }
    return rects;
}

void normalize_cells(std::vector<grid_t>& cells) {
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
}

// The shape flags are tested in a fixed order and the first one set wins, so a word with both a
// square and a line bit gives the square. With no shape flag the area is a diamond.
std::vector<effectable_t::offset_t> area_offsets(uint32_t flags, int32_t h) {
    using offset_t = effectable_t::offset_t;
    const int32_t r = int32_t(flags & 0xFF);
    std::vector<offset_t> out;
    auto square = [&](int32_t lo, int32_t hi) {
        for (int32_t dy = lo; dy <= hi; ++dy)
            for (int32_t dx = lo; dx <= hi; ++dx) out.push_back({dx, dy});
    };
    if (r > 0) {
        if (flags & kSquare) {
            square(-r, r);
        } else if (flags & kSquareHalf) {
            // One cell shorter on the negative side, so the width is even: r = 2 covers -1 to 2, a
            // block of 4 by 4.
            square(-r + 1, r);
        } else if (flags & kSquarePlus) {
            // The block stays 3 by 3 whatever the range; r only moves the two single cells. With r
            // = 1 they touch the block at dy -2 and 2, with r = 3 they stand apart at -4 and 4.
            square(-1, 1);
            out.push_back({0, -r - 1});
            out.push_back({0, r + 1});
        } else if (flags & kCross) {
            for (int32_t dy = -r; dy <= r; ++dy) out.push_back({0, dy});
            for (int32_t dx = -r; dx <= r; ++dx)
                if (dx != 0) out.push_back({dx, 0});
        } else if (flags & kLineX) {
            for (int32_t dx = (flags & kClip) ? -r : 0; dx <= r; ++dx) out.push_back({dx, 0});
        } else if (flags & kLineY) {
            if (flags & kClip) {
                for (int32_t dy = -r; dy <= r; ++dy) out.push_back({0, dy});
            } else {
                // Without kClip the line has exactly r cells, and an even count puts the extra
                // cell on the positive side: r = 3 gives -1 to 1, r = 4 gives -1 to 2.
                const int32_t first = 1 - (r + 1) / 2;
                for (int32_t k = 0; k < r; ++k) out.push_back({0, first + k});
            }
        } else {
            // h cuts the tips off the diamond: r = 3 with h = 1 leaves the full 3 by 3 block, and
            // h = 0 leaves the aim alone.
            for (int32_t dy = -r; dy <= r; ++dy)
                for (int32_t dx = -r; dx <= r; ++dx)
                    if (std::abs(dx) + std::abs(dy) <= r && std::abs(dx) <= h && std::abs(dy) <= h)
                        out.push_back({dx, dy});
        }
    }
    // Range 0 skips every shape, so the skill covers just the aimed cell.
    if (out.empty()) out.push_back({0, 0});
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

effectable_t::effectable_t(const skill_t& skill, int32_t user_side, const grid_t& user_cell,
                           const field_rects_t& rects)
    : field(rects) {
    const uint32_t flags = first_flags(skill);
    const int32_t side = skill_side(skill, user_side);
    // A whole-side area gets no offsets, so the aim adds no cell of its own. Own and other side
    // are counted from the skill's side, after a possible swap.
    if (flags & kWholeSide) {
        const int32_t other = side == 1 ? 2 : 1;
        if (flags & kOwnSide) (side == 1 ? whole_side1 : whole_side2) = true;
        if (flags & kOtherSide) (other == 1 ? whole_side1 : whole_side2) = true;
    } else {
        const field_rect_t* rect = rect_of(field, side);
        // Half the rows, rounded down: rows 0 to 4 give h = 2.
        const int32_t h = rect ? (rect->y1 - rect->y0 + 1) / 2 : 0;
        offsets = area_offsets(flags, h);
    }
    clip = (flags & kClip) != 0;
    forward = (flags & kColumn) && !(flags & kKeepSide);
    if (flags & kOwnCell) excluded = user_cell;
}

effectable_t::effectable_t(std::vector<grid_t> cells) {
    normalize_cells(cells);
    fixed = std::move(cells);
}

std::vector<grid_t> effectable_t::cells(const grid_t& aim) const {
    if (fixed) return *fixed;
    std::vector<grid_t> out;
    out.reserve(offsets.size());
    // Offset cells take their side from the aim, not from the side the constructor worked out.
    for (const offset_t& o : offsets) out.push_back({aim.x + o.dx, aim.y + o.dy, aim.z});
    for (int32_t side = 1; side <= 2; ++side) {
        if (!(side == 1 ? whole_side1 : whole_side2)) continue;
        const field_rect_t& r = field[size_t(side - 1)];
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x) out.push_back({x, y, side});
    }
    normalize_cells(out);
    // The comparison includes z, so the cell with the same x and y on the other side stays.
    if (excluded) std::erase(out, *excluded);
    if (clip) {
        std::erase_if(out, [&](const grid_t& c) {
            const field_rect_t* r = rect_of(field, c.z);
            if (!r) return true;
            // Forward areas have no column limit at the far end: with aim.x = 3 a cell at x = 9
            // stays even if the field ends at 5, while columns before 3 go. Rows are still held to
            // the field.
            if (forward) return c.x < aim.x || c.y < r->y0 || c.y > r->y1;
            return !r->contains(c.x, c.y);
        });
    }
    return out;
}

selectable_t::selectable_t(const skill_t& skill, const grid_t& user_cell, const std::array<int32_t, 2>& fronts,
                           const field_rects_t& field) {
    const uint32_t flags = first_flags(skill);
    side_code = target_side(skill, user_cell.z);
    own_cell_flag = (flags & kOwnCell) != 0;
    // The region shrinks to the user's own x and y on the target side. With side code 3 neither
    // rectangle is set, so expand returns an empty list.
    if (flags & kKeepSide) {
        if (side_code == 1 || side_code == 2)
            rects[size_t(side_code - 1)] = field_rect_t{user_cell.x, user_cell.y, user_cell.x, user_cell.y};
        full = true;
        return;
    }
    const bool narrow = (flags & kColumn) && !(flags & kWholeSide);
    for (int32_t side = 1; side <= 2; ++side) {
        if (side_code != side && side_code != 3) continue;
        field_rect_t r = field[size_t(side - 1)];
        // Narrows the region to the front column of that side but keeps all its rows.
        if (narrow) r.x0 = r.x1 = fronts[size_t(side - 1)];
        rects[size_t(side - 1)] = r;
    }
    full = !narrow;
}

selectable_t::selectable_t(int32_t code, const field_rects_t& field) : full(true), side_code(code) {
    for (int32_t side = 1; side <= 2; ++side)
        if (code == side || code == 3) rects[size_t(side - 1)] = field[size_t(side - 1)];
}

std::vector<grid_t> selectable_t::expand(const std::optional<grid_t>& given) const {
    std::vector<grid_t> out;
    for (int32_t side = 1; side <= 2; ++side) {
        const std::optional<field_rect_t>& r = rects[size_t(side - 1)];
        if (!r) continue;
        for (int32_t y = r->y0; y <= r->y1; ++y)
            for (int32_t x = r->x0; x <= r->x1; ++x) out.push_back({x, y, side});
    }
    // The flag alone removes nothing; the caller must also pass the cell to leave out.
    if (own_cell_flag && given) std::erase(out, *given);
    return out;
}

}  // namespace ronsel
