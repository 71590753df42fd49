/*
 * Runs the screen on which a unit's slots and sockets are picked with cursor or keys. On
 * activation the phase dims the other panels, enlarges the equipment view and takes its buttons; a
 * few draws later it puts the focus back on the button remembered in the system's unit_memory.
 * Directions go through equip_navigate, which works on plain slot and socket numbers and returns
 * an index that the phase turns into a cursor warp. A click pushes the item list, the gem list or
 * the remove-all phase.
 */
#include "camp/camp_equip_phase.h"

#include <cstdlib>

#include "battle/data/bt_text.h"
#include "battle/data/unit_data.h"
#include "camp/camp_equip_lists.h"
#include "camp/camp_menu_phase.h"
#include "camp/camp_viewers.h"
#include "shell/cursor.h"

namespace ronsel::camp {

namespace {

constexpr int32_t kLines = 6;     // slot and socket line of each slot
// With wrapping, six steps lead back to the starting line, so seven try every line and still bound
// the search.
constexpr int32_t kMaxSteps = 7;  // lines tried by one vertical move

// The line of a button: 2 (slot - 1) for a slot button, one more for a socket.
int32_t line_of(const equip_key_t& key) { return 2 * (key.slot - 1) + (key.socket >= 0 ? 1 : 0); }

int32_t slot_button_index(const std::vector<equip_key_t>& buttons, int32_t slot) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].slot == slot && buttons[i].socket < 0) return int32_t(i);
    return kNavNone;
}

bool has_sockets(const std::vector<equip_key_t>& buttons, int32_t slot) {
    for (const equip_key_t& k : buttons)
        if (k.slot == slot && k.socket >= 0) return true;
    return false;
}

// The button of a line: the slot button, or on a socket line the socket of
// the remembered column, else the highest socket; kNavNone for an empty line.
int32_t button_on_line(const std::vector<equip_key_t>& buttons, int32_t line, int32_t column) {
    const int32_t slot = line / 2 + 1;
    if (line % 2 == 0) return slot_button_index(buttons, slot);
    int32_t highest = kNavNone;
    for (size_t i = 0; i < buttons.size(); ++i) {
        const equip_key_t& k = buttons[i];
        if (k.slot != slot || k.socket < 0) continue;
        if (k.socket == column) return int32_t(i);
        if (highest == kNavNone || k.socket > buttons[size_t(highest)].socket) highest = int32_t(i);
    }
    return highest;
}

