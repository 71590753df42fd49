/*
 * Works out one battle turn as a list of action results and turns those results into views for
 * presentation. calculate builds the turn's command list from the commands given and from
 * automatic ones, then carries the commands out one by one on the battle as each earlier action
 * left it. An action may put counters right behind itself, reorder the party's waiting commands or
 * end the turn. Because the list changes while it is walked, turn_calculation_t holds it together
 * with the results and chain tracker, and calculate must carry the turn flags and take out guards
 * before the first action.
 */
#include "battle/system/calc/calculation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "battle/system/battle_system.h"
#include "battle/data/bt_config.h"
#include "battle/system/calc/aim.h"
#include "battle/system/calc/random_helpers.h"
#include "battle/system/field_state.h"
#include "battle/data/passive.h"
#include "battle/data/unit_data.h"
#include "foundation/system/state_reset.h"

namespace ronsel::battle::calculator {

namespace {

constexpr uint32_t kSecondRevival = 0x1;       // the skill acts on units that are down
constexpr uint32_t kSecondAccuracy = 0x2;      // the accuracy draw decides the hit
constexpr uint32_t kSecondEscape = 0x4;        // the escape draw decides for the whole action
constexpr uint32_t kSecondHalfChance = 0x8;    // each hit stands on a draw of value 31
// Takes a skill out of chains and runs: calc_elemental answers false for it whatever its element.
constexpr uint32_t kSecondNoChain = 0x40000000;
// Overrides kFirstFollowUp: a single counter to such a skill takes its own place in the turn list
// instead of being evaluated inside the result.
constexpr uint32_t kSecondNoFollowUp = 0x200000;
constexpr uint32_t kFirstBothSides = 0x200;    // evasion passives; preferred targets of the party
constexpr uint32_t kFirstFollowUp = 0x1000;    // a single counter follows at once
constexpr uint32_t kFirstPhysical = 0x8000;

// One cache serves the escape draws of all users, whereas hit draws use the decks kept in each
// target's own state. It outlives a single calculation, so earlier escape attempts stay in it
// until the reset function puts an empty cache in its place.
chance_cache_t g_escape_chances;
void reset_escape_chances() { g_escape_chances = chance_cache_t{}; }
const foundation::StateReset kEscapeChanceReset("battle.calculator.escape", foundation::kSubsystemLayer,
                                                reset_escape_chances);

// Walks both lists in step, which works only if both are sorted by ascending pointer; in an
// unsorted list a shared unit can be passed over. With {A, C} and {B, C}, A and then B are skipped
// and C matches. An empty list shares nothing.
bool calc_sorted_share(const std::vector<std::shared_ptr<unit::unit_t>>& a,
                       const std::vector<std::shared_ptr<unit::unit_t>>& b) {
    auto i = a.begin(), j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}

// Only point types 1 to 5 count as elements. An entry without a skill record is never elemental,
// so it neither continues nor starts a chain.
bool calc_elemental(const order_entry_t& e) {
    return e.skill_record && !(e.skill_record->flags2 & kSecondNoChain) && e.point_type >= 1 && e.point_type <= 5;
}

// Two side-1 entries of fixed place whose skills strike a shared unit with
// the same element act back to back.
bool calc_chains_after(const order_entry_t& last, const order_entry_t& next) {
    return last.side == 1 && next.side == 1 && last.fixed && next.fixed && calc_elemental(last) &&
           calc_elemental(next) && last.point_type == next.point_type && calc_sorted_share(last.targets, next.targets);
}

// Whether a passive of kind 28 or 13 applies to the skill: type 3 always, 1
// for a physical skill, 2 for any other.
bool calc_type_applies(int32_t type, bool physical) { return type == 3 || type == (physical ? 1 : 2); }

// The lower bound is applied last and therefore wins if configured bounds cross, a case in which
// std::clamp would be undefined.
double calc_clamp(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// The units of the list that still exist.
template <typename Visit>
void calc_each_unit(const unit::unit_list_t& units, Visit&& visit) {
    for (const std::weak_ptr<unit::unit_t>& ref : units)
        if (std::shared_ptr<unit::unit_t> u = ref.lock()) visit(u);
}

}  // namespace

chance_cache_t& escape_chances() { return g_escape_chances; }

// ---- target predicates

bool may_be_chosen(const unit::unit_t& unit, const bt_skill_t* record) {
    // Side-1 units are gathered whether up or down, and hit_test decides later which of them the
    // skill strikes. For other units the state must fit the skill: down for a revival skill, alive
    // for the rest.
    if (unit.side == 1) return true;
    const bool revival = record && (record->flags2 & kSecondRevival);
    return unit.is_alive() != revival;
}

// Target side 3 admits both sides; another value must equal the unit's side.
bool may_be_chosen_on_side(const unit::unit_t& unit, const skill_t& skill) {
    return may_be_chosen(unit, skill.record) && (unit.side == skill.target_side || skill.target_side == 3);
}

std::vector<std::shared_ptr<unit::unit_t>> units_in_cells(const skill_t& skill, std::vector<grid_t> cells,
                                                          const unit::unit_list_t& units) {
    // The binary search below needs the cells in sorted order. They come by value, so the caller's
    // list keeps its own order, and the units found come out in the order of the battle's list
    // rather than of the cells.
    normalize_cells(cells);
    std::vector<std::shared_ptr<unit::unit_t>> out;
    calc_each_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (!std::binary_search(cells.begin(), cells.end(), position_of(*u))) return;
        if (may_be_chosen(*u, skill.record)) out.push_back(u);
    });
    return out;
}

