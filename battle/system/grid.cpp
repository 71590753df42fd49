#include "battle/system/grid.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <cstring>

#include "battle/data/battle_ids.h"
#include "battle/data/bt_config.h"
#include "battle/data/bt_log.h"

namespace ronsel::battle {

namespace {

// The six values by their bit patterns (NaN compares equal to itself).
using six_t = std::array<uint32_t, 6>;

// The last bad set of values reported per side, so a broken configuration
// gives one error line and not one per cell.
std::map<int32_t, six_t>& reported() {
    static std::map<int32_t, six_t> bad;
    return bad;
}

// Fewer than two cells along an axis whose ends differ: the step between
// cells is undefined. Non-finite values are refused the same way.
bool axis_broken(float count, float first, float last) {
    if (!std::isfinite(first) || !std::isfinite(last)) return true;
    if (first == last) return false;
    return !(count >= 2.0f) || !std::isfinite(count);
}

// Position of cell i along an axis of n cells from a to b.
float axis_at(float i, float n, float a, float b) {
    if (a == b) return a;
    return i / (n - 1.0f) * (b - a) + a;
}

}  // namespace

int32_t grid_config_base(int32_t side) { return side == 1 ? 7 : 13; }

grid_layout_t grid_layout(int32_t side) {
    const int32_t b = grid_config_base(side);
    grid_layout_t g;
    g.columns = bt_config_float(b, 1.0f);
    g.rows = bt_config_float(b + 1, 1.0f);
    g.x0 = bt_config_float(b + 2, 0.0f);
    g.z0 = bt_config_float(b + 3, 0.0f);
    g.x1 = bt_config_float(b + 4, 0.0f);
    g.z1 = bt_config_float(b + 5, 0.0f);
    const bool bad_x = axis_broken(g.columns, g.x0, g.x1);
    const bool bad_z = axis_broken(g.rows, g.z0, g.z1);
    if (!bad_x && !bad_z) return g;

    const float raw[6] = {g.columns, g.rows, g.x0, g.z0, g.x1, g.z1};
    six_t values;
    std::memcpy(values.data(), raw, sizeof raw);
    const int32_t key = side == 1 ? 1 : 2;
    auto it = reported().find(key);
    if (it == reported().end() || it->second != values) {
        reported()[key] = values;
        log_error_line(btlog::kConfig, __LINE__,
                       "grid of side " + side_text(side) + " (ids " + std::to_string(b) + " to " +
                           std::to_string(b + 5) + "): an axis with two ends needs two cells at least; " +
                           "its cells are put on the first end");
    }
    if (!std::isfinite(g.x0)) g.x0 = 0.0f;
    if (!std::isfinite(g.z0)) g.z0 = 0.0f;
    if (bad_x) g.x1 = g.x0;
    if (bad_z) g.z1 = g.z0;
    return g;
}

grid_rect_t grid_rect(const grid_position_t& p) {
    const grid_layout_t g = grid_layout(p.side);
    const float x_0 = axis_at(0.0f, g.columns, g.x0, g.x1);
    const float x_1 = axis_at(1.0f, g.columns, g.x0, g.x1);
    const float z_0 = axis_at(0.0f, g.rows, g.z0, g.z1);
    const float z_1 = axis_at(1.0f, g.rows, g.z0, g.z1);
    grid_rect_t r;
    r.width = std::fabs(x_1 - x_0) + FLT_EPSILON;
    r.depth = std::fabs(z_1 - z_0) + FLT_EPSILON;
    r.x = axis_at(float(p.x), g.columns, g.x0, g.x1);
    r.y = 0.0f;
    r.z = axis_at(float(p.y), g.rows, g.z0, g.z1);
    return r;
}

grid_box_t grid_cell_box(const grid_position_t& p) {
    const grid_rect_t r = grid_rect(p);
    const float hw = r.width / 2.0f, hd = r.depth / 2.0f;
    return grid_box_t{{r.x - hw, 0.0f, r.z - hd}, {r.x + hw, 0.0f, r.z + hd}};
}

std::string& grid_position_text(std::string& out, const grid_position_t& p) {
    out += "(";
    side_text(out, p.side);
    out += "," + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return out;
}

std::string grid_position_text(const grid_position_t& p) {
    std::string s;
    return grid_position_text(s, p);
}

}  // namespace ronsel::battle
