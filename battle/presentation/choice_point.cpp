/*
 * Runs the phase in which the player chooses a grid cell, or an automatic-battle button, by keys,
 * wheel or pointer. on_activate builds the region, the markers and the first cell; input then
 * takes cancel, decide, pointer and direction in that order each frame. A cursor move, whatever
 * its source, ends in update_cursor, which redraws the mark and calls the hooks of params_. These
 * paths share cells_, hovered_, device_ and focused_button_. Questions about the pointer and the
 * screen go through choice_pointer(), whose port can be exchanged; field_pointer_t is the port
 * that works on the real field.
 */
#include "battle/presentation/choice_point.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/presentation/field_panels.h"
#include "battle/system/battle_system.h"
#include "battle/system/calc/aim.h"
#include "battle/system/camera_framing.h"
#include "battle/system/grid.h"
#include "battle/system/screen_projection.h"
#include "contracts/contract.h"
#include "foundation/system/seam_log.h"
#include "media/input/di_application.h"
#include "rlib/core.h"
#include "rlib/renderer.h"
#include "rlib/screen.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "platform/win32/window.h"

namespace ronsel::battle::phase {

namespace {

constexpr size_t kRecentCellLimit = 10;
// The automatic-battle buttons: normal and lit pictures, and where their
// frame stands against the screen's centre.
constexpr int32_t kAutoButtonImages[2][2] = {{0x80c, 0x80d}, {0x80e, 0x80f}};
constexpr float kAutoButtonFrame[2] = {287.0f, -198.0f};
constexpr float kAutoButtonSpacing = 48.0f;
// How long the pointer's moves are not followed after it was sent gliding.
constexpr double kPointerIgnoreSeconds = 0.25;
// Left and right Shift turn the wheel sideways.
constexpr unsigned kShiftKeys[] = {0x2A, 0x36};

choice_pointer_port& choice_pointer_stand_in() {
    static choice_pointer_port s;
    return s;
}
contracts::ContractSwitch<choice_pointer_port, choice_pointer_stand_in> g_choice_pointer;

bool shift_held() {
    const DIApplication* in = g_DIApplication;
    if (!in) return false;
    for (unsigned key : kShiftKeys)
        if (in->keys[key] & 0x80) return true;
    return false;
}

// Null when the mode is absent or another kind of core; callers then leave out the camera, the
// markers and the pointer.
system_t* battle_of(const phase_t& p) { return dynamic_cast<system_t*>(p.mode()); }

std::vector<grid_cell_t> panel_cells_of(const std::vector<grid_t>& cells) {
    std::vector<grid_cell_t> out;
    out.reserve(cells.size());
    for (const grid_t& c : cells) out.push_back({c.x, c.y, c.z});
    return out;
}

// Whether a skill's area strikes as a whole at a target on the side: its clip
// flag set without the forward rule, or the whole of that side in the area.
bool area_strikes_whole(const effectable_t& area, int32_t side) {
    if (area.clip && !area.forward) return true;
    return (side == 1 && area.whole_side1) || (side == 2 && area.whole_side2);
}

}  // namespace

// One list for every choice, kept from one phase to the next, newest first.
std::vector<grid_t>& recent_cells() {
    static std::vector<grid_t> cells;
    return cells;
}

void remember_cell(const grid_t& cell) {
    std::vector<grid_t>& cells = recent_cells();
    // Taking the cell out first keeps it in the list once: A, B, C with C chosen again becomes C,
    // A, B.
    std::erase(cells, cell);
    cells.insert(cells.begin(), cell);
    while (cells.size() > kRecentCellLimit) cells.pop_back();
}

// The base port answers each question with nothing. A choice on it works by keys alone: input
// skips its pointer part, and a mouse decision on the field finds no cell under the pointer, so it
// is not taken.
std::optional<std::pair<float, float>> choice_pointer_port::pointer(system_t&) {
    foundation::seam_called("battle choice pointer");
    return std::nullopt;
}
std::optional<std::pair<float, float>> choice_pointer_port::ground_point(float, float) { return std::nullopt; }
std::vector<grid_t> choice_pointer_port::pick(system_t&, float, float, unit_pick_t) { return {}; }
std::optional<std::pair<float, float>> choice_pointer_port::warp_to(system_t&, const grid_t&) { return std::nullopt; }
std::optional<goal_view_t> choice_pointer_port::goal_view(system_t&, const grid_t&) { return std::nullopt; }
bool choice_pointer_port::glide_to(float, float) { return false; }
bool choice_pointer_port::gliding() { return false; }

// Ranks by priority, with a large bonus for being on screen, then by distance to the pointer. A
// candidate on screen with priority 0 scores 2147483647 and beats one off screen with priority 5.
// When both are equal the earlier candidate stays.
std::optional<grid_t> first_cursor_cell(const std::vector<start_candidate_t>& candidates,
                                        const std::optional<std::pair<float, float>>& pointer) {
    constexpr int64_t kOnScreenBonus = int64_t(std::numeric_limits<int32_t>::max());
    constexpr double kUnknownDistance = std::numeric_limits<double>::infinity();
    std::optional<grid_t> best;
    int64_t best_score = 0;
    double best_distance = kUnknownDistance;
    for (const start_candidate_t& c : candidates) {
        // The sum is made in 64 bits; in 32 bits any positive priority added to the bonus would
        // overflow.
        const int64_t score = c.priority + (c.view && c.view->inside ? kOnScreenBonus : 0);
        // Without a pointer or a view the distance stays infinite, so it wins no tie and such
        // candidates keep their order.
        double distance = kUnknownDistance;
        if (pointer && c.view) {
            const double dx = double(c.view->x) - double(pointer->first);
            const double dy = double(c.view->y) - double(pointer->second);
            distance = dx * dx + dy * dy;
        }
        if (!best || score > best_score || (score == best_score && distance < best_distance)) {
            best = c.cell;
            best_score = score;
            best_distance = distance;
        }
    }
    return best;
}

bool cell_holds_point(const grid_t& cell, float x, float z) {
    const grid_box_t box = grid_cell_box(to_position(cell));
    return x >= box.min[0] && x <= box.max[0] && z >= box.min[2] && z <= box.max[2];
}

std::optional<std::pair<float, float>> field_pointer_t::pointer(system_t& battle) {
    if (!battle.input_root) return std::nullopt;
    const inputter::container_t::cursor_t& c = battle.input_root->cursor();
    if (!c.inside) return std::nullopt;
    return std::make_pair(c.x, c.y);
}

std::optional<std::pair<float, float>> field_pointer_t::ground_point(float x, float y) {
    const win::D3DXVECTOR3 hit = renderer::pick_on_plane(x, y, renderer::ground_plane(0.0f));
    if (!std::isfinite(hit.x) || !std::isfinite(hit.z)) return std::nullopt;
    return std::make_pair(hit.x, hit.z);
}

std::pair<float, float> field_pointer_t::screen_point(float x, float z) {
    renderer::screen_anchor_t anchor;
    const projection_t p = screen_projection().project(anchor, win::D3DXVECTOR3{x, 0.0f, z});
    return {p.x, p.y};
}

// The floor cell under the pointer comes first, then the cells of hit figures in unit order, each
// cell once. The order matters: follow_pointer gives the cursor to the first allowed cell and the
// hover to the front one.
std::vector<grid_t> field_pointer_t::pick(system_t& battle, float x, float y, unit_pick_t units) {
    std::vector<grid_t> cells;
    if (const auto ground = ground_point(x, y)) {
        const auto [gx, gz] = *ground;
        const auto found =
            picker.pick(battle_field_rects(), [x = gx, z = gz](const grid_t& c) { return cell_holds_point(c, x, z); });
        if (found) cells.push_back(*found);
    }
    if (units != unit_pick_t::none)
        for (const std::shared_ptr<unit::unit_t>& u : battle.units)
            if (u && (u->side == 1 || units == unit_pick_t::every_side) && u->hit_test(x, y, false)) {
                const grid_t cell = calculator::position_of(*u);
                if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
            }
    return cells;
}

std::optional<std::pair<float, float>> field_pointer_t::warp_to(system_t&, const grid_t& cell) {
    // The cell's point, a little towards the viewer; then screen pixels of
    // the main window.
    const grid_rect_t r = grid_rect(to_position(cell));
    const auto [x, y] = screen_point(r.x + 1.5f, r.z - 1.5f);
    const win::RECT v = current_screen_layout().viewport;
    // The negated form also refuses a NaN coordinate, which fails every comparison.
    if (!(x >= float(v.left) && x < float(v.right) && y >= float(v.top) && y < float(v.bottom))) return std::nullopt;
    const shell::ShellState& shell = shell::shell_state();
    // Without a main window the pointer stays where it is, but the point is still returned.
    if (shell.main_window) {
        win::POINT client{win::LONG(x), win::LONG(y)};
        win::ClientToScreen(shell.main_window, &client);
        win::SetCursorPos(int(client.x), int(client.y));
    }
    return std::make_pair(x, y);
}

// Projects with the camera's target values rather than its present ones, so a point can be placed
// on screen before the camera has arrived. Gives nothing without a current field.
std::optional<win::D3DXVECTOR3> project_at_goal(system_t& battle, const win::D3DXVECTOR3& point) {
    if (!battle.field.current.info) return std::nullopt;
    const contracts::FieldCamera& goal = battle.field.current.target;
    renderer::camera_record_t camera;
    camera.at[0] = goal[ronsel::field::kAtX];
    camera.at[1] = goal[ronsel::field::kAtY];
    camera.at[2] = goal[ronsel::field::kAtZ];
    camera.yaw = goal[ronsel::field::kYaw];
    camera.pitch = goal[ronsel::field::kPitch];
    camera.distance = goal[ronsel::field::kDistance];
    const contracts::FieldView view = battle.field.current.info->view();
    return renderer::project_with_camera(point, camera,
                                         win::D3DXVECTOR3{view.offset[0], view.offset[1], view.offset[2]});
}

std::optional<goal_view_t> field_pointer_t::goal_view(system_t& battle, const grid_t& cell) {
    const grid_rect_t r = grid_rect(to_position(cell));
    const std::optional<win::D3DXVECTOR3> projected = project_at_goal(battle, win::D3DXVECTOR3{r.x, 0.0f, r.z});
    if (!projected) return std::nullopt;
    const win::D3DXVECTOR3 at = *projected;
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
    const win::RECT v = current_screen_layout().viewport;
    goal_view_t out;
    out.x = at.x;
    out.y = at.y;
    // A cell outside the viewport still gets a view, with inside false, so that first_cursor_cell
    // can measure its distance. Left and top belong to the viewport, right and bottom do not.
    out.inside = at.x >= float(v.left) && at.x < float(v.right) && at.y >= float(v.top) && at.y < float(v.bottom);
    return out;
}

bool field_pointer_t::glide_to(float x, float y) {
    // The check for finite values has to come before lround, whose result for NaN or infinity is
    // unspecified. False tells on_activate not to start its time of ignoring the pointer.
    if (!shell::is_cursor_auto_move_enabled() || !std::isfinite(x) || !std::isfinite(y)) return false;
    shell::set_cursor_move_target(int(std::lround(x)), int(std::lround(y)));
    return true;
}

bool field_pointer_t::gliding() { return shell::is_cursor_auto_move_active(); }

field_pointer_t& field_pointer() {
    // One instance, so the picker's cached cell carries over from one choice to the next.
    static field_pointer_t s;
    return s;
}

choice_pointer_port& choice_pointer() { return g_choice_pointer.get(); }
void install_choice_pointer(choice_pointer_port* port) { g_choice_pointer.set(port); }

choice_point_t::choice_point_t(const std::shared_ptr<choice_point_t>& self,
                               const std::shared_ptr<common::phase::top_level_t>& owner, device by,
                               const char* name, choice_point_params_t params, bool anchor)
    : phase_t(self, owner, by, name, anchor),
      params_(std::move(params)),
      choice_input_(mode() ? mode()->input_root : nullptr) {
    // Filled in here because input calls params_.cancel without a test when there is no decided
    // hook.
    if (!params_.cancel) params_.cancel = common::phase::make_default_cancel();
    // An aliasing pointer: it shares ownership with self and points at this object as an input
    // node.
    if (mode() && mode()->input_root) mode()->input_root->add_weak(std::shared_ptr<inputter::node_t>(self, this));
    activate(by);
}

choice_point_t::~choice_point_t() {
    close(device::mouse);
    drop_buttons();
}

void choice_point_t::make_buttons() {
    // Old buttons go first, so a second activation does not stack a new pair on them; without
    // auto_request none are made.
    drop_buttons();
    core::core_t* m = mode();
    if (!params_.auto_request || !m || !m->drawer_root) return;
    button_frame_ = std::make_shared<drawer::group_t>();
    button_frame_->attributes.x = kAutoButtonFrame[0];
    button_frame_->attributes.y = kAutoButtonFrame[1];
    m->drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(button_frame_));
    for (int i = 0; i < 2; ++i) {
        // Half the spacing to each side: -0.5 and +0.5 times 48 put the buttons at -24 and +24.
        const float x = (i == 0 ? -0.5f : 0.5f) * kAutoButtonSpacing;
        buttons_[i] = std::make_shared<images_button_t>(
            *button_frame_, button_point_t{x, 0.0f},
            std::make_shared<shapes::image_drawer_t>(kAutoButtonImages[i][0]),
            std::make_shared<shapes::image_drawer_t>(kAutoButtonImages[i][1]), 1.0f, true, true);
    }
    // The escape button is out of use where the battle forbids escape.
    if (system_t* battle = battle_of(*this)) buttons_[1]->set_enabled(*m, battle->encounter.escape_allowed);
}

