// The phase in which the player picks one grid cell of the battle field: a
// party unit to give an order to ("choice user") or the target cell of a
// skill ("choice target"). It moves a cell cursor with the four-way
// direction input and the wheel (Shift turns the wheel sideways), warps the
// pointer onto a cell chosen with the keys, follows the pointer over the
// cells when a pick source is installed, tells its creator about the cursor
// and the hovered cell, and hands the decided cell, a cancel or an
// automatic-battle request to the creator's callbacks. It knows nothing of
// units or skills beyond its callbacks and the two area records.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/system/calc/target_area.h"
#include "battle/presentation/buttons.h"
#include "battle/presentation/choice_cursor.h"
#include "rlib/phase.h"
#include "rlib/phase_input.h"

namespace ronsel::battle {
class system_t;
}

namespace ronsel::battle::phase {

using common::phase::device;
using common::phase::phase_t;
using token_list_t = std::vector<std::shared_ptr<void>>;

// The process-wide cells chosen or left last, most recent first (at most 10).
std::vector<grid_t>& recent_cells();
// Moves the cell to the front (adding it), then keeps 10.
void remember_cell(const grid_t& cell);

// Whose figures a mouse pick takes besides the cell under the pointer: none,
// the party's (a member is taken by its figure), or every side's.
enum class unit_pick_t { none, party, every_side };

struct choice_point_params_t {
    choice_point_params_t(std::shared_ptr<selectable_t> selectable, std::shared_ptr<effectable_t> area,
                          uint32_t cursor_colour, uint32_t second_colour, const grid_t& centre, bool restrict)
        : selectable(std::move(selectable)), area(std::move(area)), cursor_colour(cursor_colour),
          second_colour(second_colour), centre(centre), restrict(restrict) {}

    std::shared_ptr<selectable_t> selectable;
    std::shared_ptr<effectable_t> area;
    uint32_t cursor_colour;
    uint32_t second_colour;
    grid_t centre;
    bool restrict;
    unit_pick_t pick_units = unit_pick_t::none;
    // A click on a figure (of any side) takes that figure's cell when it is
    // allowed, before the floor's cell under the pointer: a figure stands
    // over the cells behind its own.
    bool click_figures = false;
    int32_t camera_framing = 0;  // 3: both fields; else by the selectable region's side
    float camera_speed = 5.0f;
    std::function<bool(const grid_t&)> allowed;
    std::function<int64_t(const grid_t&)> priority;
    std::function<void(phase_t&, device, inputter::state_t&, const grid_t&)> decided;
    std::function<void(phase_t&, device, const grid_t&, token_list_t&)> cursor_moved;
    std::function<void(phase_t&, device, const grid_t&, token_list_t&)> hover;
    common::phase::input_callable_t cancel;  // empty: close with "se002"
    // The automatic-battle request (1 battle, 2 escape); empty: no request.
    std::function<void(phase_t&, device, inputter::state_t&, int32_t)> auto_request;
};

// Where a cell shows once the camera has reached its goal: the screen point
// of the cell's centre and whether it lies inside the viewport.
struct goal_view_t {
    float x = 0.0f, y = 0.0f;
    bool inside = false;
};

// A world point as the battle camera will show it once it has reached its
// goal (back-buffer pixels and depth); none while the field has no view.
std::optional<win::D3DXVECTOR3> project_at_goal(system_t& battle, const win::D3DXVECTOR3& point);

// One candidate for the first cursor cell: its weight and where it shows.
struct start_candidate_t {
    grid_t cell;
    int64_t priority = 0;
    std::optional<goal_view_t> view;  // none: the cell cannot be projected
};
// The first cursor cell: the highest score, a cell's priority plus 2^31 - 1
// when it shows inside the viewport; between equal scores the cell shown
// nearest to the pointer (the first of equals when there is no pointer or
// no point). None without candidates.
std::optional<grid_t> first_cursor_cell(const std::vector<start_candidate_t>& candidates,
                                        const std::optional<std::pair<float, float>>& pointer);

// Where the pointer is, as the choice point asks: the cells under a screen
// point (the pick with its cache and, when asked, the party units' figures),
// the screen point of a cell for the pointer warp and as the camera's goal
// will show it, the pointer's glide, and whether the pointer is inside the
// viewport. The stand-in has no 3-D field: it picks nothing, sees no cell
// and moves the pointer nowhere.
class choice_pointer_port {
public:
    virtual ~choice_pointer_port() = default;
    // The pointer's position (the 3-D view's pixels) while it lies inside the viewport.
    virtual std::optional<std::pair<float, float>> pointer(system_t& battle);
    // The ground point (x, z) under the screen point; none when the line of
    // sight misses the ground.
    virtual std::optional<std::pair<float, float>> ground_point(float x, float y);
    virtual std::vector<grid_t> pick(system_t& battle, float x, float y, unit_pick_t units);
    // Moves the system pointer onto the cell (best effort); the point it was
    // moved to, none when the cell's point lies outside the viewport.
    virtual std::optional<std::pair<float, float>> warp_to(system_t& battle, const grid_t& cell);
    // Where the cell shows as seen from the battle camera's goal; none
    // without a view to project with.
    virtual std::optional<goal_view_t> goal_view(system_t& battle, const grid_t& cell);
    // Starts the pointer's glide toward a screen point; false when none starts.
    virtual bool glide_to(float x, float y);
    // The pointer's glide is still under way.
    virtual bool gliding();
};

// The pointer over the battle field: the mode's pointer, the ground point
// under a screen point (the plane at height 0 through the 3-D view), the
// first cell of both sides whose rectangle holds that point (the cell found
// last is tried first), and the units whose figure holds the point.
class field_pointer_t : public choice_pointer_port {
public:
    std::optional<std::pair<float, float>> pointer(system_t& battle) override;
    std::optional<std::pair<float, float>> ground_point(float x, float y) override;
    std::vector<grid_t> pick(system_t& battle, float x, float y, unit_pick_t units) override;
    std::optional<std::pair<float, float>> warp_to(system_t& battle, const grid_t& cell) override;
    std::optional<goal_view_t> goal_view(system_t& battle, const grid_t& cell) override;
    bool glide_to(float x, float y) override;
    bool gliding() override;
    // The screen point of a world point (x, z on the ground).
    virtual std::pair<float, float> screen_point(float x, float z);

