#include "battle/presentation/choice_point.h"

#include <algorithm>
#include <limits>

#include "battle/presentation/field_panels.h"
#include "battle/system/battle_system.h"
#include "battle/system/camera_framing.h"
#include "battle/system/grid.h"
#include "battle/system/screen_projection.h"
#include "contracts/contract.h"
#include "foundation/system/seam_log.h"
#include "media/input/di_application.h"
#include "rlib/core.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "platform/win32/window.h"

namespace ronsel::battle::phase {

namespace {

constexpr size_t kRecentCellLimit = 10;
// The automatic-battle buttons: normal and lit pictures, and where their
// frame stands against the screen's centre.
constexpr int32_t kAutoButtonImages[2][2] = {{0x80c, 0x80d}, {0x80e, 0x80f}};
constexpr float kAutoButtonFrame[2] = {512.0f + 287.0f, 288.0f - 198.0f};
constexpr float kAutoButtonSpacing = 48.0f;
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

std::vector<grid_t>& recent_cells() {
    static std::vector<grid_t> cells;
    return cells;
}

void remember_cell(const grid_t& cell) {
    std::vector<grid_t>& cells = recent_cells();
    std::erase(cells, cell);
    cells.insert(cells.begin(), cell);
    while (cells.size() > kRecentCellLimit) cells.pop_back();
}

std::optional<std::pair<float, float>> choice_pointer_port::pointer() {
    foundation::seam_called("battle choice pointer");
    return std::nullopt;
}
std::vector<grid_t> choice_pointer_port::pick(system_t&, float, float, bool) { return {}; }

void choice_pointer_port::warp_to(system_t&, const grid_t& cell) {
    // The cell's point, a little towards the viewer, on the virtual screen;
    // then client pixels of the main window and screen pixels.
    const grid_rect_t r = grid_rect(to_position(cell));
    renderer::screen_anchor_t anchor;
    const projection_t p = screen_projection().project(anchor, win::D3DXVECTOR3{r.x + 1.5f, 0.0f, r.z - 1.5f});
    if (!(p.x >= 0.0f && p.x < 1024.0f && p.y >= 0.0f && p.y < 576.0f)) return;
    const shell::ShellState& shell = shell::shell_state();
    if (!shell.main_window || shell.view_scale <= 0.0) return;
    win::POINT client{win::LONG(shell.view_rect.left + p.x * shell.view_scale),
                      win::LONG(shell.view_rect.top + p.y * shell.view_scale)};
    win::ClientToScreen(shell.main_window, &client);
    win::SetCursorPos(int(client.x), int(client.y));
}

choice_pointer_port& choice_pointer() { return g_choice_pointer.get(); }
void install_choice_pointer(choice_pointer_port* port) { g_choice_pointer.set(port); }

choice_point_t::choice_point_t(const std::shared_ptr<choice_point_t>& self,
                               const std::shared_ptr<common::phase::top_level_t>& owner, device by,
                               const char* name, choice_point_params_t params, bool anchor)
    : phase_t(self, owner, by, name, anchor),
      params_(std::move(params)),
      choice_input_(mode() ? mode()->input_root : nullptr) {
    if (!params_.cancel) params_.cancel = common::phase::make_default_cancel();
    if (mode() && mode()->input_root) mode()->input_root->add_weak(std::shared_ptr<inputter::node_t>(self, this));
    activate(by);
}

choice_point_t::~choice_point_t() {
    close(device::mouse);
    drop_buttons();
}

void choice_point_t::make_buttons() {
    drop_buttons();
    core::core_t* m = mode();
    if (!params_.auto_request || !m || !m->drawer_root) return;
    button_frame_ = std::make_shared<drawer::group_t>();
    button_frame_->attributes.x = kAutoButtonFrame[0];
    button_frame_->attributes.y = kAutoButtonFrame[1];
    m->drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(button_frame_));
    for (int i = 0; i < 2; ++i) {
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
    focused_button_ = -1;
    buttons_[0].reset();
    buttons_[1].reset();
    button_frame_.reset();
}

void choice_point_t::focus_button(int32_t index) {
    core::core_t* m = mode();
    focused_button_ = index;
    if (index >= 0) cursor_marker_.reset();  // the cursor is on the buttons, not the field
    for (int i = 0; i < 2; ++i)
        if (buttons_[i] && m) buttons_[i]->set_hovered(*m, i == index);
    if (index >= 0 && buttons_[index]) buttons_[index]->warp_cursor(false, true);
}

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
        if (std::optional<grid_t> found = first_allowed_from_edge(field, side, x, direction)) {
            focus_button(-1);
            cells_.current = *found;
            cells_.remembered.y = found->y;
            device_ = device::keyboard;
            update_cursor();
        }
    }
    return true;
}