// The button of slot 3 (slot button counting as column -1) nearest to the
// column; the first in list order on a tie; the slot-3 button without a column.
int32_t nearest_in_slot3(const std::vector<equip_key_t>& buttons, int32_t column) {
    if (column == kNoSocketColumn) return slot_button_index(buttons, 3);
    int32_t best = kNavNone;
    int64_t best_distance = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].slot != 3) continue;
        // For column 1 the slot button is 2 away and socket 0 is 1 away. The 64-bit difference
        // cannot overflow.
        const int64_t d = std::llabs(int64_t(buttons[i].socket) - int64_t(column));
        if (best == kNavNone || d < best_distance) {
            best = int32_t(i);
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

// Moving up or down keeps the socket column, and only a sideways move changes it. From socket 2 of
// slot 1, going down through a slot 2 with sockets 0 and 1 stops at socket 1, yet slot 3 is
// entered at socket 2 again if it has one.
equip_nav_t equip_navigate(const std::vector<equip_key_t>& buttons, int32_t current, int32_t dx, int32_t dy,
                           bool fresh, int32_t socket_column) {
    equip_nav_t out;
    out.socket_column = socket_column;
    // Remove-all lies above slot 1 and, going round, below slot 3. Down leads to slot 1 even on a
    // repeat, up needs a new press, and sideways does nothing.
    if (current == kNavRemoveAll) {
        if (dy > 0)
            out.target = slot_button_index(buttons, 1);
        else if (dy < 0 && fresh)
            out.target = nearest_in_slot3(buttons, socket_column);
        return out;
    }
    if (current < 0 || size_t(current) >= buttons.size()) return out;
    const equip_key_t key = buttons[size_t(current)];
    if (dy != 0) {
        if (dy < 0 && key.slot == 1 && key.socket < 0) {
            out.target = kNavRemoveAll;
            return out;
        }
        const bool last_line_of_slot3 = key.slot == 3 && (key.socket >= 0 || !has_sockets(buttons, 3));
        if (dy > 0 && last_line_of_slot3 && fresh) {
            out.target = kNavRemoveAll;
            return out;
        }
        int32_t line = line_of(key);
        for (int32_t step = 0; step < kMaxSteps; ++step) {
            line += dy;
            // A new press wraps from -1 to 5 and from 6 to 0. The exits to remove-all above take
            // the ordinary cases, so this is reached only when buttons are missing at that end.
            if (line < 0 || line >= kLines) {
                if (!fresh) return out;  // an auto-repeat stops at the ends
                line = (line + kLines) % kLines;
            }
            const int32_t found = button_on_line(buttons, line, socket_column);
            if (found != kNavNone) {
                out.target = found;
                return out;
            }
        }
        return out;
    }
    // Sideways moves exist only between the sockets of one slot. Without a neighbour, a new press
    // goes to the far end: with sockets 0 to 2, right from 2 leads to 0, while a repeat stays put.
    if (dx != 0 && key.socket >= 0) {
        int32_t lowest = kNavNone, highest = kNavNone;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const equip_key_t& k = buttons[i];
            if (k.slot != key.slot || k.socket < 0) continue;
            if (k.socket == key.socket + dx) {
                out.target = int32_t(i);
                out.socket_column = k.socket;
                return out;
            }
            if (lowest == kNavNone || k.socket < buttons[size_t(lowest)].socket) lowest = int32_t(i);
            if (highest == kNavNone || k.socket > buttons[size_t(highest)].socket) highest = int32_t(i);
        }
        if (!fresh) return out;
        out.target = dx < 0 ? highest : lowest;
        if (out.target != kNavNone) out.socket_column = buttons[size_t(out.target)].socket;
    }
    return out;
}

// ---- the phase -----------------------------------------------------------------------------

equip_phase_t::equip_phase_t(const std::shared_ptr<equip_phase_t>& self, system_t* system_)
    : has_system_t(system_), phase_t(system_), buttons_node_t(self, system_, kInputOrder, true) {
    attach_self(self);
    system->draw_root.add(std::static_pointer_cast<drawer::node_t>(self));
}

equip_phase_t::~equip_phase_t() {
    // Deactivation leaves the dimming and the moved equipment view in place, so both are undone
    // here.
    if (!dimmed) return;
    if (system->name_viewer) system->name_viewer->attributes.brightness = 1.0;
    if (system->status_viewer) system->status_viewer->attributes.brightness = 1.0;
    if (system->elements_viewer) system->elements_viewer->attributes.brightness = 1.0;
    if (system->gem_viewer) system->gem_viewer->attributes.brightness = 1.0;
    if (system->equip_viewer) {
        system->equip_viewer->set_zoom(1.0f);
        system->equip_viewer->attributes.x = -394;
        system->equip_viewer->attributes.y = -199;
    }
}

void equip_phase_t::activate(const std::shared_ptr<virtual_t>&) {
    // The delay starts before the focus is released, so that an on_change from the release cannot
    // overwrite the remembered button.
    focus_delay = 1;
    release_focus();
    active = true;
    dimmed = true;
    if (system->name_viewer) system->name_viewer->attributes.brightness = kDimmed;
    if (system->status_viewer) system->status_viewer->attributes.brightness = kDimmed;
    if (system->elements_viewer) system->elements_viewer->attributes.brightness = kDimmed;
    if (system->gem_viewer) system->gem_viewer->attributes.brightness = kGemDimmed;
    equip_viewer_t* viewer = system->equip_viewer.get();
    buttons.clear();
    if (!viewer) {
        remove_all_button.reset();
        return;
    }
    viewer->set_zoom(kZoom);
    viewer->attributes.x = -125;
    viewer->attributes.y = -8;
    // The list keeps weak references, so its readers lock each entry and skip the expired ones.
    for (const std::shared_ptr<equip_viewer_t::button_t>& b : viewer->make_buttons()) {
        buttons.push_back(b);
        add_button(b);
    }
    remove_all_button = add_button(std::make_shared<images_button_t>(
        *viewer, button_point_t{100.0f, -88.0f},
        std::make_shared<battle::shapes::image_drawer_t>(kRemoveAllImage),
        std::make_shared<battle::shapes::image_drawer_t>(kRemoveAllHover), 1.0f, true, false));
    enable_token = enable();
}

