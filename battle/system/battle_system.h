// One battle: the core that the port makes from a start record and runs in
// the process list under the name "Battle". It decides its construction and
// destruction order, the outcome rule, the check of the start record, the
// per-frame callback, teardown and the switch into automatic play; the
// battle's phases run inside the core framework.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battle/system/event_rules.h"
#include "battle/system/field_state.h"
#include "battle/system/group_loader.h"
#include "battle/system/results.h"
#include "rlib/core.h"
#include "rlib/field_container.h"

namespace ronsel {

class user_dat_t;
class battle_info_t;
namespace battle::calculator {
struct span_t;
}

namespace battle {

namespace unit {
class unit_t;
}
class auto_t;
namespace phase {
class battle_phases_t;
}

// Start record of a battle or of anything run with the party data.
struct initialize_t : core::initialize_t {
    std::shared_ptr<user_dat_t> party;
    int32_t flag = 0;        // handed on as the field container's flag
    int32_t base_level = 0;  // enemy levels are relative to it
};

// Start record of a battle made by the port.
struct battle_initialize_t : initialize_t {
    int32_t group = 0;  // the battle group file to load
};

// Holds the battle info first, so that the master tables stay loaded until
// the rest of the battle is gone.
struct pre_system_t {
    pre_system_t();
    std::shared_ptr<battle_info_t> info;
};

// What the battle group file sets up for one encounter (the constructor's
// values are the ones a group without commands leaves).
struct encounter_t {
    bool escape_allowed = true;
    bool drops_enabled = true;
    bool experience_enabled = true;
    bool choice_point_option = false;
    bool phase_option = true;
    bool continue_allowed = false;
    int32_t field_number = 0;
    int32_t unit_count[2] = {};  // of side 1 and side 2
    int32_t enemy_columns = 0, enemy_rows = 0;
    int32_t large_enemy_margin = 0;  // cells added to both ends of the enemy side's framing
};

// What the battle screen makes for the battle core: the element guide, the
// element power gauge (made with side 1's element points) and the
// automatic-play indicator. Each display stays on the screen while its handle
// is held; the handle is untyped because the display is the presentation's
// own, which the system only keeps. The gauge's values change through the
// setters (nothing without a gauge). Without the presentation no display is
// made.
class battle_screen_port {
public:
    virtual ~battle_screen_port() = default;
    virtual std::shared_ptr<void> make_element_guide(core::core_t& battle);
    virtual std::shared_ptr<void> make_element_power(core::core_t& battle, const std::array<int32_t, 6>& points);
    virtual std::shared_ptr<void> make_auto_indicator(core::core_t& battle);
    // The gauge's points, without pops.
    virtual void set_element_power(const std::array<int32_t, 6>&) {}
    // The gauge's points, every changed number popping on the battle's screen.
    virtual void set_element_power_popping(core::core_t&, const std::array<int32_t, 6>&) {}
    // The points that chosen commands hold back, by element, counted into the
    // gauge's numbers.
    virtual void show_ep_reservations(const std::map<int32_t, std::vector<std::weak_ptr<int32_t>>>&) {}
};
battle_screen_port& battle_screen();
// nullptr puts the stand-in back.
void install_battle_screen(battle_screen_port* port);

class system_t : public pre_system_t, public core::core_t {
public:
    // Only through pre_shared_make; takes the start record over from the
    // holder (which is left empty).
    system_t(const std::shared_ptr<system_t>& self, std::unique_ptr<core::initialize_t>& holder);
    ~system_t() override;

    // The outcome rule: undecided while both sides have a live unit.
    int32_t result() override { return outcome(); }
    bool on_start() override { return initialize(); }
    void invoke_callback() override;
    void finalize() override { teardown(); }

    int32_t outcome();
    // Start check: true for a battle start record; the record is deleted
    // either way, so a second run finds none and fails.
    bool initialize();
    void teardown();

    // Automatic play: stops the current controller, then 0 leaves it off;
    // other modes make a new one (1 with its indicator and the configured
    // speed, others at the current speed).
    void set_auto(int32_t mode);
    void reset_speed() { speed = 1.0; }

    // With false releases both element displays; with true makes each one
    // that is missing (the guide first, then the power panel).
    void show_element_displays(bool show);
    // The element power gauge, when shown, takes the points (by element, 1
    // to 5) and pops the numbers that changed.
    void pop_element_points(const std::vector<int32_t>& values);
    // The first time only: numbers the party's units by unit number and gives
    // each its status panel slot.
    void number_units_once();
    // A unit made and registered in the unit set (see the group loader).
    void add_unit(const std::shared_ptr<unit::unit_t>& unit);
    // Takes the unit out of the unit list (its owner); the unit may be
    // destroyed before this returns.
    void remove_unit(const unit::unit_t& unit);

    // A one-shot callback run by the next per-frame callback hook.
    std::function<void()> pending_callback;

    inputter::container_t input;
    // The 3-D scene the units, effects and drawings of the battle live in;
    // also the core's drawing root. Camera keys follow the start flag.
    field::container_t field;
    std::shared_ptr<user_dat_t> party;
    // The unit set: serials, the roster, side 1's element points (from the
    // party's energy points) and the field condition.
    std::unique_ptr<field_state_t> unit_set;
    // The battle's units of both sides, in the order they were made.
    std::vector<std::shared_ptr<unit::unit_t>> units;
    int32_t flag = 0;
    int32_t base_level = 0;
    std::unique_ptr<core::initialize_t> start;
    // {min x, min y, max x, max y} of the two sides' areas.
    int32_t player_area[4] = {};
    int32_t enemy_area[4] = {};
    encounter_t encounter;
    // The units a call for help may bring (the group's command-9 lines), in order.
    std::vector<unit_install_t> reinforcement_list;
    // The current automatic-play controller (empty while off). Its owner is
    // the core's owner list, so it can leave by itself.
    std::weak_ptr<auto_t> auto_controller;
    std::shared_ptr<void> element_guide;
    std::shared_ptr<void> element_power;
    // Commands 8, 11 and 12 of the battle group.
    event_rules_t event_rules;
    // The party's preferred targets, kept across turns by the calculation.
    std::shared_ptr<calculator::span_t> preferred_targets;
    // The battle's turn number, counted by the upkeep.
    int32_t turn_number = 0;
    defeat_records_t defeats;
    std::shared_ptr<unit::finalize_results_t> results;  // made once (finalize_results)
    bool units_numbered = false;
    // What the battle's stages and its vital step ask of this battle; installed
    // for them from the construction to the destruction of the battle.
    std::unique_ptr<phase::battle_phases_t> phases;

private:
    // Puts the stand-ins back where this battle's answers are still installed.
    void uninstall_phases();
};

// The process-wide battle-area bounds {player area, enemy area} (eight
// integers, each area {min x, min y, max x, max y}) as the target areas and
// the choice of cells read them (the field rectangles of the two sides,
// calc/target_area.h): the group loading and the reinforcements store the
// battle's own two areas here.
using battle_area_bounds_t = std::array<int32_t, 8>;
void store_battle_area_bounds(const battle_area_bounds_t& bounds);
// Stores the battle's player and enemy areas as the bounds.
void store_battle_area_bounds(const system_t& battle);
const battle_area_bounds_t& battle_area_bounds();
// Whether a battle stored its bounds since the program (or a test) started.
bool battle_area_bounds_stored();
void forget_battle_area_bounds();

// The battle-wide automatic-command factor (1.0 at each battle's start).
float& auto_command_factor();

}  // namespace battle
}  // namespace ronsel
