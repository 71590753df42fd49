// The script methods of the party (user_dat_t), registered in this order into
// the class's metatable; "set_stock_item" and "set_item" share one entry.
// Every method runs through the common wrapper of battle/data/script_object.h, so
// the first script argument stands at index 1.
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/data/bindings/method_args.h"
#include "battle/data/party_data.h"
#include "battle/data/script_object.h"

namespace ronsel {

namespace {

using lua_args::check_int;
using lua_args::opt_int;
using lua_args::set_number_field;

void push_unit(lua_State* L, const std::shared_ptr<unit_dat_t>& unit) {
    if (unit) unit->push(L);
    else lua_pushnil(L);
}

void push_counts(lua_State* L, const item_count_t& c) {
    lua_createtable(L, 0, 3);
    set_number_field(L, "total", c.total);
    set_number_field(L, "stock", c.stock);
    set_number_field(L, "rental", c.rental);
}

// ---- characters

void units(user_dat_t& party, lua_State* L) {
    lua_settop(L, 0);
    std::vector<std::shared_ptr<unit_dat_t>> members = party.existing_units();
    lua_createtable(L, int(members.size()), 0);
    for (size_t i = 0; i < members.size(); ++i) {
        push_unit(L, members[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
}

void unit(user_dat_t& party, lua_State* L) {
    int32_t race = check_int(L, 1);
    lua_settop(L, 0);
    push_unit(L, party.unit(race));
}

void unit_en(user_dat_t& party, lua_State* L) {
    int32_t race = check_int(L, 1);
    int32_t variant = opt_int(L, 2, 0);
    lua_settop(L, 0);
    push_unit(L, party.unit_en(race, variant));
}

void is_exist(user_dat_t& party, lua_State* L) {
    int32_t race = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, party.is_exist(race));
}

void set_exist(user_dat_t& party, lua_State* L) {
    int32_t race = check_int(L, 1);
    bool flag = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    lua_pushboolean(L, party.set_exist(race, flag));
}

void is_storable(user_dat_t& party, lua_State* L) {
    int32_t race = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, party.find_unit(race) != nullptr);
}

// ---- energy points

void ep(user_dat_t& party, lua_State* L) {
    lua_settop(L, 0);
    lua_createtable(L, 5, 0);
    for (int k = 1; k <= 5; ++k) {
        lua_pushinteger(L, party.ep(k));
        lua_rawseti(L, -2, k);
    }
}

void set_ep(user_dat_t& party, lua_State* L) {
    int32_t kind = check_int(L, 1);
    int32_t value = check_int(L, 2);
    lua_settop(L, 0);
    lua_pushinteger(L, party.set_ep(kind, value));
}

void add_ep(user_dat_t& party, lua_State* L) {
    int32_t kind = check_int(L, 1);
    int32_t amount = check_int(L, 2);
    lua_settop(L, 0);
    lua_pushinteger(L, party.add_ep(kind, amount));
}

void max_ep(user_dat_t&, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, user_dat_t::max_ep());
}

// ---- items

void items(user_dat_t& party, lua_State* L) {
    lua_settop(L, 0);
    lua_newtable(L);
    for (const auto& [id, counts] : party.item_listing()) {
        push_counts(L, counts);
        lua_rawseti(L, -2, id);
    }
}

void item(user_dat_t& party, lua_State* L) {
    int32_t id = check_int(L, 1);
    lua_settop(L, 0);
    push_counts(L, party.find_item(id));
}

void set_total_item(user_dat_t& party, lua_State* L) {
    int32_t id = check_int(L, 1);
    int32_t count = check_int(L, 2);
    lua_settop(L, 0);
    if (id == 0) {
        lua_pushinteger(L, 0);
        return;
    }
    item_count_t& entry = party.item_entry(id);
    party.change_total(id, entry, int64_t(count) - entry.total, false);
    lua_pushinteger(L, entry.total);
}

void set_stock_item(user_dat_t& party, lua_State* L) {
    int32_t id = check_int(L, 1);
    int32_t count = check_int(L, 2);
    lua_settop(L, 0);
    lua_pushinteger(L, party.set_stock_item(id, count, false));
}

void add_item(user_dat_t& party, lua_State* L) {
    int32_t id = check_int(L, 1);
    int32_t amount = check_int(L, 2);
    lua_settop(L, 0);
    lua_pushinteger(L, party.add_item(id, amount, false));
}

void has_item(user_dat_t& party, lua_State* L) {
    int32_t id = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, party.find_item(id).total > 0);
}

// ---- whole party

// Every member, present or not, back to its total maximum HP and MP.
void all_repair(user_dat_t& party, lua_State* L) {
    lua_settop(L, 0);
    party.repair(0);
}

void all_down(user_dat_t& party, lua_State* L) {
    lua_settop(L, 0);
    party.all_down();
}

template <void (*Body)(user_dat_t&, lua_State*)>
constexpr lua_CFunction method = &lua::lua_method<user_dat_t, Body>;

// The party's methods: a script calls them on the party object that
// user_data() gives, as party:unit(1), and the hook on_initialize_userdata
// receives.
const lua_args::method_t kMethods[] = {
    // The party's members: the units whose exist flag is set, in ascending race id.
    //   returns: an array (table) of unit objects
    {"units", method<units>},
    // The party's unit of a race, made (and its on_initialize_unit hook run) when the party has none yet; a new unit
    // is not yet a member (set_exist makes it one).
    //   race: the race's id (a party race of btRace)
    //   returns: the unit object; nil when btRace has no such party race
    {"unit", method<unit>},
    // A new unit of a race that does not join the party (an enemy's data, say).
    //   race: the race's id (btRace)
    //   variant: the btRace variant wanted (the last record whose variant is at most this one)
    //   returns: the unit object; nil when btRace has no record of the id
    {"unit_en", method<unit_en>},
    // Tells whether the unit of a race is a member of the party (exists).
    //   race: the race's id
    //   returns: true when the party holds the unit and its exist flag is set
    {"is_exist", method<is_exist>},
    // Makes the unit of a race a member of the party (it fights in battles) or takes it out; a unit the party has
    // not yet is made as unit() does.
    //   race: the race's id (a party race of btRace)
    //   flag: true: a member; false: not a member (the unit and what it carries stay with the party)
    //   returns: true; false when the unit cannot be made (no such party race)
    {"set_exist", method<set_exist>},
    // Tells whether the party holds the unit of a race, member or not.
    //   race: the race's id
    //   returns: true when the party has made that unit
    {"is_storable", method<is_storable>},
    // The party's five element points.
    //   returns: a table {1 to 5 = the points of the elements 1 to 5}
    {"ep", method<ep>},
    // Sets the element points of one element.
    //   kind: the element, 1 to 5
    //   value: the points, held to 0 to 99
    //   returns: the points stored; 0 for an element outside 1 to 5
    {"set_ep", method<set_ep>},
    // Adds to the element points of one element.
    //   kind: the element, 1 to 5
    //   amount: the points to add (negative takes away); the sum is held to 0 to 99
    //   returns: the change made
    {"add_ep", method<add_ep>},
    // The most element points an element holds.
    //   returns: 99
    {"max_ep", method<max_ep>},
    // Every item the party holds.
    //   returns: a table keyed by item id: {total = owned, stock = free, rental = carried by units}
    {"items", method<items>},
    // How many of one item the party holds.
    //   id: the item's id (btEquip or btGem)
    //   returns: a table {total = owned, stock = free, rental = carried by units}, all 0 when none
    {"item", method<item>},
    // Sets how many of an item the party owns (stacks hold 99 gems, 9 of a second kind, 1 of anything else).
    //   id: the item's id
    //   count: the number owned; what units carry is never taken away
    //   returns: the number owned now; 0 for id 0
    {"set_total_item", method<set_total_item>},
    // Sets how many of an item lie free in the party's stock (the owned count follows).
    //   id: the item's id
    //   count: the number free
    //   returns: the number free now; 0 for id 0
    {"set_stock_item", method<set_stock_item>},
    // The same as set_stock_item.
    //   id: the item's id
    //   count: the number free
    //   returns: the number free now; 0 for id 0
    {"set_item", method<set_stock_item>},
    // Gives the party items (or takes free ones away); equipment must be in the stock before a unit can equip it.
    //   id: the item's id (btEquip or btGem)
    //   amount: how many to add (negative takes away)
    //   returns: the change of the owned count made
    {"add_item", method<add_item>},
    // Tells whether the party owns an item.
    //   id: the item's id
    //   returns: true when it owns at least one
    {"has_item", method<has_item>},
    // Heals every unit of the party, member or not, to its full HP and MP.
    {"all_repair", method<all_repair>},
    // Leaves every member of the party with 1 HP.
    {"all_down", method<all_down>},
};
static_assert(std::size(kMethods) == 19);

}  // namespace

void user_dat_t::register_methods(lua_State* L, int index) { lua_args::register_methods(L, index, kMethods); }

}  // namespace ronsel