void choice_point_t::drop_buttons() {
    // The focus goes with the buttons, or a later decide would ask for a button that is gone.
    focused_button_ = -1;
    buttons_[0].reset();
    buttons_[1].reset();
    button_frame_.reset();
}

// Index -1 takes the focus off both buttons. It does not bring the field mark back: the caller has
// to run update_cursor afterwards, as button_key does.
void choice_point_t::focus_button(int32_t index) {
    core::core_t* m = mode();
    focused_button_ = index;
    if (index >= 0) cursor_marker_.reset();  // the cursor is on the buttons, not the field
    for (int i = 0; i < 2; ++i)
        if (buttons_[i] && m) buttons_[i]->set_hovered(*m, i == index);
    if (index >= 0 && buttons_[index]) buttons_[index]->warp_cursor(false, true);
}

// True means the key is used up, and input then does not call key_move. Because this is asked
// first, a first press up from the topmost allowed row goes to the buttons, when there are any,
// and does not wrap.
bool choice_point_t::button_key(int32_t direction, bool first_press) {
    if (!has_buttons()) return false;
    const cursor_field_t field = cursor_field();
    if (focused_button_ < 0) {
        // Up (or a first press down) past the last allowed row goes to the buttons.
        if ((direction == 0 || direction == 2) && cells_.current.valid() &&
            !allowed_cell_beyond(field, cells_.current, direction)) {
            if (direction == 0 || first_press) {
                focus_button(0);
                return true;
            }
        }
        return false;
    }
    if (direction == 1) {
        focus_button(buttons_[1]->is_enabled() ? 1 : 0);
    } else if (direction == 3) {
        focus_button(0);
    } else if (direction == 2 || first_press) {
        // Back to the field: from the last row up (0) or the first row down (2).
        const int32_t side = cells_.current.valid() ? cells_.current.z : 1;
        const int32_t x = cells_.remembered.z == side ? cells_.remembered.x : cells_.current.x;
        // Up gets here only as a first press, down also as a repeat. When no cell is allowed the
        // focus stays on the button.
        if (std::optional<grid_t> found = first_allowed_from_edge(field, side, x, direction)) {
            // Has to come before update_cursor, which makes the field mark only while no button
            // has the focus.
            focus_button(-1);
            cells_.current = *found;
            cells_.remembered.y = found->y;
            device_ = device::keyboard;
            update_cursor();
        }
    }
    // While a button has the focus every direction is used up, even one that changed nothing.
    return true;
}