// ---- hit determination

void hit_test(result_t& result, unit::unit_t& user, std::vector<target_data_t>& targets, const skill_t& skill) {
    // Without a record both flag words are 0, so no branch with draws or passives is taken and
    // each target that is alive counts as hit.
    const uint32_t second = skill.record ? skill.record->flags2 : 0;
    const uint32_t first = skill.record ? skill.record->flags : 0;
    const bool physical = (first & kFirstPhysical) != 0;

    // An escape takes one draw for the whole action and returns early, so neither the evasion
    // passives nor the accuracy draw below touch its targets. If the user belongs to no battle,
    // count stays 0 and the escape succeeds without a draw.
    if (second & kSecondEscape) {
        bool success = true;
        std::vector<std::shared_ptr<unit::unit_t>> list;
        double sum = 0.0;
        int32_t count = 0;
        if (std::shared_ptr<core::core_t> core = user.core.lock())
            if (auto* battle = dynamic_cast<system_t*>(core.get()))
                std::tie(sum, count) = opposing_agility(battle_units(*battle), user);
        if (count > 0) {
            const double a = sum / double(count);
            const double c33 = bt_config_real(33, 0.95), c34 = bt_config_real(34, 0.0), c35 = bt_config_real(35, 2.0);
            const double c36 = bt_config_real(36, 0.0), c37 = bt_config_real(37, 1.0);
            // The base is chosen so that agility equal to the opponents' average gives c33 again.
            // With the fallback values it is sqrt(0.95) * 100, about 97.5, and squaring 0.975
            // returns 0.95. A user 20 points slower gets x of about 0.775 and a chance of about
            // 0.60.
            const double base = std::pow(c33 - c34, 1.0 / c35) * 100.0;
            // The floor at 0 matters before the power: a negative x would give a rising chance
            // under an even exponent and NaN under a fractional one.
            const double x = std::max(0.0, (base + double(user.total_status().agility) - a) / 100.0);
            const double p = calc_clamp(std::pow(x, c35) + c34, c36, c37);
            success = roll_chance(escape_chances(), p);
        }
        bool user_targeted = false;
        for (target_data_t& t : targets) {
            t.hit = success ? 1 : 0;
            if (t.unit == &user) user_targeted = true;
        }
        // After a failed escape the other targets are marked only if the user was among the
        // targets; otherwise touched keeps the value it came with.
        if (!success && user_targeted)
            for (target_data_t& t : targets)
                if (t.unit != &user) t.touched = -1;
        return;
    }

    // The first pass settles hits by state alone. A revival skill hits only side-1 units that are
    // down, other skills hit only the living, and a unit that no longer exists is missed in both
    // cases.
    for (target_data_t& t : targets) {
        std::shared_ptr<unit::unit_t> u = t.unit_ref.lock();
        const bool alive = u && u->is_alive();
        t.hit = (second & kSecondRevival) ? (u && !alive && u->side == 1) : alive;
    }
    if (first & kFirstBothSides) {
        for (target_data_t& t : targets) {
            if (!t.hit) continue;
            std::shared_ptr<unit::unit_t> u = t.unit_ref.lock();
            if (!u) continue;
            // One fitting passive of kind 28 is enough to evade, whatever its count. Since hit
            // becomes 0 before the draws below, an evading unit uses up nothing from its decks;
            // hit_extra records that the miss came from a passive.
            for (const auto& [command, count] : collect_passives(*u, {28})) {
                const auto* p = dynamic_cast<const passiveinf::pm_type_command_t<0>*>(command.get());
                if (p && calc_type_applies(p->type, physical)) {
                    t.hit = 0;
                    t.hit_extra = 1;
                    break;
                }
            }
        }
    }

    // The fixed chance goes before the accuracy formula when a skill carries both flags. Targets
    // already missed are not drawn for.
    if (second & kSecondHalfChance) {
        const double chance = bt_config_real(31, 0.5);
        for (target_data_t& t : targets)
            if (t.hit && t.unit) t.hit = roll_chance(unit_state_of(*t.unit)->hit_decks, chance) ? 1 : 0;
    } else if (second & kSecondAccuracy) {
        const double c26 = bt_config_real(26, 0.95), c27 = bt_config_real(27, 0.0), c28 = bt_config_real(28, 2.0);
        const double c29 = bt_config_real(29, 0.0), c30 = bt_config_real(30, 1.0);
        // The exponents are the reverse of those for escape: the base is raised to c28 and x to 1
        // / c28. With the fallback values the base is 0.95 squared * 100 = 90.25, so dexterity
        // equal to evasion gives 0.95 again. Evasion 30 points higher gives x = 0.6025 and a
        // chance of about 0.78.
        const double base = std::pow(c26 - c27, c28) * 100.0;
        // Collected once before the loop, because the user's passives are the same for each
        // target.
        const passiveinf::command_counts_t accuracy = collect_passives(user, {13});
        for (target_data_t& t : targets) {
            if (!t.hit || !t.unit) continue;
            const double x =
                std::max(0.0, (double(user.total_status().dexterity) + base - double(t.unit->total_status().evasion)) /
                                  100.0);
            const double p0 = calc_clamp(std::pow(x, 1.0 / c28) + c27, c29, c30);
            double p = p0;
            for (const auto& [command, count] : accuracy) {
                const auto* c = dynamic_cast<const passiveinf::pm_type_command_t<0>*>(command.get());
                if (!c || !calc_type_applies(c->type, physical)) continue;
                // Each copy adds its share of p0, not of the growing p, so the order of the
                // passives does not matter and copies do not compound: p0 = 0.8 with scale 0.1,
                // add 0 and count 2 gives 0.96, not 0.968.
                for (int32_t k = 0; k < count; ++k) p += p0 * double(c->scale) + double(c->add);
            }
            t.hit = roll_chance(unit_state_of(*t.unit)->hit_decks, p) ? 1 : 0;
        }
    }
    (void)result;
}

