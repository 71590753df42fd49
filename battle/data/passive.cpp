/*
 * Turns the "btPassive" value tree into lists of typed command objects and counts the commands a
 * holder has. The first request for a passive loads the tree, indexes its entries by id, builds
 * that entry's commands and caches the list; later requests get the same list. That sharing
 * matters, because the counts are keyed by command pointer, so the same passive met twice raises
 * one count instead of making two keys. The table is one process-wide object that the load, build
 * and unload functions share without a lock.
 */
#include "battle/data/passive.h"

#include <algorithm>

#include "foundation/values/data_file.h"
#include "foundation/values/value_tree.h"

namespace ronsel {

namespace {

// The index holds raw pointers into the tree, so the two must be filled and dropped together. The
// cache does not depend on the tree, because the commands hold copies of their numbers.
struct passive_table_t {
    loaded_tree_t tree;
    bool loaded = false;
    std::map<int32_t, const packed_value_t*> index;  // passive id -> entry of the tree
    std::map<int32_t, std::shared_ptr<const passiveinf::command_list_t>> cache;
};

passive_table_t& passive_table() {
    static passive_table_t t;
    return t;
}

// One shared list for every unknown id, so a caller can walk the result without a null check.
const std::shared_ptr<const passiveinf::command_list_t>& empty_list() {
    static const auto empty = std::make_shared<const passiveinf::command_list_t>();
    return empty;
}

bool is_integer(const packed_value_t& v) { return v.is_int() || v.is_uint(); }

// Parameters by position; a missing or unconvertible value gives the default.
struct params_t {
    // Borrows the command array; a params_t must not outlive the value it was made from.
    const packed_value_t& c;
    int32_t i32(size_t pos) const {
        auto [v, ok] = c.at(pos).as_int32();
        return ok ? v : 0;
    }
    uint32_t u32(size_t pos) const {
        auto [v, ok] = c.at(pos).as_uint32();
        return ok ? v : 0;
    }
    // The fallback lets a field such as the counter's probability default to 1 instead of 0 when
    // the element is absent.
    float f32(size_t pos, float fallback = 0.0f) const {
        auto [v, ok] = c.at(pos).as_float();
        return ok ? v : fallback;
    }
    bool flag(size_t pos) const {
        auto [v, ok] = c.at(pos).as_bool();
        return ok && v;
    }
};

// Elements 0 and 1 are the kind and the value, so the class's own data starts at position 2.
template <class C>
std::shared_ptr<C> make_addscl(const params_t& p) {
    auto cmd = std::make_shared<C>();
    cmd->add = p.f32(2);
    cmd->scale = p.f32(3);
    return cmd;
}

// Adds the selector at position 4 to an add/scale command. The field pointer names the <0> base
// class, where the member is declared, and applies to every class derived from it.
template <class C, class Field, class Read>
std::shared_ptr<C> make_selector(const params_t& p, Field field, Read read) {
    auto cmd = make_addscl<C>(p);
    (*cmd).*field = read(p, 4);
    return cmd;
}

int32_t read_i32(const params_t& p, size_t pos) { return p.i32(pos); }
uint32_t read_u32(const params_t& p, size_t pos) { return p.u32(pos); }

// The three factors are read from positions 3 to 5; a short array leaves the missing ones at 0.
template <class C>
std::shared_ptr<C> make_modify(const params_t& p) {
    auto cmd = std::make_shared<C>();
    cmd->element = p.i32(2);
    for (size_t k = 0; k < 3; ++k) cmd->factors[k] = p.f32(3 + k);
    return cmd;
}

}  // namespace

namespace passiveinf {

// Picks the class from the kind in element 0 and fills it by position. Null means the command is
// skipped by build_passive_commands, so one malformed command does not cost the rest of the list.
command_ptr_t make_command(const packed_value_t& command) {
    using namespace passiveinf;
    const packed_value_t& head = command.at(0);
    if (!command.is_array() || command.size() == 0 || !is_integer(head)) return nullptr;
    auto [kind, ok] = head.as_int32();
    // The conversion fails for an integer outside the int32 range, which is refused just like an
    // unlisted kind.
    if (!ok || kind < 1 || kind > 29) return nullptr;
    params_t p{command};
    std::shared_ptr<command_t> cmd;
    switch (kind) {
        case 1: cmd = make_addscl<addscl_command_t<1>>(p); break;
        case 12: cmd = make_addscl<addscl_command_t<12>>(p); break;
        case 15: cmd = make_addscl<addscl_command_t<15>>(p); break;
        case 16: cmd = make_addscl<addscl_command_t<16>>(p); break;
        case 18: cmd = make_addscl<addscl_command_t<18>>(p); break;
        case 19: cmd = make_addscl<addscl_command_t<19>>(p); break;
        case 20: cmd = make_addscl<addscl_command_t<20>>(p); break;
        case 21: cmd = make_addscl<addscl_command_t<21>>(p); break;
        case 27: cmd = make_addscl<addscl_command_t<27>>(p); break;
        case 8:
            cmd = make_selector<condition_command_t<8>>(p, &condition_command_t<0>::condition, read_i32);
            break;
        case 9:
            cmd = make_selector<condition_command_t<9>>(p, &condition_command_t<0>::condition, read_i32);
            break;
        case 10:
            cmd = make_selector<condition_command_t<10>>(p, &condition_command_t<0>::condition, read_i32);
            break;
        case 17:
            cmd = make_selector<condition_command_t<17>>(p, &condition_command_t<0>::condition, read_i32);
            break;
        case 3: cmd = make_selector<element_command_t<3>>(p, &element_command_t<0>::element, read_i32);
            break;
        case 4: cmd = make_selector<element_command_t<4>>(p, &element_command_t<0>::element, read_i32);
            break;
        case 7: cmd = make_selector<element_command_t<7>>(p, &element_command_t<0>::element, read_i32);
            break;
        case 2: cmd = make_selector<pm_type_command_t<2>>(p, &pm_type_command_t<0>::type, read_i32);
            break;
        case 13: cmd = make_selector<pm_type_command_t<13>>(p, &pm_type_command_t<0>::type, read_i32);
            break;
        case 28: cmd = make_selector<pm_type_command_t<28>>(p, &pm_type_command_t<0>::type, read_i32);
            break;
        case 11: cmd = make_selector<status_command_t<11>>(p, &status_command_t<0>::status, read_u32);
            break;
        case 5: cmd = make_modify<modify_offensive_d_t>(p); break;
        case 6: cmd = make_modify<modify_defensive_d_t>(p); break;
        // Each of the three entries is either a pair or a single number. A pair [2, 5] fills both
        // halves as {2, 5}; a plain 5 goes to the second half and leaves the first at 0.
        case 14: {
            auto v = std::make_shared<turn_vital_t>();
            v->group = p.u32(2);
            for (size_t k = 0; k < 3; ++k) {
                const packed_value_t& e = command.at(3 + k);
                if (e.is_array()) {
                    params_t pair{e};
                    v->vitals[k][0] = pair.f32(0);
                    v->vitals[k][1] = pair.f32(1);
                } else {
                    v->vitals[k][1] = p.f32(3 + k);
                }
            }
            cmd = v;
            break;
        }
        case 22: cmd = std::make_shared<multiple_t>(); break;
        case 23: {
            auto c = std::make_shared<counter_t>();
            c->magical = p.flag(2);
            c->block = p.flag(3);
            c->probability = p.f32(4, 1.0f);
            c->first_skill = p.i32(5);
            c->second_skill = p.i32(6);
            cmd = c;
            break;
        }
        // Only element 5 is kept; elements 2 to 4 of this kind are not read.
        case 24: {
            auto a = std::make_shared<automatic_t>();
            a->flag = p.flag(5);
            cmd = a;
            break;
        }
        case 25: {
            auto a = std::make_shared<permission_t>();
            for (size_t k = 0; k < 3; ++k) a->permits[k] = p.flag(2 + k);
            cmd = a;
            break;
        }
        case 26: cmd = std::make_shared<quickly_t>(); break;
        case 29: cmd = std::make_shared<charge_t>(); break;
        default: return nullptr;
    }
    // The constructor has already set the kind; the value sits at the same position for all kinds,
    // so it is set once here.
    cmd->value = p.i32(1);
    return cmd;
}

// Keeps the low 24 bits and replaces the top byte: 0x05000012 becomes 0x13000012. Id 0 is never
// indexed, so it ends in the empty list.
std::shared_ptr<const command_list_t> condition_passive_commands(int32_t id) {
    int32_t passive = id == 0 ? 0 : int32_t(0x13000000u | (uint32_t(id) & 0xFFFFFFu));
    return build_passive_commands(passive);
}

// The cast to the kind 7 class, not to its <0> base, keeps the element commands of kinds 3 and 4
// out of the sums. A command with add 10 and scale 0.5 held twice contributes 20 and 1.0.
element_bonus_map_t element_bonuses(const command_counts_t& commands) {
    element_bonus_map_t bonuses;
    for (const auto& entry : commands) {
        auto* e = dynamic_cast<const element_command_t<7>*>(entry.first.get());
        if (!e) continue;
        float count = float(entry.second);
        auto add_to = [&](int32_t element) {
            auto& b = bonuses[element];
            b.first += e->add * count;
            b.second += e->scale * count;
        };
        // Element 0 stands for all five elements; any other value outside 1 to 5 adds nothing.
        if (e->element == 0) {
            for (int32_t el = 1; el <= 5; ++el) add_to(el);
        } else if (e->element >= 1 && e->element <= 5) {
            add_to(e->element);
        }
    }
    return bonuses;
}

}  // namespace passiveinf

// Does nothing once a tree is loaded, so build_passive_commands can call it on each request.
void load_passive_table() {
    passive_table_t& t = passive_table();
    if (t.loaded) return;
    t.cache.clear();
    t.index.clear();
    t.tree = load_value_tree({"btPassive", false, false, "no unit has passive abilities"});
    // An empty root leaves the flag false, so the next request tries to load again.
    t.loaded = !t.tree.root.is_empty();
    if (const packed_value_t::array_t* entries = t.tree.root.elements()) {
        for (const packed_value_t& entry : *entries) {
            const packed_value_t& head = entry.at(0);
            if (!entry.is_array() || !is_integer(head)) continue;
            auto [id, ok] = head.as_int32();
            if (ok && id != 0) t.index[id] = &entry;  // a later entry replaces an earlier one
        }
    }
}

void preload_passive_table() { load_passive_table(); }

// Clears the index before the tree it points into is released. The next build_passive_commands
// loads everything afresh and makes new command objects, which do not compare equal to ones taken
// earlier.
void unload_passive_table() {
    passive_table_t& t = passive_table();
    t.cache.clear();
    t.index.clear();
    t.tree.release();
    t.loaded = false;
}

bool passive_table_loaded() { return passive_table().loaded; }

std::shared_ptr<const passiveinf::command_list_t> build_passive_commands(int32_t passive_id) {
    load_passive_table();
    passive_table_t& t = passive_table();
    if (auto cached = t.cache.find(passive_id); cached != t.cache.end()) return cached->second;
    auto found = t.index.find(passive_id);
    if (found == t.index.end()) return empty_list();
    auto list = std::make_shared<passiveinf::command_list_t>();
    const packed_value_t::array_t* items = found->second->elements();
    // Starts at 1 because element 0 of an entry is the passive id.
    for (size_t i = 1; items && i < items->size(); ++i) {
        if (passiveinf::command_ptr_t cmd = passiveinf::make_command((*items)[i])) list->push_back(std::move(cmd));
    }
    std::shared_ptr<const passiveinf::command_list_t> result = std::move(list);
    // A list that came out empty for a known id is cached too, so its entry is not parsed again.
    t.cache[passive_id] = result;
    return result;
}

// The binary search needs the kinds ascending; with unsorted kinds it could miss commands
// silently.
void add_passive_commands(passiveinf::command_counts_t& counts, int32_t passive_id,
                          const std::vector<int32_t>& kinds) {
    std::shared_ptr<const passiveinf::command_list_t> list = build_passive_commands(passive_id);
    for (const passiveinf::command_ptr_t& cmd : *list) {
        if (std::binary_search(kinds.begin(), kinds.end(), cmd->kind)) ++counts[cmd];
    }
}

// Takes the kinds by value so that sorting them leaves the caller's list alone.
passiveinf::command_counts_t collect_passives(const has_passive_t& holder, std::vector<int32_t> kinds) {
    std::sort(kinds.begin(), kinds.end());
    passiveinf::command_counts_t counts;
    holder.collect(counts, kinds);
    return counts;
}

}  // namespace ronsel