cursor_field_t choice_point_t::cursor_field() const {
    cursor_field_t f;
    f.rects = battle_field_rects();
    f.side_code = params_.selectable ? params_.selectable->side_code : 3;
    if (f.side_code == 0) f.side_code = 3;
    if (params_.restrict) {
        // The test refers to this phase's own list, so the field must not outlive the phase.
        // binary_search needs the list in order, which on_activate sees to.
        const std::vector<grid_t>& list = allowed_list_;
        f.test = [&list](const grid_t& c) { return std::binary_search(list.begin(), list.end(), c); };
    } else if (params_.allowed) {
        f.test = params_.allowed;
    }
    return f;
}

void choice_point_t::on_activate(device by) {
    system_t* battle = battle_of(*this);
    // The cells the choice stands on, on the developer overlay while the phase lives.
    if (core::core_t* m = mode(); m && m->debug)
        describe_token_ = m->debug->add_text(
            [this](basic_string_t<char>& line) { line = basic_string_t<char>(std::string_view(describe())); });
    // The camera: both fields, or the side of the region.
    if (battle) {
        int32_t look = 3;
        // With camera_framing 3 both fields are shown whatever the region; otherwise a region of
        // side code 2 gives look 2.
        if (params_.camera_framing != 3 && params_.selectable) {
            if (params_.selectable->side_code == 1) look = 1;
            if (params_.selectable->side_code == 2) look = 2;
        }
        look_at_sides(*battle, look, false, params_.camera_speed);
    }
    cells_ = {};
    hovered_ = {};
    cursor_tokens_.clear();
    hover_tokens_.clear();
    direction_.state = 0;

    make_buttons();

    // Without a region there are no cells to start on, so the cursor stays empty.
    selectable_cells_ = params_.selectable ? params_.selectable->expand(params_.centre) : std::vector<grid_t>{};
    allowed_list_.clear();
    if (params_.restrict) {
        for (const grid_t& c : selectable_cells_)
            if (!params_.allowed || params_.allowed(c)) allowed_list_.push_back(c);
        // The cells arrive in the region's order; they have to be put in order before
        // choose_first_cell, whose test is a binary search of this list.
        normalize_cells(allowed_list_);
    }
    // The cells the cursor may go to: the allowed list (flashing once a second
    // where the battle asks for it), or the whole region without restrict.
    if (battle) {
        const std::vector<grid_t>& shown = params_.restrict ? allowed_list_ : selectable_cells_;
        if (params_.restrict && battle->encounter.choice_point_option)
            reach_flash_ = Interface::make_interval_flash(*battle, 0xFFFFFFFFu, panel_cells_of(allowed_list_), 1.0);
        range_marker_ = Interface::show_range_cells(*battle, panel_cells_of(shown), 1.0f);
    }
    choose_first_cell();
    // Both are alike at the start, so the first key move prefers the cursor's own row or column.
    cells_.remembered = cells_.current;
    device_ = by;
    update_cursor();
    // With the automatic pointer movement the pointer glides to the first
    // cell as the camera will show it; its moves are not followed meanwhile.
    pointer_ignore_left_ = 0.0;
    if (battle && cells_.current.valid() && shell::game_settings().CursorAutoMove != 0)
        if (const auto view = choice_pointer().goal_view(*battle, cells_.current); view && view->inside)
            if (choice_pointer().glide_to(view->x, view->y)) pointer_ignore_left_ = kPointerIgnoreSeconds;
    // The pointer as it rests now: only a later move (or a camera move under
    // it, until the first key move) takes the cursor.
    last_pointer_.reset();
    last_ground_.reset();
    if (battle) {
        last_pointer_ = choice_pointer().pointer(*battle);
        if (last_pointer_) last_ground_ = choice_pointer().ground_point(last_pointer_->first, last_pointer_->second);
    }
    ground_tracking_ = true;
}