std::shared_ptr<virtual_t> equip_phase_t::deactivate() {
    active = false;
    focus_delay = 1;
    release_focus();
    help_comment.reset();
    enable_token.reset();
    buttons.clear();
    remove_all_button.reset();
    return nullptr;
}

void equip_phase_t::draw(drawer::draw_context_t&) {
    // The count starts at 1 and grows with each draw: 2, 3 and 4 return, and the fourth call
    // reaches 5, clears the count and restores the focus.
    if (focus_delay == 0) return;
    if (++focus_delay < 5) return;
    focus_delay = 0;
    restore_focus();
}

// The exact button is preferred, then the button of the remembered slot, then that of slot 1. If
// socket 3 of slot 2 was remembered but only two sockets are left, slot 2's button is taken.
// Without any button nothing happens.
void equip_phase_t::restore_focus() {
    std::shared_ptr<ronsel::button_t> target;
    const int32_t slot = system->unit_memory.equip_slot, socket = system->unit_memory.equip_socket;
    if (slot == kRemoveAllSlot && remove_all_button) target = remove_all_button;
    std::shared_ptr<ronsel::button_t> first, second;
    if (!target) {
        for (const auto& weak : buttons) {
            std::shared_ptr<equip_viewer_t::button_t> b = weak.lock();
            if (!b) continue;
            if (b->slot == slot && b->socket == socket) {
                target = b;
                break;
            }
            if (b->socket < 0 && b->slot == slot && !first) first = b;
            if (b->socket < 0 && b->slot == 1 && !second) second = b;
        }
    }
    if (!target) target = first ? first : second;
    if (!target) return;
    const auto& c = system->input_root.cursor();
    const bool by_keys = system->last_device == inputter::device::keyboard;
    // The button is lit only after keyboard use and a successful warp, while the viewer is told of
    // it in either case.
    if (target->warp_cursor_near(false, true, button_point_t{c.x, c.y}, by_keys, true) && by_keys) light(target);
    if (system->equip_viewer) system->equip_viewer->on_change(target);
}

bool equip_phase_t::page_keys(inputter::state_t& state) {
    if (!(state.on_top && state.window_active) || !active) return false;
    const int32_t s = unit_switch_input(0);
    if (s == 0) return false;
    state.input_available = false;
    // The shift is kept in the system because this phase may be gone after the call below.
    system->unit_memory.unit_shift = s > 0 ? 4 : -4;
    suicide();  // may end this phase: the caller touches nothing after it
    return true;
}

void equip_phase_t::navigate(inputter::state_t& state) {
    const direction_t r = read_direction(state, false, true);
    if (r.kind == 0 || !is_enabled_now()) return;
    const bool fresh = r.kind == 1;
    // Both lists are filled together and skip the same expired buttons, so an index from
    // equip_navigate fits either.
    std::vector<equip_key_t> keys;
    std::vector<std::shared_ptr<equip_viewer_t::button_t>> live;
    for (const auto& weak : buttons)
        if (std::shared_ptr<equip_viewer_t::button_t> b = weak.lock()) {
            keys.push_back({b->slot, b->socket});
            live.push_back(b);
        }
    int32_t current = kNavNone;
    const std::shared_ptr<ronsel::button_t> f = focused();
    for (size_t i = 0; i < live.size(); ++i)
        if (f && live[i] == f) current = int32_t(i);
    // Remove-all is recognised by the cursor lying on it, and only when no equipment button has
    // the focus.
    if (current == kNavNone && remove_all_button && remove_all_button->is_hit_by_cursor(*core))
        current = kNavRemoveAll;
    const equip_nav_t nav = equip_navigate(keys, current, r.dx, r.dy, fresh, socket_column);
    socket_column = nav.socket_column;
    std::shared_ptr<ronsel::button_t> target;
    if (nav.target == kNavRemoveAll)
        target = remove_all_button;
    else if (nav.target >= 0)
        target = live[size_t(nav.target)];
    if (target) {
        const auto& c = system->input_root.cursor();
        const bool vertical = r.dy != 0;
        // Only a successful warp consumes the input and may start a socket column; a column
        // already remembered is not replaced here.
        if (target->warp_cursor_near(!vertical, vertical, button_point_t{c.x, c.y}, true, false)) {
            light(target);
            if (socket_column == kNoSocketColumn && nav.target >= 0 && keys[size_t(nav.target)].socket >= 0)
                socket_column = keys[size_t(nav.target)].socket;
            state.input_available = false;
        }
        return;
    }
    if (r.dy != 0 && fresh) warp_to_nearest(state, true);
}

