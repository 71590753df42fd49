// Fuzz target: the battle master tables (header check, numbering, stable sort
// and every lookup over the records), the passive command builder and the
// active table's procedure factory. The first byte picks the table (0 to 12,
// in registry order); 0xFF instead decodes the rest as a value tree and builds
// a passive command and a procedure from every array in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "battle/system/calc/records.h"
#include "battle/data/master_tables.h"
#include "battle/data/passive.h"
#include "foundation/system/log.h"
#include "foundation/values/value_tree.h"

namespace {

using namespace ronsel;

// Each array is tried both as a passive command and as a procedure, whatever its place in the
// tree, and then its items are visited in turn. An array nested in another is therefore read once
// as part of its parent and once on its own. For a value with members only the member values are
// followed, and any other value ends the branch.
void build_commands(const packed_value_t& v, passiveinf::command_counts_t& counts, int depth) {
    // The input decides how deep the tree goes, so this bounds the stack the recursion uses. The
    // root counts as depth 0, so values at depths 0 to 64 are handled and deeper ones are skipped.
    if (depth > 64) return;
    if (v.is_array()) {
        // A null result means the array does not form a command, and it must not become a key of
        // the counts that element_bonuses reads later.
        if (passiveinf::command_ptr_t c = passiveinf::make_command(v)) ++counts[c];
        (void)battle::calculator::make_procedure(v);
        for (const packed_value_t& item : *v.elements()) build_commands(item, counts, depth + 1);
    } else if (const auto* members = v.members()) {
        for (const auto& m : *members) build_commands(m.second, counts, depth + 1);
    }
}

void passives(const uint8_t* data, size_t size) {
    const uint8_t* cursor = data;
    // The cursor is not looked at again, so bytes left over after the first value have no effect.
    packed_value_t root = deserialize(cursor, data + size, false);
    passiveinf::command_counts_t counts;
    build_commands(root, counts, 0);
    (void)passiveinf::element_bonuses(counts);
}

// Feeds the keys of the installed records back into the lookups of the same table. It traps only
// where a miss would contradict the table itself; the other calls just have to return.
void lookups(bt_table t) {
    std::span<const uint8_t> bytes = bt_table_bytes(t);
    size_t size = bt_table_info(t).record_size;
    // The typed loops below step in whole records, so a partial record at the end must not have
    // survived the install.
    if (bytes.size() % size != 0) __builtin_trap();
    switch (t) {
        case bt_table::race:
            for (const bt_race_t& r : bt_races()) {
                // A race must be found by its exact variant and also with -1, whatever variant its
                // records hold.
                if (find_bt_race(r.id, r.variant) == nullptr || find_bt_race(r.id, -1) == nullptr) __builtin_trap();
            }
            break;
        case bt_table::unit:
            for (const bt_unit_t& u : bt_units()) {
                if (!find_bt_unit(u.race, u.variant) || !find_first_bt_unit(u.race)) __builtin_trap();
            }
            break;
        case bt_table::exp:
            for (const bt_exp_t& e : bt_exps()) (void)experience_for_level(e.level);
            (void)max_level();
            (void)experience_for_level(INT32_MAX);
            break;
        case bt_table::gem_exp:
            // Asks for the level after each record's own, so gaps and the end of the table are
            // reached too.
            for (const bt_gem_exp_t& e : bt_gem_exps()) (void)find_bt_gem_exp(e.level + 1);
            break;
        case bt_table::skill:
            for (const bt_skill_t& s : bt_skills()) {
                skill_t info(s.id, 1, {{s.point_type, {-3.0f, s.power_scale}}}, (s.flags & 1) != 0);
                (void)target_side(info, 1);
                (void)target_side(info, 2);
            }
            break;
        case bt_table::gem:
            for (const bt_gem_t& g : bt_gems()) (void)data_id_icon(g.id);
            (void)bt_item_list();
            break;
        case bt_table::equip: (void)bt_item_list(); break;
        case bt_table::condition:
            for (const bt_condition_t& c : bt_conditions()) (void)condition_is_shown(c.id);
            break;
        case bt_table::difficulty:
            for (const bt_difficulty_t& d : bt_difficulties()) (void)find_bt_difficulty(d.id);
            break;
        case bt_table::field:
            for (const bt_field_t& f : bt_fields()) {
                (void)field_name(f);
                (void)camp_picture_name(f);
            }
            break;
        case bt_table::monster:
            for (const bt_monster_t& m : bt_monsters()) (void)find_bt_monster(m.id);
            break;
        case bt_table::image:
            for (const bt_image_t& i : bt_images()) (void)image_texture_name(i);
            break;
        case bt_table::singly:
            for (const bt_singly_t& s : bt_singlies()) (void)find_bt_singly(s.id);
            break;
        case bt_table::count: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] == 0xFF) {
        passives(data + 1, size - 1);
        return 0;
    }
    // The remainder keeps every other byte in range: with 13 tables, 27 gives table 1.
    bt_table t = bt_table(data[0] % unsigned(bt_table::count));
    size -= 1;
    void* buffer = std::malloc(size ? size : 1);
    if (size) std::memcpy(buffer, data + 1, size);
    // The table gets std::free to release the buffer with, so it is not freed here.
    install_bt_table_bytes(t, buffer, size, std::free);
    lookups(t);
    // The gem and equipment tables feed the item list: reload both empty.
    unload_bt_table(t);
    return 0;
}