void choice_point_t::choose_first_cell() {
    system_t* battle = battle_of(*this);
    // With automatic movement on and a pointer present, the recent cells are passed over and the
    // cell is picked by priority and nearness.
    const bool automatic_pointer =
        shell::game_settings().CursorAutoMove != 0 && battle && choice_pointer().pointer(*battle);
    const cursor_field_t field = cursor_field();
    auto passes = [&](const grid_t& c) {
        // A recent cell may come from another choice, so it has to lie in this region too.
        if (std::find(selectable_cells_.begin(), selectable_cells_.end(), c) == selectable_cells_.end()) return false;
        if (params_.restrict) return field.test ? field.test(c) : true;
        return !params_.allowed || params_.allowed(c);
    };
    if (!automatic_pointer)
        for (const grid_t& c : recent_cells())
            if (passes(c)) {
                cells_.current = c;
                return;
            }
    // The cell of the highest priority, shown on screen once the camera has
    // reached its goal, nearest to where the pointer is.
    std::vector<start_candidate_t> candidates;
    for (const grid_t& c : selectable_cells_) {
        if (!passes(c)) continue;
        start_candidate_t candidate;
        candidate.cell = c;
        candidate.priority = params_.priority ? params_.priority(c) : 0;
        if (battle) candidate.view = choice_pointer().goal_view(*battle, c);
        candidates.push_back(candidate);
    }
    std::optional<std::pair<float, float>> pointer = battle ? choice_pointer().pointer(*battle) : std::nullopt;
    // With no pointer now, the last one seen in an earlier activation serves; on_activate clears
    // it only after this call.
    if (!pointer) pointer = last_pointer_;
    if (const auto first = first_cursor_cell(candidates, pointer)) cells_.current = *first;
}