// ---- order of the actions

ordering_t order_actions(std::vector<order_entry_t> entries) {
    // Entries not controlled by the player are sorted first and form the frame; the player's
    // entries are sorted by order_full and then inserted one at a time. Both sorts are stable, so
    // equal entries keep the order they came in.
    std::vector<order_entry_t> ordered, aside;
    for (order_entry_t& e : entries) (e.player_controlled ? aside : ordered).push_back(std::move(e));
    std::stable_sort(ordered.begin(), ordered.end(), order_by_keys);
    std::stable_sort(aside.begin(), aside.end(), order_full);
    for (order_entry_t& e : aside) {
        // An inserted entry may not pass the last fixed one, so floor is the place right behind
        // it, or 0 without one. It is looked up anew for each entry, because one just inserted may
        // itself be fixed.
        size_t floor = 0;
        bool has_fixed = false;
        for (size_t i = ordered.size(); i-- > 0;)
            if (ordered[i].fixed) {
                floor = i + 1;
                has_fixed = true;
                break;
            }
        size_t at = ordered.size();
        if (has_fixed && calc_chains_after(ordered[floor - 1], e)) {
            // A chaining entry goes directly behind the last fixed one, ahead of entries its keys
            // would place before it. Otherwise the entry starts at the end and moves forward past
            // those it precedes by keys: in [F, a, b] with F fixed it can go from place 3 down to
            // 1. On equal keys it stays behind.
            at = floor;
        } else {
            while (at > floor && order_by_keys(e, ordered[at - 1])) --at;
        }
        ordered.insert(ordered.begin() + std::ptrdiff_t(at), std::move(e));
    }

    ordering_t out;
    // Runs of one side: the same element on a shared target, or each element
    // the successor of the one before.
    for (int kind = 0; kind < 2; ++kind) {
        size_t i = 0;
        while (i < ordered.size()) {
            size_t j = i;
            while (j + 1 < ordered.size()) {
                const order_entry_t& a = ordered[j];
                const order_entry_t& b = ordered[j + 1];
                if (a.side != b.side || !calc_elemental(a) || !calc_elemental(b)) break;
                // The first kind links equal elements that share a target. The second links each
                // element to its successor in a ring, where the remainder wraps the end: 3 is
                // followed by 4, and 5 by 1. It needs no shared target.
                const bool link = kind == 0 ? a.point_type == b.point_type && calc_sorted_share(a.targets, b.targets)
                                            : b.point_type == a.point_type % 5 + 1;
                if (!link) break;
                ++j;
            }
            // A lone entry makes no run. A run is kept as its first and last unit, and the next
            // search starts behind it, so runs of the same kind never overlap.
            if (j > i) out.runs.push_back({ordered[i].unit, ordered[j].unit});
            i = j + 1;
        }
    }
    out.order = std::move(ordered);
    return out;
}

// ---- automatic commands

