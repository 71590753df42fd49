// The per-turn vital step of the turn end: recovery and damage over time from
// passive abilities, and the MP that side-1 units recover each turn. The
// effects are grouped by vital and sign; one group is shown per frame with
// popups and one voice, followed by a wait.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "battle/system/turn_phases.h"

namespace ronsel::battle {
struct voice_entry_t;
}

namespace ronsel::battle::phase {

// One passive command of kind 14: a vital kind (1 HP, 2 MP) and a pair
// {flat, fraction of the maximum} per target class 1 to 3.
struct turn_vital_t {
    int32_t kind = 14;
    int32_t passive_id = 0;
    int32_t vital = 0;
    std::array<std::pair<float, float>, 3> pairs{};
    const std::pair<float, float>& pair_for(int32_t faction) const {
        return pairs[size_t(std::clamp(faction, 1, 3) - 1)];
    }
};

// What the vital step needs of one battle unit; the battle unit binds it.
class vital_unit_t {
public:
    virtual ~vital_unit_t() = default;
    virtual bool is_alive() const = 0;
    virtual int32_t side() const = 0;
    virtual int32_t faction() const = 0;
    virtual double vital_value(int32_t vital) const = 0;
    virtual double vital_maximum(int32_t vital) const = 0;
    virtual void set_vital(int32_t vital, double value) = 0;
    // Queues a value popup (vital, damage flag, shown value) on the unit.
    virtual void popup(int32_t vital, bool damage, int32_t shown) = 0;
    virtual void play_special_effect() = 0;
    // Adds the unit's voice of `kind` to the candidates when it may speak it.
    virtual void collect_voice(int32_t kind, std::vector<voice_entry_t>& voices) = 0;
    virtual void fade_out() = 0;
    // Advances the unit's conditions by one turn and drops expired ones.
    virtual void tick_conditions() = 0;
    virtual bool defended_this_turn() const = 0;
    // The unit's passive commands of kind 14 with their multiplicities.
    virtual std::vector<std::pair<std::shared_ptr<const turn_vital_t>, uint32_t>> turn_vitals() const = 0;
};

using vital_unit_ref = std::shared_ptr<vital_unit_t>;
using vital_counts_t = std::map<std::shared_ptr<const turn_vital_t>, uint32_t>;
using vital_group_t = std::map<vital_unit_ref, vital_counts_t>;
using vital_groups_t = std::array<vital_group_t, 4>;

// The group of a record for a unit of this faction, or none for a vital kind
// other than HP or MP.
std::optional<size_t> vital_group_index(const turn_vital_t& record, int32_t faction);

// The change of a vital: amount := maximum × fraction + flat; a recovery is
// multiplied by (factor + 1) and is at least 1; a loss is at most -1 and
// only in an undecided battle. None: the entry has nothing to apply.
std::optional<double> vital_change(double maximum, double fraction, double flat, double recovery_factor,
                                   bool undecided);

// The value the popup shows: the whole-number change, or the computed amount
// rounded (halves to even) when the two differ by more than 1.
int32_t vital_shown(double before, double after, double amount);

// What the vital step asks of the battle beside the units.
class vital_port {
public:
    virtual ~vital_port() = default;
    virtual void frame_camera();
    // The difficulty's recovery factor for a side (1 or 2) and vital.
    virtual double recovery_factor(int32_t side, int32_t vital);
    virtual void play_voice_list(const std::vector<voice_entry_t>& voices);
};
vital_port& vital_services();
void install_vital_services(vital_port* port);

// The collector over the roster: ticks every unit's conditions, gives every
// live side-1 unit its own MP record (fraction mp_rate, grown by
// defend_factor × mp_rate when it defended in an undecided battle) and counts
// every passive record in its group. Records with another vital kind are
// ignored.
struct vital_collection_t {
    std::vector<std::shared_ptr<const turn_vital_t>> kept;
    vital_groups_t groups;
};
vital_collection_t collect_vitals(const std::vector<vital_unit_ref>& roster, float mp_rate, float defend_factor,
                                  bool undecided);

class vital_phase_t : public turnchange_phase_t {
public:
    vital_phase_t(const std::shared_ptr<vital_phase_t>& self, const top_ref& owner, device by,
                  std::vector<std::shared_ptr<const turn_vital_t>> kept, vital_groups_t groups);
    void advance(inputter::state_t& state) override;
    int32_t stage = 0;
    double wait = 0;
    const vital_groups_t& groups() const { return groups_; }

private:
    std::vector<std::shared_ptr<const turn_vital_t>> kept_;
    vital_groups_t groups_;
};

}  // namespace ronsel::battle::phase