void choice_point_t::on_deactivate(device) {
    reach_flash_.reset();
    ground_tracking_ = false;
    pointer_shape_.reset();
    range_marker_.reset();
    cursor_marker_.reset();
    drop_buttons();
    cells_ = {};
    hovered_ = {};
    hover_tokens_.clear();
    direction_.state = 0;
    cursor_tokens_.clear();
    // The hook is told of an empty cell after the choice's own cells are cleared. Its tokens are
    // local and go as soon as it returns.
    if (params_.cursor_moved) {
        token_list_t tokens;
        params_.cursor_moved(*this, device_, grid_t{}, tokens);
    }
}

void choice_point_t::update_cursor() {
    // The hover follows the cursor first, so a changed cell runs the hover hook before
    // cursor_moved.
    set_hover(cells_.current, device_);
    cursor_tokens_.clear();
    cursor_marker_.reset();
    if (focused_button_ < 0) cursor_marker_ = cursor_marker_for(cells_.current);
    const cursor_field_t field = cursor_field();
    // Kept for follow_pointer, which shows the pointing shape only on an allowed cell.
    on_allowed_ = cells_.current.valid() && (!field.test || field.test(cells_.current));
    if (params_.cursor_moved) params_.cursor_moved(*this, device_, cells_.current, cursor_tokens_);
}