std::shared_ptr<command_t> make_command(unit::unit_t& unit, const permission_set_t& permission,
                                        const ronsel::skill_t& info, const aim_context_t& context,
                                        bool targets_required) {
    if (!info.record || unit.check_command(info, permission) != 0) return nullptr;
    std::shared_ptr<unit::unit_t> owner = unit.self.lock();
    if (!owner) return nullptr;
    std::shared_ptr<skill_t> skill = make_skill(info, unit.side, 0);
    const grid_t cell = position_of(unit);
    std::shared_ptr<selectable_t> selectable = make_selectable(info, cell, context.fronts);
    std::shared_ptr<effectable_t> effectable = make_effectable(info, unit.side, cell);
    std::optional<std::vector<std::shared_ptr<unit::unit_t>>> preferred;
    if (unit.side == 1 && context.preferred) preferred = *context.preferred;
    static const unit::unit_list_t kNoUnits;
    const grid_t aim = choose_aim(unit, *skill, *selectable, *effectable, targets_required, preferred,
                                  context.units ? *context.units : kNoUnits);
    // Without the requirement a command may come out with no aim. evaluate then has the last word
    // when its turn comes and drops it if there is still no valid cell.
    if (!aim.valid() && targets_required) return nullptr;
    return make_command(owner, permission, std::move(skill), std::move(selectable), std::move(effectable), aim, 0, 0);
}

std::shared_ptr<command_t> automatic_command(unit::unit_t& unit, const permission_set_t& permission,
                                             const aim_context_t& context) {
    const std::vector<ronsel::skill_t> candidates = unit.auto_commands(permission);
    if (candidates.empty()) return nullptr;
    // A single candidate leaves the lottery and the remembered skills alone. If it finds no target
    // the answer is null, without falling back on the normal command.
    if (candidates.size() == 1) return make_command(unit, permission, candidates[0], context, true);

    const auto find = [&](int32_t id) -> const ronsel::skill_t* {
        for (const ronsel::skill_t& c : candidates)
            if (c.id == id) return &c;
        return nullptr;
    };
    unit_state_t& state = *unit_state_of(unit);

    // Skills drawn before that found no target, in shuffled order.
    std::vector<int32_t> remembered(state.id_set.begin(), state.id_set.end());
    for (size_t i = remembered.size(); i > 1; --i)
        std::swap(remembered[i - 1], remembered[size_t(random_below(state.rng_b, i))]);
    for (int32_t id : remembered) {
        const ronsel::skill_t* c = find(id);
        // A remembered skill that is not a candidate now is skipped but stays remembered, as does
        // one that again finds no target. Only a skill that yields a command is forgotten.
        if (!c) continue;
        if (std::shared_ptr<command_t> command = make_command(unit, permission, *c, context, true)) {
            state.id_set.erase(id);
            return command;
        }
    }

    // The weighted lottery, rebuilt when the candidates changed.
    std::vector<int32_t> ids, levels;
    for (const ronsel::skill_t& c : candidates) {
        ids.push_back(c.id);
        levels.push_back(c.level);
    }
    // Ids and levels are compared in order, so a mere change of order also rebuilds the lottery.
    // While they stay the same, the deck is kept and later turns go on drawing from it.
    if (ids != state.candidate_ids || levels != state.candidate_levels) {
        state.candidate_ids = ids;
        state.candidate_levels = levels;
        state.skill_lottery.entries.clear();
        state.skill_lottery.deck.clear();
        state.skill_lottery.total_weight = 0;
        for (const ronsel::skill_t& c : candidates) {
            // Levels serve as weights, and one of 0 or less must stay out: cast to unsigned, a
            // negative level would become a huge weight. Levels 3, 0 and 1 give two entries with a
            // total of 4.
            if (c.level <= 0) continue;
            state.skill_lottery.entries.emplace_back(c.id, uint32_t(c.level));
            state.skill_lottery.total_weight += uint32_t(c.level);
        }
    }
    if (state.skill_lottery.entries.empty()) return nullptr;
    // The number of tries is limited to half the candidates plus one, so 2 for two candidates and
    // 3 for five. A skill may be drawn more than once.
    const size_t draws = candidates.size() / 2 + 1;
    for (size_t n = 0; n < draws; ++n) {
        const int32_t id = state.skill_lottery.draw();
        const ronsel::skill_t* c = find(id);
        if (!c) continue;
        if (std::shared_ptr<command_t> command = make_command(unit, permission, *c, context, true)) return command;
        // Remembering the failed skill lets the next call try it before the lottery. If all draws
        // fail, the normal command is made even without a target.
        state.id_set.insert(id);
    }
    return make_command(unit, permission, unit.normal_command(permission), context, false);
}

// ---- the turn

unit::unit_list_t battle_units(system_t& battle) {
    unit::unit_list_t out;
    if (battle.unit_set)
        battle.unit_set->roster().walk([&](const std::shared_ptr<unit::unit_t>& u) { out.push_back(u); });
    return out;
}

