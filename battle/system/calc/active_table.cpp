/*
 * Keeps the skill definitions of "btActive" as a tree with an index over it, and turns an entry
 * into procedure objects when a skill is first asked for. Loading files each entry under its
 * active id and unit ids; a request looks up the unit, then any unit, then the default entry. The
 * index holds pointers into the tree, so both live in one static table and are dropped together.
 * Lists handed out by reference stay valid only until the table is unloaded.
 */
#include "battle/system/calc/active_table.h"

#include <map>

#include "foundation/system/state_reset.h"
#include "foundation/values/data_file.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle::calculator {

namespace {

// One entry listed for several units has one record per unit, each with its own procedure objects
// but the same entry pointer.
struct record_t {
    const packed_value_t* entry = nullptr;  // into the tree
    procedure_list_t procedures;            // built on first request
};

struct active_table_t {
    loaded_tree_t tree;
    bool loaded = false;
    std::map<int32_t, std::map<int32_t, record_t>> index;  // active id -> unit id or 0 -> record
};

// A function-local static is built on first use, so code running during static initialization can
// reach the table too.
active_table_t& table() {
    static active_table_t t;
    return t;
}

const foundation::StateReset kActiveTableReset("battle.active_table", foundation::kSubsystemLayer,
                                               unload_active_table);

bool is_integer(const packed_value_t& v) { return v.is_int() || v.is_uint(); }

// Also answers 0 for an integer that does not fit in 32 bits. In a list of unit ids this files the
// entry under key 0, the record for any unit.
int32_t integer_or_zero(const packed_value_t& v) {
    if (!is_integer(v)) return 0;
    auto [x, ok] = v.as_int32();
    return ok ? x : 0;
}

// An entry is an array: the active id, the unit ids, then the procedures from element 2 on. With
// unit ids [3, 5] it is filed under 3 and 5; with an empty list, or anything that is no array,
// under 0. Entries with a bad or zero active id are skipped.
void index_entry(active_table_t& t, const packed_value_t& entry) {
    if (!entry.is_array() || entry.size() < 2) return;
    const packed_value_t& head = entry.at(0);
    if (!is_integer(head)) return;
    auto [id, ok] = head.as_int32();
    if (!ok || id == 0) return;
    std::map<int32_t, record_t>& units = t.index[id];
    auto put = [&](int32_t unit_id) {
        record_t& r = units[unit_id];
        r.entry = &entry;  // a later entry replaces an earlier one
        r.procedures.clear();
    };
    const packed_value_t& ids = entry.at(1);
    if (ids.is_array() && ids.size() > 0) {
        for (size_t i = 0; i < ids.size(); ++i) put(integer_or_zero(ids.at(i)));
    } else {
        put(0);
    }
}

const procedure_list_t& empty_list() {
    static const procedure_list_t empty;
    return empty;
}

}  // namespace

void load_active_table() {
    active_table_t& t = table();
    if (t.loaded) return;
    t.index.clear();
    t.tree.release();
    // The tree must be in its final place before indexing, because the records point at its
    // elements. loaded is set only after this line, so a throw here lets the next request try
    // again.
    t.tree = load_value_tree({"btActive", false, true});
    t.loaded = true;
    if (const packed_value_t::array_t* entries = t.tree.root.elements())
        for (const packed_value_t& entry : *entries) index_entry(t, entry);
}

// The index goes first since its records point into the tree. References from build_procedures
// dangle after this.
void unload_active_table() {
    active_table_t& t = table();
    t.index.clear();
    t.tree.release();
    t.loaded = false;
}

bool active_table_loaded() { return table().loaded; }

const procedure_list_t& build_procedures(int32_t active_id, int32_t unit_id) {
    load_active_table();
    active_table_t& t = table();
    // An entry's record for the unit: the unit's own, else the one for any unit.
    auto record_of = [&](int32_t id) -> record_t* {
        auto skill = t.index.find(id);
        if (skill == t.index.end()) return nullptr;
        auto found = skill->second.find(unit_id);
        if (found == skill->second.end() && unit_id != 0) found = skill->second.find(0);
        return found == skill->second.end() ? nullptr : &found->second;
    };
    // A skill with no entry for this unit (none at all, or only entries for
    // other units) does what the default entry does for the unit.
    record_t* found = record_of(active_id);
    // Example: a skill has an entry for unit 3 only and unit 7 asks. Keys 7 and 0 both miss, so
    // the default entry is searched for 7 and then 0.
    if (!found && active_id != kDefaultActiveId) found = record_of(kDefaultActiveId);
    if (!found) return empty_list();
    record_t& r = *found;
    // An empty list means not built yet, which is why a finished list must hold at least one
    // element.
    if (r.procedures.empty()) {
        for (size_t i = 2; i < r.entry->size(); ++i)
            if (std::unique_ptr<procedure_t> p = make_procedure(r.entry->at(i))) r.procedures.push_back(std::move(p));
        // The null slot marks the record as built, so it is not parsed again on each request.
        // Callers must therefore test every element for null.
        if (r.procedures.empty()) r.procedures.push_back(nullptr);
    }
    return r.procedures;
}

skill_summary_t skill_summary(int32_t active_id, int32_t unit_id) {
    skill_summary_t summary;
    for (const std::unique_ptr<procedure_t>& p : build_procedures(active_id, unit_id)) {
        if (!p) continue;  // an empty slot
        // The procedure that answers false has already run; only those after it are left out.
        if (!p->extra(summary, active_id, unit_id)) break;
    }
    return summary;
}

}  // namespace ronsel::battle::calculator
