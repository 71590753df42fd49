// What the battle data offers the scripts and the other subsystems beside the
// battle and camp port: the data globals of every script state (the party
// object and the lists of data ids), the party services behind the item and
// party functions, and the hooks by which the save code reaches the party
// data.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/data/bindings/item_stock.h"

struct lua_State;

namespace ronsel::port {

// Installs the data globals into the state, once per state (a marker under
// "_ronsel::bind_to_global_for_lua" records it). Nothing without a state.
void bind_to_global(lua_State* L);
// The data globals themselves: "user_data", "race_ids", "pc_race_ids",
// "en_race_ids", "item_ids", "equip_ids", "weapon_ids", "protect_ids",
// "accessory_ids", "gem_ids", "half_gem_ids", "full_gem_ids", "jinn_gem_ids".
void set_data_globals(lua_State* L);

// Party services (all on the process-wide party).
// Adds count of the item by the party's item rules; the change of its total
// (0 for id 0).
int32_t add_item(int32_t id, int32_t count);
float encounter_power();
// A copy of the item's counts; all zero when the party holds none.
ITEMSTOCK item_stock(int32_t id);
// The battle text of group 1 numbered by the id; "" when there is none.
std::string item_name(int32_t id);
// The race ids of the members whose presence flag is set, ascending.
std::vector<int32_t> party_unit_ids();
// The item's total plus count would exceed the most the stock may hold.
bool is_item_overflow(int32_t id, int32_t count);
// Repairs the member of that race id, or every member for 0.
void reset_status(int32_t unit_id);

// Hooks of the save code (the scenario reset's is port::reset_battle_state,
// battle/system/port.h: it ends the running battle).
// Replaces the party by the one saved in the bytes; false when they do not
// read as a party (the party is then a fresh one).
bool load_party_data(const uint8_t* blob, size_t size);
// Appends the party's save form; false when it could not be written.
bool save_party_data(std::vector<uint8_t>& out);

}  // namespace ronsel::port