namespace {

// One calculation: the turn's command list, the results and the chain
// tracker, over the battle's units.
class turn_calculation_t {
public:
    turn_calculation_t(const unit::unit_list_t& units, system_t* battle)
        : units(units), battle(battle), tracker(battle ? battle->unit_set.get() : nullptr, chain_generator) {
        context.units = &units;
        // Taken once, as the calculation starts. Aims centered later in the turn still use these
        // columns, even after the units in front have fallen.
        context.fronts = front_columns(units);
    }

    // 0 stop, 1 reactions inserted, 2 a result made, 3 no result.
    int32_t apply_command(size_t position);
    void reorder_after(size_t position, const result_t* result);
    void keep_preferred(const result_t& result);

    // A reference to the caller's list, to which context.units points as well, so that list must
    // outlive the calculation.
    const unit::unit_list_t& units;
    system_t* battle;
    // Must stay declared before the tracker, whose constructor receives it, because members are
    // built in the order of their declaration.
    xorshift128_t chain_generator;
    chain_tracker_t tracker;
    aim_context_t context;
    command_list_t turn;
    result_list_t results;
    bool leader_at_start = false;

    // The party's preferred targets that still exist; null when the battle keeps none.
    const std::vector<std::shared_ptr<unit::unit_t>>* preferred_list();

private:
    std::unique_ptr<result_t> evaluate(command_t& command, unit::unit_t& user);
    std::vector<std::shared_ptr<unit::unit_t>> preferred_;
};

const std::vector<std::shared_ptr<unit::unit_t>>* turn_calculation_t::preferred_list() {
    // Each call refills the same buffer, so a pointer handed out earlier, such as the one in
    // context.preferred, shows the newest contents. Null means that the battle keeps no list,
    // while an empty list means that none of its units exist any more.
    preferred_.clear();
    if (!battle || !battle->preferred_targets) return nullptr;
    for (const unit_ref_t& ref : battle->preferred_targets->units)
        if (std::shared_ptr<unit::unit_t> u = ref.lock()) preferred_.push_back(u);
    return &preferred_;
}

// Retargets the command on the battle as it is now and evaluates it; null
// when nothing is left to act on.
std::unique_ptr<result_t> turn_calculation_t::evaluate(command_t& command, unit::unit_t& user) {
    if (!command.skill || !command.effectable) return nullptr;
    grid_t aim = command.aim;
    if (command.replan && command.selectable) {
        std::optional<std::vector<std::shared_ptr<unit::unit_t>>> preferred;
        if (user.side == 1)
            if (const auto* list = preferred_list()) preferred = *list;
        aim = choose_aim(user, *command.skill, *command.selectable, *command.effectable, true, preferred, units);
    }
    if (!aim.valid()) return nullptr;
    if (command.skill->record) {
        const skill_t& skill = *command.skill;
        // Centering comes after the choice of the aim and before the cells are computed, so the
        // area and its targets belong to the moved aim.
        aim = center_aim(*skill.record, *command.effectable, aim, units,
                         [&](const unit::unit_t& u) { return may_be_chosen_on_side(u, skill); }, context.fronts);
    }
    std::vector<grid_t> cells = command.effectable->cells(aim);
    std::vector<std::shared_ptr<unit::unit_t>> targets = units_in_cells(*command.skill, cells, units);
    if (targets.empty()) return nullptr;
    action_request_t request;
    request.user = &user;
    request.skill = command.skill;
    // The request only borrows the aim and the user by pointer; both must live until
    // construct_result returns.
    request.aim = &aim;
    request.cells = std::move(cells);
    request.targets = std::move(targets);
    request.reaction = command.reaction;
    std::unique_ptr<result_t> result = construct_result(tracker, request);
    result->reaction = 0;
    return result;
}

int32_t turn_calculation_t::apply_command(size_t position) {
    // A copy of the pointer keeps the command alive and reachable, since this entry may be
    // replaced below and the insertion of reactions may move the whole list.
    std::shared_ptr<command_t> command = turn[position];
    std::shared_ptr<unit::unit_t> user = command->user.lock();
    if (!user) return 3;

    const permission_set_t permission = user->command_permissions();
    // A command made under other values of permissions 3 and 5 no longer fits the unit's state, so
    // a unit that may still act gets an automatic one. It is written back to the turn list because
    // reorder_after reads the command from there.
    if ((command->forced_a != permission[3] || command->forced_b != permission[5]) && may_act(permission)) {
        context.preferred = user->side == 1 ? preferred_list() : nullptr;
        command = automatic_command(*user, permission, context);
        if (!command) return 3;
        turn[position] = command;
    }

    const bool usable = command->any_permission
                            ? may_act(permission)
                            : command->skill && user->check_command(*command->skill, permission) == 0;
    if (!usable) {
        // A unit kept from acting has no result of its own and is noted on the latest one. Before
        // the first result there is nowhere to note it.
        if (permission[9] && !results.empty()) results.back()->flagged_units.push_back(user);
        return 3;
    }

    std::unique_ptr<result_t> result = evaluate(*command, *user);
    if (!result) return 3;

    // The comparison with the start keeps battles that never had a leader from losing followers.
    // The check repeats for each later result, so a follower spared now because it is the one
    // acting can still leave when another unit acts.
    if (leader_at_start && !leader_alive(units)) dismiss_followers(units, *user, *result);

    // Reactions of the units that countered; a reaction is never answered.
    command_list_t reactions;
    if (!command->reaction) {
        for (const unit_ref_t& ref : result->reactors) {
            std::shared_ptr<unit::unit_t> reactor = ref.lock();
            if (!reactor || !reactor->is_alive()) continue;
            const permission_set_t p = reactor->command_permissions();
            // The front counter is tried first, then the other one. The first that is allowed is
            // taken and ends the search, so each listed reactor adds at most one reaction, aimed
            // at the attacker's cell alone.
            for (bool front : {true, false}) {
                const ronsel::skill_t counter = reactor->counter_command(front, false);
                if (!counter.record || reactor->check_command(counter, p) != 0) continue;
                const grid_t aim = position_of(*user);
                reactions.push_back(make_plain_command(reactor, p, make_skill(counter, reactor->side, 0),
                                                       make_selectable(user->side), make_effectable({aim}), aim, 1,
                                                       1));
                break;
            }
        }
    }
    const bt_skill_t* countered = command->skill ? command->skill->record : nullptr;
    int32_t answer = 2;
    // A lone counter to such a skill is evaluated at once and travels inside this result. It takes
    // no place in the turn list, so the answer stays 2 and the waiting commands may still be
    // reordered.
    if (reactions.size() == 1 && countered && (countered->flags & kFirstFollowUp) &&
        !(countered->flags2 & kSecondNoFollowUp)) {
        if (std::shared_ptr<unit::unit_t> reactor = reactions[0]->user.lock())
            result->follow_up = evaluate(*reactions[0], *reactor);
    } else if (!reactions.empty()) {
        // The reactions go directly behind the action: two of them after place 2 take places 3 and
        // 4, and the old place 3 becomes 5. Answer 1 makes calculate skip the reordering, which
        // could otherwise move them away from the action they answer.
        turn.insert(turn.begin() + std::ptrdiff_t(position + 1), reactions.begin(), reactions.end());
        answer = 1;
    }

    // The reference is taken before ownership moves to the list, as result is null afterwards. The
    // object itself stays where it is, and the lines below depend on the list keeping it.
    const result_t& made = *result;
    append_result(results, std::move(result));
    keep_preferred(made);
    if (made.follow_up) keep_preferred(*made.follow_up);

    if (battle) {
        // An outcome of -1 or more ends the battle, as does an escape. An escape in a battle still
        // undecided finishes it with 0; otherwise the outcome found is passed on. The result is
        // already in the list, so the closing action is not lost.
        const int32_t outcome = battle->outcome();
        if (outcome >= -1 || made.escape > 0) {
            battle->finish(made.escape > 0 && outcome < -1 ? 0 : outcome, 0);
            return 0;
        }
    } else if (made.escape > 0) {
        return 0;
    }
    return answer;
}

void turn_calculation_t::keep_preferred(const result_t& result) {
    if (!battle || result.user.side != 1 || !result.skill_record || !(result.skill_record->flags & kFirstBothSides))
        return;
    if (!battle->preferred_targets) battle->preferred_targets = make_span();
    unit_refs_t& list = battle->preferred_targets->units;
    // The newest such action replaces the list rather than adding to it. Targets are kept whether
    // hit or not, and the list ends up empty if the skill reached only side 1.
    list.clear();
    for (const target_data_t& t : result.targets)
        if (t.side != 1) list.push_back(t.unit_ref);
}

// The party's waiting commands are ordered again when the action just done
// missed or felled a target: its entry (with the units it hit) goes first,
// then the waiting commands with the units about their aims.
void turn_calculation_t::reorder_after(size_t position, const result_t* result) {
    if (position + 1 >= turn.size()) return;
    const std::shared_ptr<unit::unit_t> current = turn[position]->user.lock();
    const std::shared_ptr<unit::unit_t> next = turn[position + 1]->user.lock();
    if (!current || !next || current->side != 1 || next->side != 1) return;
    if (result) {
        // The order stands only if each target was hit and still lives. A command that gave no
        // result skips this test and leads straight to the reordering.
        bool keep = true;
        for (const target_data_t& t : result->targets) {
            std::shared_ptr<unit::unit_t> u = t.unit_ref.lock();
            if (!t.hit || !u || !u->is_alive()) keep = false;
        }
        if (keep) return;
    }

    uint32_t counter = 0;
    std::vector<std::shared_ptr<logical_user_t>> users;
    std::vector<order_entry_t> entries;
    std::vector<const command_t*> owners;
    command_entry_t entry;
    std::vector<std::shared_ptr<unit::unit_t>> hit;
    if (result)
        for (const target_data_t& t : result->targets)
            if (t.hit)
                if (std::shared_ptr<unit::unit_t> u = t.unit_ref.lock()) hit.push_back(u);
    // The action just done takes part so that waiting commands can be placed in relation to it.
    // Each entry adds its command to owners, which must run parallel to users, because the lookup
    // further down uses an index in one for the other.
    if (make_command_entry(*turn[position], 1, hit, counter, users, entry)) {
        entries.push_back(make_order_entry(entry));
        owners.push_back(turn[position].get());
    }
    command_list_t rest;
    for (size_t i = position + 1; i < turn.size(); ++i) {
        const command_t& c = *turn[i];
        std::vector<std::shared_ptr<unit::unit_t>> about;
        if (c.skill && c.effectable && c.aim.valid()) about = units_in_cells(*c.skill, c.effectable->cells(c.aim), units);
        if (make_command_entry(c, 0, std::move(about), counter, users, entry)) {
            entries.push_back(make_order_entry(entry));
            owners.push_back(&c);
        } else {
            rest.push_back(turn[i]);
        }
    }
    const ordering_t ordering = order_actions(std::move(entries));
    command_list_t reordered;
    for (const order_entry_t& e : ordering.order) {
        auto k = std::find(users.begin(), users.end(), e.user);
        if (k == users.end()) continue;
        const command_t* owner = owners[size_t(k - users.begin())];
        // The action just done must not return to the waiting commands.
        if (owner == turn[position].get()) continue;
        for (size_t i = position + 1; i < turn.size(); ++i)
            if (turn[i].get() == owner) reordered.push_back(turn[i]);
    }
    // Commands for which no entry could be made go last, in their former order.
    reordered.insert(reordered.end(), rest.begin(), rest.end());
    // If the count does not match, a command was lost or doubled on the way, and the waiting
    // commands are left in their old order.
    if (reordered.size() != turn.size() - position - 1) return;
    std::copy(reordered.begin(), reordered.end(), turn.begin() + std::ptrdiff_t(position + 1));
}

}  // namespace

