/*
 * Runs the camp screen: it builds the viewers and selectors for the units, switches them between
 * units and decides which phase is in control. One phase is current while the earlier ones wait on
 * a stack of weak pointers, so a phase leaves simply by being destroyed. The next step then finds
 * the current pointer expired and wakes the phase that waits below. Cancel input goes through the
 * stack's master to the current phase, which ends itself. The system constructor must have the
 * start parameters and the master in place before it builds the screen, because building reads the
 * units and pushes the first phase.
 */
#include "camp/camp_system.h"

#include <algorithm>
#include <cstring>

#include "battle/presentation/comment_area.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/data/unit_data.h"
#include "camp/camp_equip_viewers.h"
#include "camp/camp_selectors.h"
#include "camp/camp_viewers.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "rlib/phase_services.h"
#include "shell/window_services.h"

namespace ronsel::camp {

namespace {

constexpr unsigned kCancelKeys[] = {0x01, 0x0E, 0x39};  // Escape, Backspace, Space
constexpr unsigned kCancelPadButton = 1;
constexpr int kRightMouseButton = 1;

// True only on the frame the button goes down: the high bit is set now and was clear in the
// previous state, so a held button cancels once.
bool right_click_pressed(const DIApplication& in) {
    return (in.mouseState.rgbButtons[kRightMouseButton] & 0x80) &&
           !(in.prevMouseState.rgbButtons[kRightMouseButton] & 0x80);
}

template <class Map>
auto memory_value(Map& map, const unit_dat_t* key) {
    return map[key];  // a missing key inserts 0
}

}  // namespace

void play_camp_sound(const char* name) { common::phase::phase_services().play_se(name); }

std::string field_picture_name(int32_t field_id) {
    const bt_field_t* record = find_bt_field(field_id);
    if (!record) return {};
    // The record's name is a fixed array that may be filled to its last byte without a terminator,
    // so the length is bounded by the array size. An unknown field id gives an empty name.
    return std::string(record->camp_picture, strnlen(record->camp_picture, sizeof record->camp_picture));
}

// ---- unit memory -------------------------------------------------------------------

void unit_memory_t::swap_to(const unit_dat_t* unit) {
    // The live fields still belong to the old unit here, so they must be saved before memory_unit
    // changes. Unit pointers serve only as map keys and are not dereferenced.
    if (memory_unit) {
        equip_slots[memory_unit] = equip_slot;
        // Sockets are stored one higher so that the 0 of a missing entry reads back as -1. Socket
        // 2 is stored as 3 and returns as 2; a unit not seen before gets 0 - 1 = -1.
        equip_sockets[memory_unit] = equip_socket + 1;
        skill_list_positions[memory_unit] = skill_list_position;
        magic_list_positions[memory_unit] = {magic_list_position, magic_list_scroll};
        magic_use_positions[memory_unit] = magic_use_position;
    }
    memory_unit = unit;
    // This position is not kept per unit: it restarts at 0 on every swap, even one to the same
    // unit.
    skill_position = 0;
    equip_slot = memory_value(equip_slots, unit);
    equip_socket = memory_value(equip_sockets, unit) - 1;
    skill_list_position = memory_value(skill_list_positions, unit);
    const std::pair<int32_t, float> magic = memory_value(magic_list_positions, unit);
    magic_list_position = magic.first;
    magic_list_scroll = magic.second;
    magic_use_position = memory_value(magic_use_positions, unit);
}

// ---- phases --------------------------------------------------------------------------

void phase_t::attach_self(const std::shared_ptr<phase_t>& self) { suicidable_t::attach_to(system->owned, self); }

void phase_t::cancel(inputter::state_t& input, bool by_keys) {
    play_camp_sound("se002");
    system->last_device = by_keys ? inputter::device::keyboard : inputter::device::mouse;
    // master_t::input ignores a state whose input is no longer available, so one press closes one
    // phase and not the one below it as well.
    input.input_available = false;
    suicide();  // may destroy this phase: nothing after it
}

// ---- the phase stack -------------------------------------------------------------------

master_t::master_t(const std::shared_ptr<master_t>& self, system_t* system)
    : advancer::node_t(0),
      enable_pre_shared_from_this(self),
      inputter::node_t(kInputOrder),
      life_token(std::make_shared<int32_t>(1)),
      system(system) {
    system->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    system->input_root.add_weak(std::static_pointer_cast<inputter::node_t>(self));
    system->liveness.push_back(life_token);
}

void master_t::drop_expired_top() {
    while (!stack.empty() && stack.back().expired()) stack.pop_back();
}

// Makes sure a live phase is current, and returns false when none is left. With a current phase
// gone and a stack of A and an expired B on top, B is dropped, then A is popped and activated.
// Expired entries deeper down stay until they reach the top.
bool master_t::step() {
    if (!current.expired()) return true;
    drop_expired_top();
    if (stack.empty()) return false;
    std::shared_ptr<phase_t> next = stack.back().lock();
    stack.pop_back();
    // Set before activate, so that a phase pushed from within activate finds this one as the
    // running phase and puts it back on the stack.
    current = next;
    // A null hold tells the phase that it is being resumed; push never passes null.
    next->activate(nullptr);
    return true;
}

std::shared_ptr<phase_t> master_t::top() {
    step();
    return current.lock();
}

// Puts the running phase to sleep and starts the given one, handing over the token that deactivate
// returned. If the current phase has already expired, nothing is deactivated and the new phase
// goes on top of those waiting, without waking them. A null phase changes nothing.
void master_t::push(const std::shared_ptr<phase_t>& phase) {
    if (!phase) return;
    drop_expired_top();
    std::shared_ptr<virtual_t> hold;
    std::vector<std::shared_ptr<void>> released;  // goes at the end of the push
    if (std::shared_ptr<phase_t> running = current.lock()) {
        hold = running->deactivate();
        // What the old phase owned is moved out here but destroyed only when push returns, so it
        // is still alive while the new phase activates.
        released.swap(running->owned);
        current.reset();
        stack.push_back(running);
    }
    // A phase that returns no token still yields a non-null hold, which keeps a push distinct from
    // a resume in step.
    if (!hold) hold = std::make_shared<virtual_t>();
    current = phase;
    phase->activate(hold);
}

void master_t::advance(inputter::state_t&) {
    // No phase is left, so the master gives up its reference to the token it registered in the
    // system's liveness list.
    if (!step()) life_token.reset();
}

bool master_t::input(inputter::state_t& state) {
    if (!state.input_available) return true;
    const DIApplication* in = g_DIApplication;
    if (!in) return true;
    bool by_keys;
    if (right_click_pressed(*in)) {
        by_keys = false;
    } else {
        bool pressed = false;
        for (unsigned key : kCancelKeys) pressed = pressed || is_key_newly_pressed(*in, key);
        // The pad is asked only if no cancel key was pressed and a pad is available. Its button
        // then counts as by_keys, so the phase records the keyboard as the last device.
        if (!pressed && shell::is_pad_available()) pressed = is_pad_button_newly_pressed(*in, kCancelPadButton);
        if (!pressed) return true;
        by_keys = true;
    }
    // top() steps first, so if the current phase has just ended the cancel reaches the one resumed
    // in its place. The local pointer keeps the phase alive until cancel returns, even though it
    // ends itself there.
    if (std::shared_ptr<phase_t> phase = top()) phase->cancel(state, by_keys);
    return true;
}

// ---- the system --------------------------------------------------------------------------

common_user_t::common_user_t() : common(acquire_common_info()) {}

system_t::system_t(const std::shared_ptr<system_t>& self, std::unique_ptr<initialize_t> start)
    : core_t(self, start.get(), kLogName, &input_root, &draw_root) {
    party = start->party;
    party_ptr = party.get();
    single_unit = start->unit != nullptr;
    field_id = start->field_id;
    // The start values are read before this move, which leaves start empty. unit_list, called from
    // build_screen, needs start_parameters to be set.
    start_parameters = std::move(start);
    master = pre_shared_make<master_t>(this);
    master_ptr = master.get();
    (void)difficulty_record();  // refreshes the cached difficulty record
    build_screen();
    setup();
}

system_t::~system_t() = default;

bool system_t::on_start() {
    // The start parameters last only until here; party, single_unit and field_id were copied out
    // in the constructor. From now on unit_list takes its units from the party.
    start_parameters.reset();
    return true;
}

void system_t::finalize() {
    // Lets go of the shared comment area before the base class finalizes.
    extra_nodes.clear();
    core_t::finalize();
}

void system_t::on_process_released() { extra_nodes.clear(); }

// A camp started for one unit lists just that unit while the start parameters exist; otherwise the
// party's units are listed, or none without a party.
std::vector<std::shared_ptr<unit_dat_t>> system_t::unit_list() const {
    if (start_parameters && start_parameters->unit) return {start_parameters->unit};
    return party ? party_units_in_order(*party) : std::vector<std::shared_ptr<unit_dat_t>>{};
}

std::vector<std::shared_ptr<unit_dat_t>> party_units_in_order(const user_dat_t& party) {
    std::vector<std::shared_ptr<unit_dat_t>> units = party.existing_units();
    // The sort is stable, so units with equal race positions keep the order existing_units gave
    // them.
    std::stable_sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
        return a->race().position < b->race().position;
    });
    return units;
}

