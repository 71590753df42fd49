// The evaluation of one action: constructing its result charges the user,
// builds one target record per target, runs the chain and hit steps and the
// skill's procedures in order, takes the snapshots and the field's change
// logs, and gives every unit that died in the action the chance of a
// passive revival. The chain tracker remembers the previous action of the
// turn and counts how often the same units are hit by consecutive actions.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "battle/system/calc/records.h"
#include "foundation/system/random.h"

namespace ronsel::battle {
class field_state_t;
}

namespace ronsel::battle::calculator {

// Which chain count: kind A (same side 1 and point type) or kind B (the next
// point type of the cycle 1 -> 2 -> 3 -> 4 -> 5 -> 1).
enum class chain_kind_t { a, b };

struct chain_entry_t {
    int32_t count = 0;
    unit_ref_t unit;
};
using chain_counts_t = std::map<const unit::unit_t*, chain_entry_t>;
// Units hit by the previous action, sorted by identity.
using hit_list_t = std::vector<const unit::unit_t*>;

// Counts before an action into chain_a or chain_b of each target; nothing is stored.
void count_chains_before(bool continues, std::vector<target_data_t>& targets, const chain_counts_t& counts,
                         const hit_list_t& previous_hits, chain_kind_t which);
// Counts after an action: a new map replaces counts; when the user is on
// side 1 and some target's count is above 1, one of them, drawn with the
// generator, earns side 1 one point of the skill's point type.
void count_chains_after(int32_t side, int32_t point_type, bool continues, std::vector<target_data_t>& targets,
                        chain_counts_t& counts, const hit_list_t& previous_hits, chain_kind_t which,
                        field_state_t* field, xorshift128_t& generator);

// The flow's memory of the previous action of one calculation.
class chain_tracker_t {
public:
    // field: the battle field state of the side points (may be null);
    // generator: the shared generator of the chain draws.
    chain_tracker_t(field_state_t* field, xorshift128_t& generator) : field(field), generator(&generator) {}

    // Whether an action of the side and point type continues a chain.
    bool continues(chain_kind_t which, int32_t side, int32_t point_type) const;
    // The steps around the procedures of an action.
    void before_action(result_t& result);
    void after_action(result_t& result);

    field_state_t* field = nullptr;
    xorshift128_t* generator = nullptr;
    int32_t last_side = 0;
    int32_t last_point_type = 0;
    hit_list_t last_hits;
    chain_counts_t counts_a;
    chain_counts_t counts_b;
};

// The HP recovery factor of a side: 1 + the difficulty's recovery value of it.
double hp_recovery_factor(int32_t side);

// Gives the unit of the record the chance of a passive revival (kind 16).
void passive_revival(unit_data_t& record);

// Evaluates one action; the request's lists are taken over.
std::unique_ptr<result_t> construct_result(chain_tracker_t& tracker, action_request_t& request);

}  // namespace ronsel::battle::calculator