// The cursor's mark: with an area, the area aimed at the cell in the cursor
// colour around the cell itself in white; without, the cell in the cursor
// colour. None without a battle or a cell.
std::shared_ptr<void> choice_point_t::cursor_marker_for(const grid_t& cell) const {
    system_t* battle = battle_of(*this);
    if (!battle || !cell.valid()) return nullptr;
    const grid_cell_t at{cell.x, cell.y, cell.z};
    if (!params_.area) return Interface::show_cursor_panels(*battle, params_.cursor_colour, at);
    return Interface::show_target_panels(*battle, params_.cursor_colour, 0xFFFFFFFFu, at,
                                         panel_cells_of(params_.area->cells(cell)),
                                         area_strikes_whole(*params_.area, cell.z));
}

void choice_point_t::set_hover(const grid_t& cell, device by) {
    // The hook runs once per change of cell, not once per frame.
    if (cell == hovered_) return;
    hovered_ = cell;
    device_ = by;
    hover_tokens_.clear();
    if (params_.hover) params_.hover(*this, by, cell, hover_tokens_);
}

bool choice_point_t::key_move(int32_t direction, bool first_press) {
    if (!cells_.current.valid()) return false;
    if (!move_cursor(cursor_field(), cells_, direction, first_press)) return false;
    device_ = device::keyboard;
    ground_tracking_ = false;
    update_cursor();
    pointer_shape_.reset();
    // The pointer goes to the new cell and its point becomes the one input compares with; when
    // warp_to gives nothing, the old one stays.
    if (system_t* battle = battle_of(*this))
        if (const auto at = choice_pointer().warp_to(*battle, cells_.current)) last_pointer_ = at;
    return true;
}