void system_t::build_screen() {
    const std::vector<std::shared_ptr<unit_dat_t>> units = unit_list();

    // The field's picture, before any other camp node; its name is read
    // within its field and checked as a bare resource name by the drawer.
    if (find_bt_field(field_id)) {
        background = std::make_shared<shape::named_image_drawer_t>(field_picture_name(field_id));
        draw_root.add(background);
    }

    // Without units no viewer or selector is created, which is why set_current_unit tests each
    // viewer before using it. The top-level phase is pushed in either case.
    if (!units.empty()) {
        unit_dat_t& first = *units.front();
        current_unit = units.front();
        // Set directly rather than through swap_to, as there is no earlier unit to save. The first
        // later swap then stores the live positions under this unit.
        unit_memory.memory_unit = &first;
        auto place = [](drawer::base_node_t& node, double x, double y) {
            node.attributes.x = x;
            node.attributes.y = y;
        };
        char_viewer = pre_shared_make<char_viewer_t>(this, first, units);
        place(*char_viewer, 0, -4);
        statuss_viewer = pre_shared_make<statuss_viewer_t>(this, first, units);
        place(*statuss_viewer, 0, -240);
        status_viewer = pre_shared_make<status_viewer_t>(this);
        place(*status_viewer, 395, -88);
        status_viewer->show(first, first.total_status(), false);
        elements_viewer = pre_shared_make<elements_viewer_t>(this);
        place(*elements_viewer, 395, 198);
        elements_viewer->show(first.elements(), {}, false);
        equip_viewer = pre_shared_make<equip_viewer_t>(this);
        place(*equip_viewer, -394, -199);
        equip_viewer->show(first);
        gem_viewer = pre_shared_make<gem_viewer_t>(this);
        place(*gem_viewer, -394, 86);
        gem_viewer->show(first);
        name_viewer = pre_shared_make<name_viewer_t>(this);
        place(*name_viewer, 0, 80);
        name_viewer->show(first);
        // The comment area is shared rather than made for the camp, so extra_nodes holds a
        // reference to it until the camp finalizes or its process is released.
        std::shared_ptr<comment_area_t> comments = get_shared_singleton(*this);
        comments->attributes.y = 216;
        extra_nodes.push_back(comments);
        command_selector = pre_shared_make<command_selector_t>(this);
        place(*command_selector, 0, 130);
        unit_selector = pre_shared_make<unit_selector_t>(this, units);
        place(*unit_selector, 0, 40);
    }

    // Comes last because push activates the phase at once, and by then the viewers and selectors
    // it may use must exist.
    master->push(pre_shared_make<toplevel_phase_t>(this));
}

// Makes the unit current, swaps the remembered cursor positions and refreshes the viewers. The
// unit must be owned by a shared pointer, since current_unit is taken from the object itself. The
// direction matters only to char_viewer.
void system_t::set_current_unit(unit_dat_t& unit, int32_t direction) {
    current_unit = std::static_pointer_cast<unit_dat_t>(unit.shared_from_this());
    if (!current_unit) return;
    unit_memory.swap_to(current_unit.get());
    if (status_viewer) status_viewer->show(unit, unit.total_status(), false);
    if (elements_viewer) elements_viewer->show(unit.elements(), {}, false);
    if (equip_viewer) equip_viewer->show(unit);
    if (gem_viewer) gem_viewer->show(unit);
    if (name_viewer) name_viewer->show(unit);
    if (char_viewer) char_viewer->show(unit, direction);
    if (statuss_viewer) statuss_viewer->show(unit);
}

}  // namespace ronsel::camp
