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

const lua_args::method_t kMethods[] = {
    {"units", method<units>},
    {"unit", method<unit>},
    {"unit_en", method<unit_en>},
    {"is_exist", method<is_exist>},
    {"set_exist", method<set_exist>},
    {"is_storable", method<is_storable>},
    {"ep", method<ep>},
    {"set_ep", method<set_ep>},
    {"add_ep", method<add_ep>},
    {"max_ep", method<max_ep>},
    {"items", method<items>},
    {"item", method<item>},
    {"set_total_item", method<set_total_item>},
    {"set_stock_item", method<set_stock_item>},
    {"set_item", method<set_stock_item>},
    {"add_item", method<add_item>},
    {"has_item", method<has_item>},
    {"all_repair", method<all_repair>},
    {"all_down", method<all_down>},
};
static_assert(std::size(kMethods) == 19);

}  // namespace

void user_dat_t::register_methods(lua_State* L, int index) { lua_args::register_methods(L, index, kMethods); }

}  // namespace ronsel
