// The battle camera's framing: what the camera of a battle should show and
// how fast it gets there. A goal is a target point, two angles and a
// distance; beside it one transition time per value (0 takes the value at
// once). Goals frame whole sides (at the battle's start and when a step asks
// for one or both sides), or groups of points, units and grid cells that an
// action shows.
//
// The look steps reach the framing through four hooks; by default they frame
// on the battle core that the step's unit belongs to (a core that is no
// battle is left alone). Tests may install recording hooks instead.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/system/unit_body.h"
#include "platform/d3dx/d3dx9math.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle {

class system_t;

// Target x, y, z, first angle, second angle, distance.
using camera_goal_t = std::array<float, 6>;

// The distance that shows a width, a number of subjects and a height.
float camera_distance(float width, int32_t count, float height);

// The goal over a stretch of x at a height: centred on the stretch, turned a
// little toward a stretch that lies wholly on one side of 0, backed off for a
// wide stretch; the angles start from the field's base angles.
camera_goal_t place_camera(float lower_x, float upper_x, float height, float base_first, float base_second);

// Collects the points of one framing and turns them into a goal.
class camera_framer_t {
public:
    // A time that is not a number becomes 7.5.
    camera_framer_t(system_t& battle, double time, int32_t count);
    // Points without x or z are ignored; a point without y is kept at y = 0
    // and leaves the height range alone.
    void add_point(const win::D3DXVECTOR3& point);
    // The unit's position and its head point.
    void add_unit(const unit::unit_t& unit);
    // Writes the goal and the transition times of every value but the
    // second angle; nothing when no point was added.
    void finish();

    double time;
    int32_t count;
    std::vector<win::D3DXVECTOR3> points;
    float lower[3];
    float upper[3];

private:
    system_t& battle_;
};

// The goal over the sides first..end-1 (1 the party, 2 the enemies), with
// the units' heights when asked.
camera_goal_t frame_sides(system_t& battle, int32_t first_side, int32_t end_side, bool with_unit_heights);
// Mode 1 the party's side, 2 the enemies', above 2 both; all six times set.
// A mode of 0 or less leaves the goal and the times as they are.
void look_at_sides(system_t& battle, int32_t mode, bool with_unit_heights, double time);
void look_at_cells(system_t& battle, std::vector<grid_cell_t> cells, double time);
// A centre whose x or z is not a number is left out.
void look_at_point_and_units(system_t& battle, const win::D3DXVECTOR3& point, const unit::unit_list_t& units,
                             int32_t count, double time);
void look_at_unit(system_t& battle, const unit::unit_t& unit, int32_t count, double time);

// The battle's camera goal and its transition times.
camera_goal_t camera_goal(system_t& battle);
camera_goal_t camera_times(system_t& battle);
void set_camera_goal(system_t& battle, const camera_goal_t& goal);
void set_camera_times(system_t& battle, const camera_goal_t& times);

// The framing the look steps ask for; the class frames with the battle
// camera (nothing on a core that is no battle), a test installs a derived
// one that records, and nullptr puts the battle camera back.
class camera_framing_t {
public:
    virtual ~camera_framing_t() = default;
    // The sides of the look mode (see look_at_sides), with unit heights when flag is set.
    virtual void frame_full(core::core_t& core, int32_t kind, bool flag, double rate);
    // The unit's position and head point; mode is the number of subjects.
    virtual void frame_unit(core::core_t& core, const std::shared_ptr<unit::unit_t>& unit, int32_t mode,
                            double rate);
    // The centre (left out when NaN) and each existing unit's position and head point.
    virtual void frame_units(core::core_t& core, int32_t mode, const win::D3DXVECTOR3& centre,
                             const unit::unit_list_t& units, double rate);
    // The units on the cells and the centre of each cell (sorted, without duplicates; raised on a side).
    virtual void frame_cells(core::core_t& core, std::vector<grid_cell_t> cells, double rate);
};

camera_framing_t& camera_framing();
// nullptr puts the battle camera's own framing back.
void install_camera_framing(camera_framing_t* framing);

}  // namespace ronsel::battle