void equip_phase_t::update(inputter::state_t& state) {
    // The order matters: page_keys may end the phase, so its success must return at once, and
    // navigate runs before the base update so that the input it consumed is already marked.
    if (page_keys(state)) return;
    navigate(state);
    buttons_node_t::update(state);
}

void equip_phase_t::on_click(const std::shared_ptr<ronsel::button_t>& button, inputter::device device) {
    if (button && button == remove_all_button) {
        // The unit is taken from the first equipment button that is still alive and still has one;
        // without it the click is refused.
        std::shared_ptr<unit_dat_t> unit;
        for (const auto& weak : buttons)
            if (auto b = weak.lock())
                if ((unit = b->unit.lock())) break;
        if (!unit) {
            play_camp_sound("se003");
            return;
        }
        play_camp_sound("se001");
        system->unit_memory.equip_slot = kRemoveAllSlot;
        system->unit_memory.equip_socket = -1;
        system->master->push(pre_shared_make<all_remove_phase_t>(system, std::weak_ptr<unit_dat_t>(unit)));
        return;
    }
    auto* b = dynamic_cast<equip_viewer_t::button_t*>(button.get());
    std::shared_ptr<unit_dat_t> unit = b ? b->unit.lock() : nullptr;
    if (!unit) {
        play_camp_sound("se003");
        return;
    }
    system->unit_memory.equip_slot = b->slot;
    system->unit_memory.equip_socket = b->socket;
    const int32_t slot = b->slot, socket = b->socket;
    play_camp_sound("se001");
    system->last_device = device;
    if (socket < 0) {
        system->master->push(pre_shared_make<equip_item_phase_t>(system, unit, slot));
        return;
    }
    socket_column = socket;
    // The kind travels with the gem list, where 1 makes the detail panel receive the slot.
    const int32_t kind = socket_kind_of(socket, unit->gem_slots(slot).first);
    system->master->push(pre_shared_make<equip_gem_phase_t>(system, unit, slot, socket, kind));
}

bool equip_phase_t::may_remember() const {
    // Changes are not remembered while the focus waits to be restored, while the phase is
    // inactive, or while the cursor moves by itself.
    return focus_delay == 0 && active && !shell::is_cursor_auto_move_active();
}

void equip_phase_t::on_change(const std::shared_ptr<ronsel::button_t>& button) {
    if (button && button == remove_all_button) {
        comment_item_t help;
        help.left[0].emplace_back(find_bt_text(0, 101), 0);
        help_comment = push_comment(std::move(help));
        if (may_remember()) {
            system->unit_memory.equip_slot = kRemoveAllSlot;
            system->unit_memory.equip_socket = -1;
        }
        return;
    }
    help_comment.reset();
    if (!may_remember()) return;
    // A null button fails the cast and leaves the remembered one in place.
    if (auto* b = dynamic_cast<equip_viewer_t::button_t*>(button.get())) {
        system->unit_memory.equip_slot = b->slot;
        system->unit_memory.equip_socket = b->socket;
    }
}

}  // namespace ronsel::camp