void choice_point_t::follow_pointer(system_t& battle, const std::pair<float, float>& at) {
    // A pointer on an automatic-battle button gives that button the focus;
    // leaving the buttons takes it back.
    if (has_buttons()) {
        // A button out of use is passed over, so a pointer on it acts on the field behind.
        int32_t hit = -1;
        for (int32_t i = 0; i < 2; ++i)
            if (buttons_[i]->is_enabled() && buttons_[i]->hit_test({at.first, at.second})) hit = i;
        if (hit >= 0) {
            if (hit != focused_button_) {
                // Set here and not by focus_button, which would also take the field mark away and
                // warp the cursor to the button.
                focused_button_ = hit;
                for (int32_t i = 0; i < 2; ++i) buttons_[i]->set_hovered(battle, i == hit);
            }
            pointer_shape_.reset();
            return;
        }
        if (focused_button_ >= 0) {
            focused_button_ = -1;
            for (auto& b : buttons_) b->set_hovered(battle, false);
        }
    }
    const std::vector<grid_t> picked = choice_pointer().pick(battle, at.first, at.second, params_.pick_units);
    const cursor_field_t field = cursor_field();
    // Without restrict the first picked cell takes the cursor even when params_.allowed refuses
    // it; on_allowed_ is then false and the pointing shape goes.
    std::optional<grid_t> candidate;
    for (const grid_t& c : picked)
        if (!params_.restrict || field.allowed(c)) {
            candidate = c;
            break;
        }
    if (!candidate) {
        pointer_shape_.reset();
    } else {
        if (*candidate != cells_.current) {
            // Both cells are set, so the next key move starts from the pointer's row and column.
            cells_.current = cells_.remembered = *candidate;
            device_ = device::mouse;
            update_cursor();
        }
        if (on_allowed_ && !pointer_shape_) pointer_shape_ = battle.request_cursor(button_t::kPointingCursor, 0);
        if (!on_allowed_) pointer_shape_.reset();
    }
    // The hover goes to the front cell, allowed or not, so it can differ from the cursor's cell.
    if (!picked.empty()) set_hover(picked.front(), device::mouse);
}

bool choice_point_t::take_clicked_figure(system_t& battle, const std::pair<float, float>& at) {
    // The figures under the pointer, nearest the viewer's choice first: the
    // cells that a pick with every side's figures adds to the floor's.
    const std::vector<grid_t> floor = choice_pointer().pick(battle, at.first, at.second, unit_pick_t::none);
    const cursor_field_t field = cursor_field();
    for (const grid_t& cell : choice_pointer().pick(battle, at.first, at.second, unit_pick_t::every_side)) {
        // A cell that the floor pick found does not count as a figure here; input judges it by its
        // own pick.
        if (std::find(floor.begin(), floor.end(), cell) != floor.end()) continue;
        if (params_.restrict && !field.allowed(cell)) continue;
        if (cell != cells_.current) {
            cells_.current = cells_.remembered = cell;
            device_ = device::mouse;
            update_cursor();
        }
        return true;
    }
    return false;
}