    cell_picker_t picker;
};
// Whether the ground point (x, z) lies in the cell's rectangle on the field.
bool cell_holds_point(const grid_t& cell, float x, float z);
// The one the program installs.
field_pointer_t& field_pointer();

choice_pointer_port& choice_pointer();
void install_choice_pointer(choice_pointer_port* port);

class choice_point_t : public phase_t, public inputter::node_t {
public:
    // Only through pre_shared_make: joins the mode's input root and is active when made.
    choice_point_t(const std::shared_ptr<choice_point_t>& self,
                   const std::shared_ptr<common::phase::top_level_t>& owner, device by, const char* name,
                   choice_point_params_t params, bool anchor);
    ~choice_point_t() override;

    bool input(inputter::state_t& state) override;

    // ---- what the creator and tests look at
    const cursor_cells_t& cursor() const noexcept { return cells_; }
    const grid_t& hovered() const noexcept { return hovered_; }
    const std::vector<grid_t>& allowed_cells() const noexcept { return allowed_list_; }
    const choice_point_params_t& params() const noexcept { return params_; }
    std::string describe() const { return describe_choice(cells_.remembered, cells_.current, hovered_); }
    // The key move the input makes (tests and the wheel share it).
    bool key_move(int32_t direction, bool first_press);
    // The automatic-battle button with the focus (0 battle, 1 escape), -1 none.
    int32_t focused_button() const noexcept { return focused_button_; }
    bool has_buttons() const noexcept { return buttons_[0] != nullptr; }
    // The automatic-battle button 0 (battle) or 1 (escape); empty without buttons.
    const std::shared_ptr<button_t>& button(int32_t index) const noexcept { return buttons_[index & 1]; }
    // The cells painted on the field while the choice is active: the cells the
    // cursor may go to, and the cursor's cell (with the area aimed at it).
    const std::shared_ptr<void>& range_marker() const noexcept { return range_marker_; }
    const std::shared_ptr<void>& cursor_marker() const noexcept { return cursor_marker_; }
    void set_hover(const grid_t& cell, device by);

protected:
    void on_activate(device by) override;
    void on_deactivate(device by) override;

private:
    cursor_field_t cursor_field() const;
    void choose_first_cell();
    void update_cursor();
    std::shared_ptr<void> cursor_marker_for(const grid_t& cell) const;
    void make_buttons();
    void drop_buttons();
    void focus_button(int32_t index);
    // Direction keys while the buttons are shown; false when the key is the cursor's.
    bool button_key(int32_t direction, bool first_press);
    // The pointer moved (or the ground under it): the buttons and the cells take it.
    void follow_pointer(system_t& battle, const std::pair<float, float>& at);
    // A click's figure: the first allowed cell of a figure (of any side)
    // under the point becomes the cursor's cell; false when there is none.
    bool take_clicked_figure(system_t& battle, const std::pair<float, float>& at);

    choice_point_params_t params_;
    cursor_cells_t cells_;
    grid_t hovered_;
    device device_ = device::none;
    token_list_t cursor_tokens_;
    token_list_t hover_tokens_;
    std::vector<grid_t> allowed_list_;
    std::vector<grid_t> selectable_cells_;
    bool on_allowed_ = false;
    std::optional<std::pair<float, float>> last_pointer_;
    std::optional<std::pair<float, float>> last_ground_;
    // Until the first key move a camera move under the resting pointer counts as a pointer move.
    bool ground_tracking_ = false;
    // Seconds during which the pointer's moves are not followed (after the
    // pointer was sent gliding to the first cell).
    double pointer_ignore_left_ = 0.0;
    // The pointing shape, held while the pointer rests on an allowed cell.
    std::shared_ptr<core::CSRTYPE> pointer_shape_;
    common::phase::has_cancel_input_t cancel_input_;
    common::phase::has_choice_input_t choice_input_;
    common::phase::has_dir_input_t<4> direction_{false};
    inputter::wheel_t wheel_;
    std::shared_ptr<drawer::group_t> button_frame_;
    std::shared_ptr<button_t> buttons_[2];
    int32_t focused_button_ = -1;
    // The reachable cells flashing once a second while the choice runs (the
    // battle group's choice-point option).
    std::shared_ptr<void> reach_flash_;
    std::shared_ptr<void> range_marker_;
    std::shared_ptr<void> cursor_marker_;
    // The registration of describe() with the mode's developer overlay.
    std::shared_ptr<int> describe_token_;
};

}  // namespace ronsel::battle::phase
