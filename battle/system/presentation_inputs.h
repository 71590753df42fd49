// What the action presentation reads of the battle calculator's results and
// of the motion data of a character: the least the presentation needs until
// the calculator and the unit model are built in full. Units are referred to
// only through references; everything the presentation asks of a unit goes
// through the battle-system adapter (battle/presentation/presentation_services.h).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ronsel {
struct bt_skill_t;
}

namespace ronsel::battle {

namespace unit {
class unit_t;
struct visual_status_t;
}
struct field_status_t;

// The battle's units state: what the calculator works on and the units-fix
// steps apply to. It is the battle's unit set (battle/system/field_state.h).
class field_state_t;
using units_state_t = field_state_t;

namespace calculator {

// One side's collection of chosen commands.
class commands_t;

// A units-fix record: applying it brings the battle screen's element gauges
// up to date. The calculator derives its records from this base.
class units_fix_t {
public:
    virtual ~units_fix_t() = default;
};

// The element points an action earned and spent, for the element power
// gauge: each gain flies from the unit that earned it into the element's
// number, one point at a time; spent points go at once.
class ep_change_t : public units_fix_t {
public:
    struct gain_t {
        int32_t element = 0;
        int32_t unit_id = 0;
        std::weak_ptr<unit::unit_t> unit;
        int32_t count = 0;
    };
    // By element, ascending; gains of one element in the order they came.
    std::multimap<int32_t, gain_t> gains;
    // Element -> points spent.
    std::map<int32_t, int32_t> losses;

    void add_gain(int32_t element, int32_t unit_id, std::weak_ptr<unit::unit_t> unit, int32_t count) {
        gains.emplace(element, gain_t{element, unit_id, std::move(unit), count});
    }
};

// A conditions-fix record: applied to the units' displayed conditions.
class conditions_fix_t {
public:
    virtual ~conditions_fix_t() = default;
    // The field-condition snapshot the field state adopts (none: nothing to adopt).
    std::shared_ptr<const field_status_t> field_status;
};

// A unit's displayed state after the action.
struct unit_fix_t {
    float hp_after = 0.0f;
    float mp_after = 0.0f;
    // The calculator's snapshot of the unit after the action, when it took one.
    std::shared_ptr<const unit::visual_status_t> snapshot;
};

struct revival_t {
    int32_t group = 0;  // 1 or 2
};

// A grid cell key: column, row, side.
struct cell_key_t {
    int32_t column = 0;
    int32_t row = 0;
    int32_t side = 0;
    friend bool operator==(const cell_key_t&, const cell_key_t&) = default;
};

// The presentation's view of one affected unit of an action (the action's
// actor entry has the same fields), kept apart from the calculator's own
// records until the presentation reads those.
struct action_unit_view_t {
    std::weak_ptr<unit::unit_t> unit;
    unit::unit_t* unit_ptr = nullptr;
    int32_t side = 0;  // 1: the player's side
    float hp_amount = 0.0f, mp_amount = 0.0f;  // negative: a loss
    float hp_before = 0.0f, mp_before = 0.0f;
    std::vector<uint32_t> added_conditions;
    std::vector<int32_t> singly_ids;
    std::unique_ptr<unit_fix_t> fix;
    bool standing = true;
    int32_t kill_mark = 0;  // 1: taken by a kill procedure
    std::unique_ptr<revival_t> revival;
    uint32_t streak_b = 0, streak_a = 0;
    bool hit = false, no_dodge = false, flinch = false;
    int32_t popup_mode = 0;  // negative: no miss popup
    float streak_bonus = 0.0f;
    int32_t emphasis = 0;
};

// The presentation's view of one computed action. The inherited entry is the
// actor's own.
struct action_view_t : action_unit_view_t {
    std::shared_ptr<action_view_t> follow_up;
    bool chained = false;
    bool reversed = false;
    int32_t element = 0;
    cell_key_t target_cell;
    std::vector<cell_key_t> target_cells;
    std::vector<action_unit_view_t> targets;
    const bt_skill_t* skill = nullptr;
    int32_t escape_result = 0;
    bool includes_actor = false;
    float reach_factor = 0.0f;   // times the actor's reach: how far from the target it stands; 0: none
    int32_t summon_monster = 0;  // the monster the action calls (negative: a call without its record)
    std::vector<std::weak_ptr<unit::unit_t>> interrupted_units, knocked_out, leaving_units;
    std::unique_ptr<units_fix_t> units_fix_at_hit, units_fix_early, units_fix_at_end;
    std::unique_ptr<conditions_fix_t> conditions_fix;
};

// What one calculation gives: the actions in order (entries may be empty)
// and the units-fix records the action phase schedules.
struct calculation_t {
    std::vector<std::shared_ptr<action_view_t>> actions;
    std::vector<std::unique_ptr<units_fix_t>> units_fixes;
};

// True when the entry's unit falls by the action: its fix leaves less than
// 1 HP, or without a fix it did not stand when the action began.
bool knocked_out_of(const action_unit_view_t& entry);

}  // namespace calculator

// A character's motion for one skill, as the builder reads it. The script is
// the motion scripts' own (read by their pass).
class motion_script_t;
struct motion_entry_t {
    struct timing_override_t {
        std::vector<double> hits;
        double end = 0.0;
    };
    std::optional<timing_override_t> timing;
    std::string animation;
    std::shared_ptr<const motion_script_t> script;
};

// A unit's timing of one animation.
struct motion_timing_t {
    double launch = 0.0;
    std::vector<double> hits;
    double end = 0.0;
    uint8_t flags[2] = {0, 0};  // flags[1]: the motion ends at the end time
};

}  // namespace ronsel::battle