bool choice_point_t::input(inputter::state_t& state) {
    if (!is_active()) {
        direction_.state = 0;
        return true;
    }
    // A hook may close the phase and let go of it; this reference keeps the object alive until the
    // return.
    std::shared_ptr<phase_t> keep = shared_from_this();
    const int32_t wheel = wheel_.update(state);
    // At 60 frames a second the 0.25 seconds last about 15 frames.
    if (pointer_ignore_left_ > 0.0) pointer_ignore_left_ -= state.frame_elapsed;

    // Cancel.
    if (state.input_available) {
        const device by = cancel_input_.test();
        if (by != device::none && params_.cancel) {
            device_ = by;
            // Has to come before the hook, since on_deactivate clears cells_.
            if (cells_.current.valid()) remember_cell(cells_.current);
            params_.cancel(*this, by, state);
            if (!is_active()) return true;
        }
    }

    // Decide.
    if (state.input_available) {
        const device by = choice_input_.test();
        if (by != device::none) {
            if (focused_button_ >= 0 && params_.auto_request) {
                device_ = by;
                // Buttons 0 and 1 are sent as 1 and 2.
                params_.auto_request(*this, by, state, focused_button_ + 1);
                return true;
            }
            // Without a decided hook, deciding runs the cancel hook, and the cell is not
            // remembered.
            if (!params_.decided) {
                device_ = by;
                params_.cancel(*this, by, state);
                return true;
            }
            if (cells_.current.valid()) {
                bool under_pointer = true;
                system_t* battle = battle_of(*this);
                // A key decides on the cursor wherever the pointer is; a click counts only when
                // the cursor's cell is among those picked under the pointer.
                if (by == device::mouse) {
                    under_pointer = false;
                    if (auto p = battle ? choice_pointer().pointer(*battle) : std::nullopt; p && battle) {
                        const auto picked = choice_pointer().pick(*battle, p->first, p->second, params_.pick_units);
                        under_pointer = std::find(picked.begin(), picked.end(), cells_.current) != picked.end();
                        // The call stands left of ||, so it runs even when the cursor's cell is
                        // already under the pointer, and a clicked figure can still move the
                        // cursor to its own cell.
                        if (params_.click_figures) under_pointer = take_clicked_figure(*battle, *p) || under_pointer;
                    }
                }
                const cursor_field_t field = cursor_field();
                if (under_pointer && (!field.test || field.test(cells_.current))) {
                    device_ = by;
                    remember_cell(cells_.current);
                    params_.decided(*this, by, state, cells_.current);
                    if (!is_active()) return true;
                }
            }
        }
    }

    // The pointer: a moved pointer (or, until the first key move, a camera
    // move under the resting pointer) takes the cursor to the allowed cell under it.
    if (system_t* battle = battle_of(*this)) {
        if (const auto p = choice_pointer().pointer(*battle)) {
            const auto ground = choice_pointer().ground_point(p->first, p->second);
            if (p != last_pointer_ || (ground_tracking_ && ground != last_ground_)) {
                // Noted even while the pointer is ignored or gliding, so that movement is not made
                // up for once the wait is over.
                last_pointer_ = p;
                last_ground_ = ground;
                if (pointer_ignore_left_ <= 0.0 && !choice_pointer().gliding()) {
                    follow_pointer(*battle, *p);
                    if (!is_active()) return true;
                }
            }
        }
    }

    // Direction keys, else the wheel.
    const auto pressed = direction_.test(state);
    int32_t direction = -1;
    bool first_press = false;
    if (pressed.kind != 0) {
        direction = pressed.direction;
        // Only a first press wraps; the wheel leaves this false and stops at the ends.
        first_press = pressed.kind == 1;
    } else if (wheel != 0) {
        // Positive steps give 2, or 1 with Shift; negative ones give 0, or 3 with Shift.
        if (shift_held())
            direction = wheel > 0 ? 1 : 3;
        else
            direction = wheel > 0 ? 2 : 0;
    }
    if (direction >= 0 && state.input_available) {
        // Taken even when nothing moves, so nodes asked later with this state see the input as
        // used.
        state.input_available = false;
        if (!button_key(direction, first_press)) key_move(direction, first_press);
    }
    return true;
}

}  // namespace ronsel::battle::phase
