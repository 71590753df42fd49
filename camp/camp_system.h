// The camp: the party-management mode that a script or the battle starts
// through the port. The system object owns the camp's input and drawing
// roots, the viewers and selectors of its screen, the unit memory its phases
// share and the phase stack; the mode ends when the stack runs dry.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "battle/presentation/buttons.h"
#include "rlib/core.h"
#include "rlib/drawing_tree.h"
#include "rlib/input_tree.h"
#include "rlib/suicidable.h"
#include "rlib/virtual.h"

namespace ronsel {

class user_dat_t;
class unit_dat_t;
class common_info_t;

namespace shape {
class named_image_drawer_t;
}

namespace camp {

class system_t;
class master_t;
class buttons_node_t;
class char_viewer_t;
class statuss_viewer_t;
class status_viewer_t;
class elements_viewer_t;
class name_viewer_t;
class equip_viewer_t;
class gem_viewer_t;
class command_selector_t;
class unit_selector_t;

// The start parameters of a camp.
struct initialize_t : core::initialize_t {
    std::shared_ptr<user_dat_t> party;
    std::shared_ptr<unit_dat_t> unit;  // the single unit of a battle camp; empty for a script's camp
    int32_t field_id = 0;              // btField record whose camp picture is the background
};

// The last command and the per-unit cursor memory of the phases.
struct unit_memory_t {
    int32_t last_command = -1;
    int32_t gem_phase_memory = 0;
    float gem_list_scroll = 0.0f;
    int32_t magic_phase_memory = 0;
    // Saved per-unit values, keyed by the unit's address; a missing key reads 0.
    std::map<const unit_dat_t*, int32_t> equip_slots;
    std::map<const unit_dat_t*, int32_t> equip_sockets;  // value + 1, so a missing entry reads -1
    std::map<const unit_dat_t*, int32_t> skill_list_positions;
    std::map<const unit_dat_t*, std::pair<int32_t, float>> magic_list_positions;
    std::map<const unit_dat_t*, int32_t> magic_use_positions;
    // Phase to reopen on the next (positive) or previous (negative) unit:
    // 1 skill list, 2 magic list, 3 magic use, 4 equipment phase.
    int32_t unit_shift = 0;
    // The unit whose values the fields below hold.
    const unit_dat_t* memory_unit = nullptr;
    int32_t equip_slot = 0;
    int32_t equip_socket = -1;
    int32_t skill_position = 0;  // not saved: 0 after every unit change
    int32_t skill_list_position = 0;
    int32_t magic_list_position = 0;
    float magic_list_scroll = 0.0f;
    int32_t magic_use_position = 0;

    // Saves the per-unit values of memory_unit, then loads those of `unit`.
    void swap_to(const unit_dat_t* unit);
};

// The pointer to the system that every camp node keeps. A virtual base: a
// phase that is also a buttons node keeps one pointer; each class that
// derives from it stores the pointer in its constructor.
class has_system_t {
public:
    explicit has_system_t(system_t* system = nullptr) : system(system) {}
    virtual ~has_system_t() = default;
    system_t* system;
};

// One phase of the camp's phase stack. A phase is owned by the core's owner
// list (attach_to at construction) and ends by leaving it (suicide).
class phase_t : public suicidable_t, public virtual has_system_t {
public:
    ~phase_t() override = default;
    // Called every time the phase becomes the running one; it hooks its
    // callbacks (into `owned`) and rebuilds its nodes there.
    virtual void activate(const std::shared_ptr<virtual_t>& hold) = 0;
    // Another phase is pushed over it: the result becomes the new phase's hold.
    virtual std::shared_ptr<virtual_t> deactivate() { return nullptr; }
    // "se002", the device, the input consumed, and the phase ends.
    virtual void cancel(inputter::state_t& input, bool by_keys);