result_list_t calculate(command_list_t commands, const unit_refs_t& acting, const unit::unit_list_t& units,
                        system_t* battle) {
    turn_calculation_t calc(units, battle);
    // Must come before the guards are marked below; afterwards it would move their fresh marks to
    // the previous turn and clear them.
    carry_turn_flags(units);

    for (const unit_ref_t& ref : acting) {
        std::shared_ptr<unit::unit_t> u = ref.lock();
        if (!u) continue;
        auto it = std::find_if(commands.begin(), commands.end(), [&](const std::shared_ptr<command_t>& c) {
            return c && c->user.lock() == u;
        });
        if (it != commands.end()) {
            calc.turn.push_back(std::move(*it));
            // A used command leaves the list, so it cannot be given to a unit twice. Commands left
            // over at the end, whose users are not among the acting units, are not carried out.
            commands.erase(it);
            continue;
        }
        const permission_set_t permission = u->command_permissions();
        if (!may_act(permission)) continue;
        calc.context.preferred = u->side == 1 ? calc.preferred_list() : nullptr;
        if (std::shared_ptr<command_t> command = automatic_command(*u, permission, calc.context))
            calc.turn.push_back(std::move(command));
    }

    // Guards take no action: they mark their users for the turn.
    std::erase_if(calc.turn, [](const std::shared_ptr<command_t>& c) {
        if (!c || !c->skill || c->skill->id != kGuardSkill) return false;
        // The flag is up before the first action, so it does not matter where in the order the
        // guarding unit stood.
        if (std::shared_ptr<unit::unit_t> u = c->user.lock()) u->turn_flag = true;
        return true;
    });

    calc.leader_at_start = leader_alive(units);
    // The size is read anew on each pass because apply_command may insert reactions, which are
    // then carried out in this same loop.
    for (size_t position = 0; position < calc.turn.size(); ++position) {
        const size_t before = calc.results.size();
        const int32_t answer = calc.apply_command(position);
        if (answer == 0) break;
        if (answer == 2 || answer == 3)
            calc.reorder_after(position, calc.results.size() > before ? calc.results.back().get() : nullptr);
    }
    // A member of a local object is not moved on return by itself; without std::move the list
    // would be copied.
    return std::move(calc.results);
}

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::calculator {

namespace {

void calc_fill_unit_view(action_unit_view_t& view, const unit_data_t& data) {
    view.unit = data.unit_ref;
    view.unit_ptr = data.unit;
    view.side = data.side;
    view.hp_amount = data.hp_change;
    view.mp_amount = data.mp_change;
    // These are the vitals before the action, and the fix below adds the changes to them when
    // there is no snapshot: 80 HP with a change of -30 shows 50.
    view.hp_before = data.hp;
    view.mp_before = data.mp;
    for (int32_t id : data.added_conditions) view.added_conditions.push_back(uint32_t(id));
    view.standing = data.was_alive != 0;
    view.kill_mark = data.kill_mark;
    // What the unit shows after the action: its snapshot, else the changes on its vitals before.
    if (data.snapshot)
        view.fix = std::make_unique<unit_fix_t>(unit_fix_t{data.snapshot->hp, data.snapshot->mp, data.snapshot});
    else if (data.changed)
        view.fix = std::make_unique<unit_fix_t>(unit_fix_t{data.hp + data.hp_change, data.mp + data.mp_change, nullptr});
    if (data.revival) view.revival = std::make_unique<revival_t>(revival_t{1});
}

cell_key_t calc_cell_key(const grid_t& g) { return {g.x, g.y, g.z}; }

// The element points the action spent and earned, for the element power
// gauge: the spent points (log a) go at once, each earned point flies from
// the unit it is credited to. None when the action changed no points.
std::unique_ptr<ep_change_t> calc_ep_change(const result_t& result) {
    auto change = std::make_unique<ep_change_t>();
    if (result.log_a)
        for (const auto& [element, amount] : *result.log_a)
            if (amount != 0) change->losses[element] += amount;
    if (result.credits)
        for (const field_state_t::credit_t& c : *result.credits)
            if (c.amount != 0) change->add_gain(c.element, c.unit_id, c.unit, c.amount);
    if (change->losses.empty() && change->gains.empty()) return nullptr;
    return change;
}

// The field condition the action laid, as the field state adopts it.
std::unique_ptr<conditions_fix_t> calc_conditions_fix(const result_t& result) {
    if (!result.field_condition) return nullptr;
    auto status = std::make_shared<field_status_t>();
    status->sequence = result.field_condition->serial;
    status->condition = result.field_condition->condition;
    auto fix = std::make_unique<conditions_fix_t>();
    fix->field_status = std::move(status);
    return fix;
}

}  // namespace

std::shared_ptr<action_view_t> view_of(const result_t& result) {
    auto view = std::make_shared<action_view_t>();
    calc_fill_unit_view(*view, result.user);
    view->hit = true;
    view->skill = result.skill_record;
    if (result.skill_record) {
        view->reach_factor = result.skill_record->reach_factor;
        view->summon_monster = result.skill_record->monster;
    }
    view->element = result.point_type;
    view->reversed = result.swap_side != 0;
    view->target_cell = calc_cell_key(result.aim);
    for (const grid_t& g : result.cells) view->target_cells.push_back(calc_cell_key(g));
    view->escape_result = result.escape;
    for (const target_data_t& t : result.targets) {
        action_unit_view_t target;
        calc_fill_unit_view(target, t);
        target.hit = t.hit != 0;
        target.no_dodge = t.hit_extra != 0;
        // Negative values become 0 before the cast; -1 would otherwise turn into the largest
        // unsigned number.
        target.streak_a = uint32_t(std::max(0, t.chain_a));
        target.streak_b = uint32_t(std::max(0, t.chain_b));
        target.streak_bonus = t.chain_bonus;
        if (t.unit == result.user.unit) view->includes_actor = true;
        // Only a unit that was up before the action can be listed as knocked out by it. The test
        // reads the filled target view, so it has to come before that view is moved into the list.
        if (t.was_alive && knocked_out_of(target)) view->knocked_out.push_back(t.unit_ref);
        view->targets.push_back(std::move(target));
    }
    view->leaving_units = result.dismissed;
    // The points change as the presentation reaches the action's first hit;
    // the field shows the laid condition when the action's motion ends.
    view->units_fix_at_hit = calc_ep_change(result);
    view->conditions_fix = calc_conditions_fix(result);
    if (result.follow_up) view->follow_up = view_of(*result.follow_up);
    return view;
}

// Without orders all acting units depend on automatic commands. Without a unit order, or when none
// of its units belongs to a battle, the answer is empty.
calculation_t calculate_turn(commands_t* orders, commands_t* unit_order) {
    calculation_t out;
    if (!unit_order) return out;
    system_t* battle = nullptr;
    // The battle is reached through the units themselves: the first one that still exists and
    // whose core is a battle system decides it for all.
    for (const unit_ref_t& ref : unit_order->units)
        if (std::shared_ptr<unit::unit_t> u = ref.lock())
            if (std::shared_ptr<core::core_t> core = u->core.lock())
                if ((battle = dynamic_cast<system_t*>(core.get()))) break;
    if (!battle) return out;
    const unit::unit_list_t units = battle_units(*battle);
    const result_list_t results =
        calculate(orders ? orders->commands : command_list_t{}, unit_order->units, units, battle);
    for (const std::shared_ptr<result_t>& r : results) out.actions.push_back(r ? view_of(*r) : nullptr);
    return out;
}

}  // namespace ronsel::battle::calculator
