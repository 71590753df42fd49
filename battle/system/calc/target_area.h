// Where a skill may aim and what an aimed skill covers. The selectable region
// is a pair of inclusive rectangles, one per side; the area is a list of cell
// offsets around the aim, optionally widened to a whole side and narrowed by
// the excluded cell and clipping. Both come from the first flag word of the
// skill's btSkill record (its low byte is the range) and the field's cell
// rectangles.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "battle/system/grid.h"
#include "battle/data/master_tables.h"

namespace ronsel {

// One cell of the battle grid; z is the side (0: no cell). Cells are ordered
// by z, then y, then x.
struct grid_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    bool valid() const noexcept { return z != 0; }
    friend bool operator==(const grid_t&, const grid_t&) = default;
    friend auto operator<=>(const grid_t& a, const grid_t& b) {
        if (auto c = a.z <=> b.z; c != 0) return c;
        if (auto c = a.y <=> b.y; c != 0) return c;
        return a.x <=> b.x;
    }
};

inline grid_t to_grid(const battle::grid_position_t& p) { return {p.x, p.y, p.side}; }
inline battle::grid_position_t to_position(const grid_t& g) { return {g.x, g.y, g.z}; }

// The inclusive cell rectangle of one side's field.
struct field_rect_t {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(int32_t x, int32_t y) const noexcept { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    friend bool operator==(const field_rect_t&, const field_rect_t&) = default;
};

// The field rectangles of sides 1 and 2 (index 0 and 1).
using field_rects_t = std::array<field_rect_t, 2>;

// The battle's rectangles: the player and enemy areas of the battle loaded
// last (battle_system.h, the cells its units cover on each side's grid), at
// most 256 cells wide and high; before any battle stored its areas, the
// columns and rows of each side's grid from 0.
field_rects_t battle_field_rects();

// Sorts and removes duplicates.
void normalize_cells(std::vector<grid_t>& cells);

// What an aimed skill covers.
class effectable_t {
public:
    struct offset_t {
        int32_t dx = 0, dy = 0;
        friend bool operator==(const offset_t&, const offset_t&) = default;
        friend auto operator<=>(const offset_t& a, const offset_t& b) {
            if (auto c = a.dy <=> b.dy; c != 0) return c;
            return a.dx <=> b.dx;
        }
    };

    // The area of a skill for a user on its side and cell.
    effectable_t(const skill_t& skill, int32_t user_side, const grid_t& user_cell, const field_rects_t& field);
    // An area that is a fixed list of cells (taken over; the aim is ignored).
    explicit effectable_t(std::vector<grid_t> cells);

    // The cells of the area aimed at a cell: sorted and unique.
    std::vector<grid_t> cells(const grid_t& aim) const;

    std::vector<offset_t> offsets;  // sorted and unique
    bool whole_side1 = false;
    bool whole_side2 = false;
    bool clip = false;
    bool forward = false;
    std::optional<grid_t> excluded;
    field_rects_t field{};
    std::optional<std::vector<grid_t>> fixed;
};

// The offsets of an area shape: flags the first flag word, h the half height
// of the skill's side's field (for the diamond). Never empty.
std::vector<effectable_t::offset_t> area_offsets(uint32_t flags, int32_t h);

// Where a skill may aim.
class selectable_t {
public:
    selectable_t() = default;
    // The region of a skill for a user on its cell; fronts gives, per side,
    // the smallest column among that side's live units (0 when none).
    selectable_t(const skill_t& skill, const grid_t& user_cell, const std::array<int32_t, 2>& fronts,
                 const field_rects_t& field);
    // The fixed region of side code 1, 2 or 3 (both): whole rectangles.
    selectable_t(int32_t side_code, const field_rects_t& field);

    // Every cell of the side-1 rectangle, then of the side-2 one, rows
    // ascending and cells in a row ascending; with the own-cell flag the
    // given cell is left out.
    std::vector<grid_t> expand(const std::optional<grid_t>& given = std::nullopt) const;

    std::array<std::optional<field_rect_t>, 2> rects;
    bool full = false;
    bool own_cell_flag = false;  // bit 0x2000000 of the first flag word
    int32_t side_code = 0;
};

}  // namespace ronsel
