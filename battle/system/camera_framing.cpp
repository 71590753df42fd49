/*
 * Works out where the battle camera should look and how long each part of the move takes, and
 * stores both on the current field container. Whole sides go through frame_sides and place_camera,
 * which calculate from the columns of the battle areas. Units, cells and points are instead
 * collected in a camera_framer_t, whose finish must come after the last point, since only then are
 * goal and times written. The camera_framing_t methods at the end lead into these functions and do
 * nothing when the core is not a battle.
 */
#include "battle/system/camera_framing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <tuple>

#include "battle/system/battle_system.h"
#include "battle/system/grid.h"
#include "contracts/contract.h"
#include "rlib/field_container.h"

namespace ronsel::battle {

namespace {

constexpr float kLeastDistance = 55.0f;
constexpr float kAngleShift = 0.03490658f;  // 2 degrees
constexpr float kLeastHeight = 3.0f;
constexpr double kDefaultTime = 7.5;

// NaN stands for "no time given"; every other value, zero included, is used as it is.
double time_or_default(double time) { return std::isnan(time) ? kDefaultTime : time; }

// Linear in the width: 16 gives 40 and 36 gives 68.
float width_term(float width) { return (width - 16.0f) / 20.0f * 28.0f + 40.0f; }

// Used after 64-bit arithmetic on columns and rows, so an extreme area or margin ends at the int32
// limit and doesn't wrap.
int32_t clamp_to_int32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void widen(float& lower, float& upper, float v) {
    lower = std::min(lower, v);
    upper = std::max(upper, v);
}

// The head point: the position raised by the body's height above its anchor.
win::D3DXVECTOR3 head_point(const unit::unit_t& u) {
    return u.position() + u.grid_point(1.0f) - u.anchor_position();
}

system_t* battle_of(core::core_t& core) { return dynamic_cast<system_t*>(&core); }

camera_framing_t& battle_camera() {
    static camera_framing_t s;
    return s;
}
contracts::ContractSwitch<camera_framing_t, battle_camera> g_framing;

}  // namespace

// The wider demand of width and height sets the distance, then more units bring the camera closer.
// A count of 1 or less keeps the full distance; from 6 on the factor stays at 0.65. Width 36,
// height 10 and count 6 give 68 * 0.65 = 44.2. The factor comes after the minimum, so the result
// can go below kLeastDistance, down to 35.75.
float camera_distance(float width, int32_t count, float height) {
    const float w = width_term(width);
    const float h = (height - 10.0f) / 15.0f * 70.0f;
    const float base = std::max({kLeastDistance, w, h});
    const float n = float(std::max(count, 1) - 1);
    const float f = std::clamp(1.0f - 0.35f * std::cbrt(n / 5.0f), 0.65f, 1.0f);
    return base * f;
}

camera_goal_t place_camera(float lower_x, float upper_x, float height, float base_first, float base_second) {
    if (lower_x > upper_x) std::swap(lower_x, upper_x);
    const float w = upper_x - lower_x;
    // A range wholly on one side of x = 0 is shifted and turned, with mirrored signs for the two
    // sides; one that reaches or crosses 0 gets neither. For -16 to -4 the width is 12, so the
    // shift is 5 - 3 = 2 and the goal x is -10 + 2 = -8, with a turn of -0.8 degrees. At width 20
    // both corrections are zero, and beyond it they change sign.
    const bool below = lower_x < 0.0f && upper_x < 0.0f;
    const bool above = lower_x > 0.0f && upper_x > 0.0f;
    const float shift = below ? 5.0f - w / 4.0f : above ? w / 4.0f - 5.0f : 0.0f;
    const float turn = below ? kAngleShift * (w / 20.0f - 1.0f) : above ? kAngleShift * (1.0f - w / 20.0f) : 0.0f;
    // The third goal value follows the distance: 55 gives -0.75 and 86 gives 6.75.
    const float d = std::max(kLeastDistance, width_term(w));
    return {lower_x + w / 2.0f + shift, height, (d - 55.0f) / 31.0f * 7.5f - 0.75f, base_first + turn, base_second,
            d};
}

// ---- the framer

camera_framer_t::camera_framer_t(system_t& battle, double time, int32_t count)
    : time(time_or_default(time)), count(count), battle_(battle) {
    // The bounds start inverted so that the first value sets both ends. An axis that never gets a
    // value stays inverted, which finish reads as extent 0.
    for (int i = 0; i < 3; ++i) {
        lower[i] = FLT_MAX;
        upper[i] = -FLT_MAX;
    }
}

void camera_framer_t::add_point(const win::D3DXVECTOR3& p) {
    // A point without x or z is dropped. One lacking only its height still counts for the sphere,
    // at height 0, but leaves the vertical bounds alone.
    if (std::isnan(p.x) || std::isnan(p.z)) return;
    widen(lower[0], upper[0], p.x);
    widen(lower[2], upper[2], p.z);
    if (std::isnan(p.y)) {
        points.push_back({p.x, 0.0f, p.z});
    } else {
        widen(lower[1], upper[1], p.y);
        points.push_back(p);
    }
}

void camera_framer_t::add_unit(const unit::unit_t& unit) {
    // Foot and head both go in, so the vertical extent covers the whole body.
    add_point(unit.position());
    add_point(head_point(unit));
}

void camera_framer_t::finish() {
    // With no points the camera keeps its goal and times.
    if (points.empty()) return;
    win::D3DXVECTOR3 c{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    // The sphere supplies the goal's x and z; height and distance come from the bounds.
    win::D3DXComputeBoundingSphere(points.data(), win::DWORD(points.size()), sizeof(win::D3DXVECTOR3), &c, &radius);
    float extent[3];
    for (int i = 0; i < 3; ++i) extent[i] = lower[i] > upper[i] ? 0.0f : std::fabs(upper[i] - lower[i]);
    float lift = 0.0f;
    // If no point had a height, upper[1] is still -FLT_MAX and the lift stays 0. Otherwise tall
    // groups raise the goal, less so the deeper they are: a top of 14 with no depth gives 11 / 22
    // * 11 = 5.5, so the goal height is 8.5.
    if (upper[1] >= kLeastHeight) {
        const float r = 11.0f - extent[2] / 26.0f * 5.0f;
        if (r != 0.0f) lift = (upper[1] - kLeastHeight) / 22.0f * r;
    }
    // Starts from the present goal because index 4 is not set here; its time is left alone below
    // for the same reason.
    camera_goal_t goal = camera_goal(battle_);
    goal[0] = c.x;
    goal[1] = kLeastHeight + lift;
    goal[2] = c.z;
    goal[3] = 0.0f;
    // Depth counts half as much as width: a depth of 30 asks for the same distance as a width of
    // 15.
    goal[5] = camera_distance(std::max(extent[0], extent[2] / 2.0f), count, extent[1]);
    set_camera_goal(battle_, goal);
    camera_goal_t times = camera_times(battle_);
    for (int i : {0, 1, 2, 3, 5}) times[size_t(i)] = float(time);
    set_camera_times(battle_, times);
}

// ---- sides

camera_goal_t frame_sides(system_t& battle, int32_t first_side, int32_t end_side, bool with_unit_heights) {
    // Needs first_side < end_side, as end_side is exclusive; an empty range would leave these
    // start values in place.
    float lower_x = FLT_MAX, upper_x = -FLT_MAX;
    float top = -FLT_MAX;
    for (int32_t s = first_side; s < end_side; ++s) {
        const int32_t* area = s == 1 ? battle.player_area : battle.enemy_area;
        // Only side 2 gets the margin, on both ends: columns 2 to 5 with margin 1 are framed as 1
        // to 6.
        const int64_t margin = s == 1 ? 0 : battle.encounter.large_enemy_margin;
        const int32_t first_column = clamp_to_int32(int64_t(area[0]) - margin);
        const int32_t last_column = clamp_to_int32(int64_t(area[2]) + margin);
        const int32_t middle_row = clamp_to_int32(int64_t(area[1]) + (int64_t(area[3]) - int64_t(area[1])) / 2);
        // Both ends widen both bounds, so it doesn't matter whether x grows or falls with the
        // column number.
        widen(lower_x, upper_x, grid_rect({first_column, middle_row, s}).x);
        widen(lower_x, upper_x, grid_rect({last_column, middle_row, s}).x);
        if (with_unit_heights)
            for (const auto& u : battle.units)
                if (u && u->side == s) top = std::max(top, u->grid_point(1.0f).y);
    }
    // Aims at half the height of the highest unit, but not below kLeastHeight. If no unit was
    // found, top is still -FLT_MAX and the minimum applies.
    const float height = with_unit_heights ? std::max(0.5f * top, kLeastHeight) : kLeastHeight;
    // The field view's base angles, as the field's load left them.
    const field::camera_t base = battle.field.base->view().camera;
    // The turn is added to the base angles, not to the current goal, so repeated framing doesn't
    // add up.
    return place_camera(lower_x, upper_x, height, base[field::kYaw], base[field::kPitch]);
}

void look_at_sides(system_t& battle, int32_t mode, bool with_unit_heights, double time) {
    if (mode <= 0) return;  // no side to frame: the camera keeps its goal
    // Mode 1 frames side 1, mode 2 side 2, and 3 or more both.
    const int32_t first = mode == 2 ? 2 : 1;
    const int32_t end = mode == 1 ? 2 : 3;
    set_camera_goal(battle, frame_sides(battle, first, end, with_unit_heights));
    const float t = float(time_or_default(time));
    set_camera_times(battle, {t, t, t, t, t, t});
}

// ---- groups

void look_at_cells(system_t& battle, std::vector<grid_cell_t> cells, double time) {
    const auto key = [](const grid_cell_t& c) { return std::tie(c.side, c.y, c.x); };
    // The binary search below relies on this order, so both must use the same key.
    std::sort(cells.begin(), cells.end(), [&](const grid_cell_t& a, const grid_cell_t& b) { return key(a) < key(b); });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    // A count of 1 keeps the full distance, however many units stand on the cells.
    camera_framer_t framer(battle, time, 1);
    for (const auto& u : battle.units) {
        if (!u) continue;
        const grid_cell_t at{u->grid_x, u->grid_y, u->side};
        if (std::binary_search(cells.begin(), cells.end(), at,
                               [&](const grid_cell_t& a, const grid_cell_t& b) { return key(a) < key(b); }))
            framer.add_unit(*u);
    }
    for (const grid_cell_t& c : cells) {
        if (c.side == 0) continue;
        const grid_rect_t r = grid_rect(c);
        // Cells count even when empty; the point is raised to the least camera height above the
        // ground.
        framer.add_point({r.x, r.y + kLeastHeight, r.z});
    }
    framer.finish();
}

void look_at_point_and_units(system_t& battle, const win::D3DXVECTOR3& point, const unit::unit_list_t& units,
                             int32_t count, double time) {
    camera_framer_t framer(battle, time, count);
    framer.add_point(point);
    // Units that no longer exist are skipped; the point alone is then enough to frame.
    for (const auto& weak : units)
        if (std::shared_ptr<unit::unit_t> u = weak.lock()) framer.add_unit(*u);
    framer.finish();
}

void look_at_unit(system_t& battle, const unit::unit_t& unit, int32_t count, double time) {
    camera_framer_t framer(battle, time, count);
    framer.add_unit(unit);
    framer.finish();
}

// ---- the goal on the field container

camera_goal_t camera_goal(system_t& battle) { return battle.field.current.target; }

camera_goal_t camera_times(system_t& battle) { return battle.field.current.info->view().speed; }

void set_camera_goal(system_t& battle, const camera_goal_t& goal) { battle.field.current.target = goal; }

void set_camera_times(system_t& battle, const camera_goal_t& times) {
    // The whole view is copied and written back, so its other fields survive the change of speed.
    field::view_t v = battle.field.current.info->view();
    v.speed = times;
    battle.field.current.info->set_view(v);
}

void camera_framing_t::frame_full(core::core_t& core, int32_t kind, bool flag, double rate) {
    if (system_t* b = battle_of(core)) look_at_sides(*b, kind, flag, rate);
}

// mode is passed on as the unit count, which affects nothing but the distance. A null unit leaves
// the camera as it is.
void camera_framing_t::frame_unit(core::core_t& core, const std::shared_ptr<unit::unit_t>& unit, int32_t mode,
                                  double rate) {
    if (system_t* b = battle_of(core))
        if (unit) look_at_unit(*b, *unit, mode, rate);
}

void camera_framing_t::frame_units(core::core_t& core, int32_t mode, const win::D3DXVECTOR3& centre,
                                   const unit::unit_list_t& units, double rate) {
    if (system_t* b = battle_of(core)) look_at_point_and_units(*b, centre, units, mode, rate);
}

void camera_framing_t::frame_cells(core::core_t& core, std::vector<grid_cell_t> cells, double rate) {
    if (system_t* b = battle_of(core)) look_at_cells(*b, std::move(cells), rate);
}

camera_framing_t& camera_framing() { return g_framing.get(); }
void install_camera_framing(camera_framing_t* framing) { g_framing.set(framing); }

}  // namespace ronsel::battle