cursor_field_t choice_point_t::cursor_field() const {
    cursor_field_t f;
    f.rects = battle_field_rects();
    f.side_code = params_.selectable ? params_.selectable->side_code : 3;
    if (f.side_code == 0) f.side_code = 3;
    if (params_.restrict) {
        const std::vector<grid_t>& list = allowed_list_;
        f.test = [&list](const grid_t& c) { return std::binary_search(list.begin(), list.end(), c); };
    } else if (params_.allowed) {
        f.test = params_.allowed;
    }
    return f;
}

void choice_point_t::on_activate(device by) {
    system_t* battle = battle_of(*this);
    // The camera: both fields, or the side of the region.
    if (battle) {
        int32_t look = 3;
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

    selectable_cells_ = params_.selectable ? params_.selectable->expand(params_.centre) : std::vector<grid_t>{};
    allowed_list_.clear();
    if (params_.restrict) {
        for (const grid_t& c : selectable_cells_)
            if (!params_.allowed || params_.allowed(c)) allowed_list_.push_back(c);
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
    cells_.remembered = cells_.current;
    device_ = by;
    update_cursor();
}

void choice_point_t::choose_first_cell() {
    const bool automatic_pointer = shell::game_settings().CursorAutoMove != 0 && choice_pointer().pointer();
    const cursor_field_t field = cursor_field();
    auto passes = [&](const grid_t& c) {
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
    // The candidate of the highest priority; the first such in region order.
    int64_t best = std::numeric_limits<int64_t>::min();
    for (const grid_t& c : selectable_cells_) {
        if (!passes(c)) continue;
        const int64_t score = (params_.priority ? params_.priority(c) : 0) + int64_t(INT32_MAX);
        if (score > best) {
            best = score;
            cells_.current = c;
        }
    }
}

void choice_point_t::on_deactivate(device) {
    reach_flash_.reset();
    range_marker_.reset();
    cursor_marker_.reset();
    drop_buttons();
    cells_ = {};
    hovered_ = {};
    hover_tokens_.clear();
    direction_.state = 0;
    cursor_tokens_.clear();
    if (params_.cursor_moved) {
        token_list_t tokens;
        params_.cursor_moved(*this, device_, grid_t{}, tokens);
    }
}

void choice_point_t::update_cursor() {
    set_hover(cells_.current, device_);
    cursor_tokens_.clear();
    cursor_marker_.reset();
    if (focused_button_ < 0) cursor_marker_ = cursor_marker_for(cells_.current);
    const cursor_field_t field = cursor_field();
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
    update_cursor();
    if (system_t* battle = battle_of(*this)) choice_pointer().warp_to(*battle, cells_.current);
    return true;
}

bool choice_point_t::input(inputter::state_t& state) {
    if (!is_active()) {
        direction_.state = 0;
        return true;
    }
    std::shared_ptr<phase_t> keep = shared_from_this();
    const int32_t wheel = wheel_.update(state);

    // Cancel.
    if (state.input_available) {
        const device by = cancel_input_.test();
        if (by != device::none && params_.cancel) {
            device_ = by;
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
                params_.auto_request(*this, by, state, focused_button_ + 1);
                return true;
            }
            if (!params_.decided) {
                device_ = by;
                params_.cancel(*this, by, state);
                return true;
            }
            if (cells_.current.valid()) {
                bool under_pointer = true;
                system_t* battle = battle_of(*this);
                if (by == device::mouse) {
                    under_pointer = false;
                    if (auto p = choice_pointer().pointer(); p && battle) {
                        const auto picked = choice_pointer().pick(*battle, p->first, p->second, params_.pick_units);
                        under_pointer = std::find(picked.begin(), picked.end(), cells_.current) != picked.end();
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

    // The pointer: a moved pointer takes the cursor to the allowed cell under it.
    if (system_t* battle = battle_of(*this)) {
        const auto p = choice_pointer().pointer();
        if (p && p != last_pointer_) {
            last_pointer_ = p;
            const auto picked = choice_pointer().pick(*battle, p->first, p->second, params_.pick_units);
            const cursor_field_t field = cursor_field();
            for (const grid_t& c : picked) {
                if (params_.restrict && !field.allowed(c)) continue;
                if (c != cells_.current) {
                    cells_.current = cells_.remembered = c;
                    device_ = device::mouse;
                    update_cursor();
                }
                break;
            }
            if (!picked.empty()) set_hover(picked.front(), device::mouse);
        }
    }

    // Direction keys, else the wheel.
    const auto pressed = direction_.test(state);
    int32_t direction = -1;
    bool first_press = false;
    if (pressed.kind != 0) {
        direction = pressed.direction;
        first_press = pressed.kind == 1;
    } else if (wheel != 0) {
        if (shift_held())
            direction = wheel > 0 ? 1 : 3;
        else
            direction = wheel > 0 ? 2 : 0;
    }
    if (direction >= 0 && state.input_available) {
        state.input_available = false;
        if (!button_key(direction, first_press)) key_move(direction, first_press);
    }
    return true;
}

}  // namespace ronsel::battle::phase
