// The battle group file "btG%05d.dat": the encounter a battle starts with.
// Its root is an array of command lines (each an array: command number, then
// the command's values by position). A line [0, weight] opens a group; lines
// before the first header are common to every draw. The loader runs the
// common lines, draws one group by weight and runs its lines, places the
// queued enemies, counts both sides' units, frames the camera on both sides
// and starts the opening.
//
// Commands: 1, 6, 7 ignored; 2 field and party; 3 one enemy on a cell; 4 the
// enemy grid size; 5 one enemy for the automatic placement; 8, 11, 12 event
// rules; 9, 10 reinforcements; 13 the automatic-command factor.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "battle/system/grid.h"
#include "battle/system/turn_chain.h"
#include "foundation/system/random.h"
#include "foundation/values/value_tree.h"

namespace ronsel {
struct bt_unit_t;
class unit_dat_t;
}

namespace ronsel::battle {

class system_t;
struct battle_initialize_t;
namespace unit {
class unit_t;
}

// What the enemy commands read from a line.
struct unit_install_t {
    int32_t race = 0;
    int32_t variant = 0;
    float scale = 1.0f;
    int32_t level = 0;   // relative to the base level unless option bit 1 is set
    uint16_t option = 0;
};

// One load: the battle and the command-5 lines kept for the placement.
struct group_context_t {
    system_t& battle;
    std::vector<packed_value_t> deferred;
};

// The rules of the encounter that other parts of the battle keep: the
// automatic placement, the reinforcements and the event rules. Each gets the
// whole command line. The default hands each line on to the code that keeps
// its rule (placement.h, reinforcements.h, event_rules.h).
class group_rules_port {
public:
    virtual ~group_rules_port() = default;
    virtual void reset_reinforcement_rule(system_t& battle);
    // The command-5 lines in queue order.
    virtual void place_automatically(system_t& battle, const std::vector<packed_value_t>& lines);
    virtual void add_reinforcement(system_t& battle, const packed_value_t& line);
    virtual void set_reinforcement_rule(system_t& battle, const packed_value_t& line);
    virtual void add_hit_point_event(system_t& battle, const packed_value_t& line);
    virtual void add_protected_race(system_t& battle, const packed_value_t& line);
    virtual void set_bond_events(system_t& battle, const packed_value_t& line);
    // Whether command 12 set the bond events; then the bond unit is linked.
    virtual bool has_bond_events(system_t& battle);
    virtual void link_bond_unit(system_t& battle);
    // How much one action of a unit of the acting race may take off a unit of
    // the target race: infinity when the target is not protected, a value
    // below the largest finite real when it is (0: no harm at all).
    virtual float protection_value(int32_t acting_race, int32_t target_race);
};
group_rules_port& group_rules();
// nullptr puts the default back.
void install_group_rules(group_rules_port* port);

// "btG%05d" of the group number.
std::string group_file_name(int32_t group);

// Loads and runs the group file of the start record; throws
// std::runtime_error("Can't load group. <n>") when the root holds no array.
void load_group(system_t& battle, const battle_initialize_t& start);

// The group drawn from the weights (file order); groups of weight 0 or less
// are never drawn; none when no weight is positive.
std::optional<size_t> draw_group(const std::vector<int32_t>& weights, xorshift128_t rng);

// Runs one command line.
void dispatch_group_command(group_context_t& context, const packed_value_t& line);

// An enemy-side unit from the record at the cell; empty (and one error line)
// when it cannot be made.
std::shared_ptr<unit::unit_t> install_unit(system_t& battle, const unit_install_t& record, const grid_position_t& cell,
                                           bool summoned);
// Makes the battle unit and registers it with the battle; empty on failure.
std::shared_ptr<unit::unit_t> make_battle_unit(system_t& battle, const std::shared_ptr<unit_dat_t>& data,
                                               const bt_unit_t* record, const grid_position_t& cell,
                                               uint32_t appearance, float scale);

// Whether a unit of the side is alive.
bool side_has_live_unit(const system_t& battle, int32_t side);
// The live units not on side 1.
int32_t count_live_foes(const system_t& battle);

}  // namespace ronsel::battle