    // The tokens and nodes kept only while the phase runs.
    std::vector<std::shared_ptr<void>> owned;

protected:
    explicit phase_t(system_t* system_) : has_system_t(system_) { system = system_; }
    // Joins the core's owner list; the maker calls it with the phase's own reference.
    void attach_self(const std::shared_ptr<phase_t>& self);
};

// The phase stack, and the camp's cancel input.
class master_t : public advancer::node_t,
                 public pre_shared::enable_pre_shared_from_this<master_t>,
                 public inputter::node_t {
public:
    static constexpr int32_t kInputOrder = 2;

    master_t(const std::shared_ptr<master_t>& self, system_t* system);

    // Makes the phase the running one (see the camp's phase protocol).
    void push(const std::shared_ptr<phase_t>& phase);
    // One step, then the running phase (or none).
    std::shared_ptr<phase_t> top();
    // False when the stack ran dry.
    bool step();

    void advance(inputter::state_t& state) override;
    bool input(inputter::state_t& state) override;

    std::vector<std::weak_ptr<phase_t>> stack;
    std::weak_ptr<phase_t> current;
    std::shared_ptr<int32_t> life_token;
    system_t* system;

private:
    void drop_expired_top();
};

// Keeps the common battle/camp data (the master tables) for the camp's lifetime.
struct common_user_t {
    common_user_t();
    std::shared_ptr<common_info_t> common;
};

class system_t : public common_user_t, public core::core_t {
public:
    static constexpr const char* kLogName = "Camp";

    // Only through pre_shared_make; takes over the start parameters.
    system_t(const std::shared_ptr<system_t>& self, std::unique_ptr<initialize_t> start);
    ~system_t() override;

    // The run deletes the start parameters.
    bool on_start() override;
    void finalize() override;
    void on_process_released() override;

    // Makes the unit the current one, swaps the unit memory and refreshes
    // every viewer; direction +1 or -1 turns the carousel that way, 0 the
    // shorter way.
    void set_current_unit(unit_dat_t& unit, int32_t direction);
    // The camp's units: the battle's unit alone, or every existing party
    // unit by the race records' order.
    std::vector<std::shared_ptr<unit_dat_t>> unit_list() const;

    std::shared_ptr<user_dat_t> party;
    inputter::container_t input_root;
    drawer::container_t draw_root;
    user_dat_t* party_ptr = nullptr;
    bool single_unit = false;
    int32_t field_id = 0;
    unit_memory_t unit_memory;
    inputter::device last_device = inputter::device::mouse;
    std::unique_ptr<initialize_t> start_parameters;
    std::vector<std::shared_ptr<void>> extra_nodes;
    std::shared_ptr<master_t> master;
    std::shared_ptr<unit_dat_t> current_unit;
    std::shared_ptr<shape::named_image_drawer_t> background;
    master_t* master_ptr = nullptr;
    std::shared_ptr<status_viewer_t> status_viewer;
    std::shared_ptr<elements_viewer_t> elements_viewer;
    std::shared_ptr<name_viewer_t> name_viewer;
    std::shared_ptr<gem_viewer_t> gem_viewer;
    std::shared_ptr<equip_viewer_t> equip_viewer;
    std::shared_ptr<char_viewer_t> char_viewer;
    std::shared_ptr<statuss_viewer_t> statuss_viewer;
    std::shared_ptr<command_selector_t> command_selector;
    std::shared_ptr<unit_selector_t> unit_selector;
    std::weak_ptr<buttons_node_t> focus_owner;

private:
    void build_screen();
};

// The existing members of a party in the order of their race records.
std::vector<std::shared_ptr<unit_dat_t>> party_units_in_order(const user_dat_t& party);

// The background picture name of a btField record: at most the field's 36
// bytes, without its zero; empty when the record has none.
std::string field_picture_name(int32_t field_id);

// The camp's interface sounds by name ("se001" accepted, "se002" back, "se003" refused).
void play_camp_sound(const char* name);

}  // namespace camp
}  // namespace ronsel
