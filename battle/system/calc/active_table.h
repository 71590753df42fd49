// What a skill does in battle: the value-tree file "btActive" maps an active
// id (a skill id, or the default entry) and optionally a unit id to an
// ordered list of procedures. The table loads once, builds each list on first
// request and keeps it until the battle tables are unloaded.
#pragma once
#include <cstdint>

#include "battle/system/calc/records.h"

namespace ronsel::battle::calculator {

// The entry that holds for skills without their own.
inline constexpr int32_t kDefaultActiveId = 0x1000001;

// Loads "btActive" when no tree is loaded. A missing or undecodable file
// throws ("can't load. btActive" / "can't deserialize. btActive") and leaves
// the table unloaded.
void load_active_table();
// Clears the index and frees the tree; the next request loads again.
void unload_active_table();
bool active_table_loaded();

// The procedure list of a skill for a unit (read-only, owned by the table):
// the active id's record for the unit (else its record for any unit, key 0);
// when the active id has neither, the default entry's record found the same
// way; a shared empty list when none holds. A built list is never empty: a
// record without procedures keeps one empty slot.
const procedure_list_t& build_procedures(int32_t active_id, int32_t unit_id);

// The attack summary of a skill: defaults overwritten by each procedure's
// extra, in order, until one answers false.
skill_summary_t skill_summary(int32_t active_id, int32_t unit_id);

}  // namespace ronsel::battle::calculator
