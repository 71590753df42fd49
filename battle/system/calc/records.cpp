/*
 * Builds the records a battle calculation works on and connects data-described procedures to the
 * code that runs them. A packed array becomes a typed procedure object, whose execute and check go
 * through the current procedure port; the default port switches on the procedure's code and calls
 * the matching free function. Per-unit calculator state is created on first need and then shared
 * by every snapshot of that unit. Summary queries can recurse from a condition to its counter
 * skills, with a per-thread list of open queries to stop cycles.
 */
#include "battle/system/calc/records.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/system/calc/active_table.h"
#include "battle/system/calc/calculation.h"
#include "battle/system/calc/procedures.h"
#include "battle/data/passive.h"
#include "contracts/contract.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle::unit {

// The counter is raised before it is used, so a counter at 0 gives serial 1 first. Condition 0
// still takes a serial, but its data stays null without a lookup.
std::shared_ptr<visual_condition_t> make_visual_condition(uint64_t& serial_counter, int32_t condition) {
    auto v = std::make_shared<visual_condition_t>();
    v->serial = ++serial_counter;
    v->condition = condition;
    v->data = condition != 0 ? find_bt_condition(condition) : nullptr;
    return v;
}

}  // namespace ronsel::battle::unit

namespace ronsel::battle::calculator {

// Finds the key's set or creates it with resolution 1000, and returns a reference into sets, so
// changes made by the caller are kept for the next request.
deck_set_t& deck_set_for(deck_sets_t& sets, int32_t key) {
    auto it = sets.find(key);
    if (it == sets.end()) {
        deck_set_t set;
        set.resolution = 1000;
        it = sets.emplace(key, std::move(set)).first;
    }
    return it->second;
}

// Creates the state on the first request; later calls return the same object. The reference is to
// the unit's own pointer, so copy it if it must outlive the unit.
const std::shared_ptr<unit_state_t>& unit_state_of(unit::unit_t& unit) {
    if (!unit.calculator_state) unit.calculator_state = std::make_shared<unit_state_t>();
    return unit.calculator_state;
}

// Takes side, faction, vitals and life as they stand at the call, so later damage to the unit does
// not show in these fields. The state is the exception: it is the unit's shared object, created
// here if it was missing.
unit_data_t make_unit_data(unit::unit_t& unit) {
    unit_data_t d;
    d.unit_ref = unit.self;
    d.unit = &unit;
    d.state = unit_state_of(unit);
    d.side = unit.side;
    d.class_index = unit.faction();
    const auto [hp, mp] = unit.current_vitals();
    d.hp = hp;
    d.mp = mp;
    d.was_alive = unit.is_alive() ? 1 : 0;
    return d;
}

// Ownership moves from the caller into a shared pointer, and the caller's pointer is left empty.
void append_result(result_list_t& list, std::unique_ptr<result_t> result) {
    list.push_back(std::shared_ptr<result_t>(std::move(result)));
}

// Of the permission set only entries 3 and 5 are kept, as the two forced flags. any_permission is
// the caller's own argument and is not derived from the set here.
command_t::command_t(const std::shared_ptr<unit::unit_t>& u, const permission_set_t& permission,
                     std::shared_ptr<skill_t> s, std::shared_ptr<selectable_t> sel,
                     std::shared_ptr<effectable_t> eff, const grid_t& a, uint8_t any, uint8_t react)
    : user(u),
      skill(std::move(s)),
      any_permission(any),
      forced_a(permission[3]),
      forced_b(permission[5]),
      reaction(react),
      selectable(std::move(sel)),
      effectable(std::move(eff)),
      aim(a) {}

std::shared_ptr<command_t> make_command(const std::shared_ptr<unit::unit_t>& user, const permission_set_t& permission,
                                        std::shared_ptr<skill_t> skill, std::shared_ptr<selectable_t> selectable,
                                        std::shared_ptr<effectable_t> effectable, const grid_t& aim,
                                        uint8_t any_permission, uint8_t reaction) {
    return std::make_shared<command_t>(user, permission, std::move(skill), std::move(selectable),
                                       std::move(effectable), aim, any_permission, reaction);
}

// Takes the same arguments as make_command and builds the same object, but gives the caller sole
// ownership.
std::unique_ptr<command_t> make_plain_command(const std::shared_ptr<unit::unit_t>& user,
                                              const permission_set_t& permission, std::shared_ptr<skill_t> skill,
                                              std::shared_ptr<selectable_t> selectable,
                                              std::shared_ptr<effectable_t> effectable, const grid_t& aim,
                                              uint8_t any_permission, uint8_t reaction) {
    return std::make_unique<command_t>(user, permission, std::move(skill), std::move(selectable),
                                       std::move(effectable), aim, any_permission, reaction);
}

// Appends at the end without looking for an equal entry, so the list keeps the order of the calls
// and may hold duplicates.
void add_reaction_entry(std::vector<reaction_entry_t>& list, std::shared_ptr<unit::unit_t> unit,
                        std::shared_ptr<skill_t> skill, const permission_set_t& permission) {
    list.push_back(reaction_entry_t{std::move(unit), std::move(skill), permission});
}

std::shared_ptr<span_t> make_span() { return std::make_shared<span_t>(); }

// The field's rectangles are fetched at this call and handed to the constructor together with the
// skill and the cells.
std::shared_ptr<selectable_t> make_selectable(const ronsel::skill_t& skill, const grid_t& user_cell,
                                              const std::array<int32_t, 2>& fronts) {
    return std::make_shared<selectable_t>(skill, user_cell, fronts, battle_field_rects());
}
std::shared_ptr<selectable_t> make_selectable(int32_t side_code) {
    return std::make_shared<selectable_t>(side_code, battle_field_rects());
}
std::shared_ptr<effectable_t> make_effectable(const ronsel::skill_t& skill, int32_t user_side,
                                              const grid_t& user_cell) {
    return std::make_shared<effectable_t>(skill, user_side, user_cell, battle_field_rects());
}
// Uses the given cells alone: neither a skill nor the field's rectangles take part.
std::shared_ptr<effectable_t> make_effectable(std::vector<grid_t> cells) {
    return std::make_shared<effectable_t>(std::move(cells));
}

// ---- procedures

void procedure_t::execute(result_t& result, unit::unit_t& user, std::vector<target_data_t>& targets,
                          const skill_t& skill, int32_t index, bool is_last) const {
    procedure_services().execute(*this, result, user, targets, skill, index, is_last);
}

// The port decides which candidates are accepted; with the default port, false means that the
// area's candidates stand as they are.
bool procedure_t::check(unit::unit_t& user, const skill_t& skill, std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                        std::vector<std::shared_ptr<unit::unit_t>>& candidates) const {
    return procedure_services().check(*this, user, skill, accepted, candidates);
}

bool procedure_t::extra(skill_summary_t&, int32_t, int32_t) const { return false; }

// Overwrites the three fields in out, so when several attacks are asked in turn the last one's
// values remain.
bool attack_proc_t::extra(skill_summary_t& out, int32_t, int32_t) const {
    out.level_based = level_based != 0;
    out.factor = factor;
    out.target_factor = target_factor;
    return true;
}

// Slots that the description does not fill stay NaN. NaN is unequal even to itself, so an unset
// chance must be tested with isnan and not with ==.
add_condition_proc_t::add_condition_proc_t() {
    for (float& c : chance) c = std::numeric_limits<float>::quiet_NaN();
}

namespace {

// Skills whose summary is being asked for on this thread: a counter skill
// that leads back to one of them is not asked again (a cycle in the data
// would otherwise recurse without end).
std::vector<int32_t>& summaries_in_progress() {
    // One list per thread: no lock is needed, and a query on one thread does not suppress the same
    // skill on another.
    thread_local std::vector<int32_t> ids;
    return ids;
}

}  // namespace

// Looks through the condition's passive commands for counters and asks the procedures of each
// counter skill in turn. They write into the same out, so what a nested attack fills in reaches
// the first caller directly.
bool add_condition_proc_t::extra(skill_summary_t& out, int32_t skill_id, int32_t key) const {
    std::shared_ptr<const passiveinf::command_list_t> commands = passiveinf::condition_passive_commands(condition);
    std::vector<int32_t>& asking = summaries_in_progress();
    // Entered before the loop so that nested calls see it. If skill 10 counters with 20 and 20
    // with 10, the inner query finds 10 in the list and skips it.
    asking.push_back(skill_id);
    bool answer = false;
    for (const passiveinf::command_ptr_t& command : *commands) {
        const auto* counter = dynamic_cast<const passiveinf::counter_t*>(command.get());
        if (!counter) continue;
        // The second skill is used only when the first is 0; a counter with both at 0 is passed
        // over below.
        const int32_t counter_skill = counter->first_skill != 0 ? counter->first_skill : counter->second_skill;
        if (counter_skill == 0 || counter_skill == skill_id) continue;
        if (std::find(asking.begin(), asking.end(), counter_skill) != asking.end()) continue;
        for (const std::unique_ptr<procedure_t>& p : build_procedures(counter_skill, key)) {
            if (p && !p->extra(out, counter_skill, key)) {
                answer = true;
                break;
            }
        }
        if (answer) break;
    }
    // Nested calls remove their own entries before they return, so the last entry here is skill_id
    // again.
    asking.pop_back();
    return answer;
}

namespace {

// Parameters by position: a missing value, or one of another type, keeps the default.
struct params_t {
    // A reference, not a copy: the description must outlive this reader.
    const packed_value_t& d;
    bool present(size_t pos) const { return pos < d.size(); }
    // A real number is not rounded; it gives the fallback, as does an integer that the conversion
    // refuses.
    int32_t integer(size_t pos, int32_t fallback) const {
        const packed_value_t& v = d.at(pos);
        if (!(v.is_int() || v.is_uint())) return fallback;
        auto [x, ok] = v.as_int32();
        return ok ? x : fallback;
    }
    // Only a true boolean counts: an integer 1 at this position reads as false.
    bool flag(size_t pos) const {
        const packed_value_t& v = d.at(pos);
        if (!v.is_bool()) return false;
        auto [x, ok] = v.as_bool();
        return ok && x;
    }
    float real(size_t pos, float fallback) const {
        auto [x, ok] = d.at(pos).as_float();
        return ok ? x : fallback;
    }
    // The three chances filled forward from position 3: a given value sets
    // its own and every later one; a present value that is no number is NaN.
    void chances(float (&out)[3]) const {
        // With 0.5 at position 3 and 0.2 at position 4 the result is 0.5, 0.2, 0.2; with 0.5 alone
        // it is 0.5 three times. Without position 3, out keeps the defaults it came with.
        for (size_t k = 0; k < 3; ++k) {
            if (!present(3 + k)) break;
            auto [x, ok] = d.at(3 + k).as_float();
            const float v = ok ? x : std::numeric_limits<float>::quiet_NaN();
            for (size_t j = k; j < 3; ++j) out[j] = v;
        }
    }
};

}  // namespace

// The head of the array is the procedure's code and the later positions are its parameters, whose
// meaning depends on that code. Anything that is no array, is empty, has no integer head or has an
// unknown code gives null, which callers must expect. For example [1, true, false, 1.5] gives an
// attack with vital 2, level_based off, factor 1.5 and the default target_factor 0.
std::unique_ptr<procedure_t> make_procedure(const packed_value_t& description) {
    if (!description.is_array() || description.size() == 0) return nullptr;
    const packed_value_t& head = description.at(0);
    if (!(head.is_int() || head.is_uint())) return nullptr;
    auto [code, ok] = head.as_int32();
    if (!ok) return nullptr;
    const params_t p{description};
    switch (code) {
        case 1: {
            auto a = std::make_unique<attack_proc_t>();
            a->vital = p.flag(1) ? 2 : 1;
            a->level_based = p.flag(2);
            a->factor = p.real(3, 1.0f);
            a->target_factor = p.real(4, 0.0f);
            return a;
        }
        case 2: {
            auto r = std::make_unique<repair_proc_t>();
            r->mode = p.integer(1, 0);
            r->vital = p.flag(2) ? 2 : 1;
            r->ratio = p.real(3, 0.0f);
            return r;
        }
        case 3: {
            auto r = std::make_unique<rebirth_proc_t>();
            r->add = p.real(1, 0.0f);
            r->scale = p.real(2, 0.0f);
            return r;
        }
        case 4: {
            auto k = std::make_unique<kill_proc_t>();
            k->self = p.flag(1);
            k->spare = p.flag(2);
            // Chances start at position 3 here and in case 5, so both layouts must keep two
            // parameters before them.
            p.chances(k->chance);
            return k;
        }
        case 5: {
            auto a = std::make_unique<add_condition_proc_t>();
            a->condition = p.integer(1, 0);
            a->flag = p.flag(2);
            p.chances(a->chance);
            return a;
        }
        case 6: {
            auto d = std::make_unique<del_condition_proc_t>();
            d->condition = p.integer(1, 0);
            return d;
        }
        case 7: {
            auto f = std::make_unique<field_condition_proc_t>();
            f->condition = p.integer(1, 0);
            return f;
        }
        case 8: return std::make_unique<escape_proc_t>();
        case 9: {
            auto s = std::make_unique<summon_proc_t>();
            // A missing group means 1, but a given 0 is kept, and the summon then brings no unit.
            s->group = p.integer(1, 1);
            return s;
        }
        default: return nullptr;
    }
}

// ---- the procedures and the hit step: the default runs the nine procedures
// and the hit determination

void procedure_port::execute(const procedure_t& procedure, result_t& result, unit::unit_t& user,
                             std::vector<target_data_t>& targets, const skill_t& skill, int32_t index, bool is_last) {
    // The casts are unchecked: code() must match the concrete class. A new procedure needs its
    // code in make_procedure, here and in check; a code unknown here does nothing.
    switch (procedure.code()) {
        case 1: run_attack(static_cast<const attack_proc_t&>(procedure), result, user, targets, skill, index); break;
        case 2: run_repair(static_cast<const repair_proc_t&>(procedure), result, user, targets, skill); break;
        case 3: run_rebirth(static_cast<const rebirth_proc_t&>(procedure), result, targets); break;
        case 4:
            run_kill(static_cast<const kill_proc_t&>(procedure), result, user, targets, skill, index, is_last);
            break;
        case 5:
            run_add_condition(static_cast<const add_condition_proc_t&>(procedure), result, user, targets, skill, index,
                              is_last);
            break;
        case 6: run_delete_condition(static_cast<const del_condition_proc_t&>(procedure), targets); break;
        case 7: run_field_condition(static_cast<const field_condition_proc_t&>(procedure), result, user, targets); break;
        case 8: run_escape(result, targets); break;
        case 9: run_summon(static_cast<const summon_proc_t&>(procedure), result); break;
        default: break;
    }
}

bool procedure_port::check(const procedure_t& procedure, unit::unit_t& user, const skill_t& skill,
                           std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                           std::vector<std::shared_ptr<unit::unit_t>>& candidates) {
    // A false result leaves the accepted list unused, so the procedures without a choice of their
    // own need not fill it.
    switch (procedure.code()) {
        case 1:
        case 3:
        case 4:
        case 8: return false;  // these keep the area's candidates
        case 2:
            return repair_check(static_cast<const repair_proc_t&>(procedure), user, skill, accepted, candidates);
        case 5:
            return add_condition_check(static_cast<const add_condition_proc_t&>(procedure), user, accepted,
                                       candidates);
        case 6:
            return delete_condition_check(static_cast<const del_condition_proc_t&>(procedure), accepted, candidates);
        case 7:
            return field_condition_check(static_cast<const field_condition_proc_t&>(procedure), user, skill, accepted,
                                         candidates);
        case 9: return summon_check(user, accepted, candidates);
        default: return false;
    }
}

void procedure_port::hit_test(result_t& result, unit::unit_t& user, const skill_t& skill) {
    // The targets are the result's own list, so the hit step changes the same records that the
    // result carries.
    calculator::hit_test(result, user, result.targets, skill);
}

namespace {
procedure_port& procedure_default() {
    // Built on first use, so it is ready even when another file's static initialisation asks for
    // it.
    static procedure_port s;
    return s;
}
contracts::ContractSwitch<procedure_port, procedure_default> g_procedures;
void reset_procedure_services() { g_procedures.set(nullptr); }
// Registers the reset when the program's statics are built. It stands after g_procedures because
// the function it names works on that switch; the reset has the same effect as installing a null
// port.
const foundation::StateReset kProcedureReset("battle.calculator.procedures", foundation::kSubsystemLayer,
                                             reset_procedure_services);
}  // namespace

// Looked up on every call, so a port installed later also serves procedures that were built
// earlier.
procedure_port& procedure_services() { return g_procedures.get(); }
void install_procedure_services(procedure_port* port) { g_procedures.set(port); }

}  // namespace ronsel::battle::calculator
